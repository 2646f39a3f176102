// SPDX-License-Identifier: MIT
// The hosts' shared interface: the host options, the data directory and the power-on settings.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "console/control/lesson.h"
#include "console/control/pad.h"
#include "console/machine.h"
#include "host/colour/colour_assist.h"

namespace host {

struct Options {
    bool headless = false;
    uint64_t frames = 0;              // 0: no limit
    std::string input;                // controller script to follow (absolute after parsing)
    std::string record;               // where to write what the controller did
    std::vector<uint64_t> shots;      // frame numbers to write as PNG (sorted, unique)
    std::string shot_dir = ".";
    std::string wav;
    bool clock_set = false;
    int64_t clock = 0;                // seconds since 1970, when clock_set
    con::Region region = con::Region::ntsc;
    std::string data;                 // start-up directory; empty: found next to the program
    con::PadKind pad = con::PadKind::dualshock;
    std::vector<std::string> without;
    bool fullscreen = false;
    int scale = 0;                    // 0: fit the screen
    // The window's and the page's filter for a colour-vision deficiency; set: given here, so
    // it overrides the settings file.
    ColourAssist colour_assist = ColourAssist::none;
    bool colour_assist_set = false;
    // The projector view on that picture; set: given here, so it overrides the settings file.
    bool projector = false;
    bool projector_set = false;
    // The game's start: a game, or a practice of the repair (plain or relaxed).
    con::LessonMode practice = con::LessonMode::play;
};

// Finds the data directory: `data` if given, else next to the program (the build tree), else
// where it is installed (../share/voltwing or ../share/games/voltwing from the program).
// Empty when none holds the data.
std::string find_data_dir(const Options &options, const char *argv0);
// Whether `dir` holds the game's data: an assets/ directory and the audsrv.irx module file.
bool holds_data(const std::string &dir);

// The console's power-on settings these options ask for, with `link` as its host; the fresh
// machine gets the controller kind of --pad in port 0 (`options` must outlive the power-on),
// and the game's start is set (--practice).
con::PowerOn power_on_settings(const Options &options, con::HostLink *link);

struct Stepping;

// Powers the console on with `on` and steps it one vertical sync at a time until the game's
// main returns or the host powers it off: the game's result, or -1 when it was powered off
// first. `between` (null for a host with nothing to do between frames) is called after each
// vertical sync. False, with `error` set, when the console could not be started at all.
bool run_stepped(const con::PowerOn &on, int (*game_main)(), Stepping *between, int &result,
                 std::string &error);

// Seconds since 1970 by the real clock.
int64_t real_clock();

// A host with its own work between two of the console's frames (the window: a pause, which
// is the host not stepping), handed to host::run_stepped beside its link. It is called after
// each vertical sync; false powers the console off there.
struct Stepping {
    virtual ~Stepping() = default;
    virtual bool between_frames() = 0;
};

}  // namespace host
