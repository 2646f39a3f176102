// SPDX-License-Identifier: MIT
// The hosts' shared interface: the host options, the data directory and the power-on settings.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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
};

// Finds the data directory: `data` if given, else next to the program (the build tree), else
// where it is installed (../share/voltwing or ../share/games/voltwing from the program).
// Empty when none holds the data.
std::string find_data_dir(const Options &options, const char *argv0);
// Whether `dir` holds the game's data: an assets/ directory and the audsrv.irx module file.
bool holds_data(const std::string &dir);

// The console's power-on settings these options ask for, with `link` as its host; also plugs
// the controller kind of --pad into port 0.
con::PowerOn power_on_settings(const Options &options, con::HostLink *link);

// Seconds since 1970 by the real clock.
int64_t real_clock();

}  // namespace host
