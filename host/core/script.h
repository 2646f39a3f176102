// SPDX-License-Identifier: MIT
// The controller script: parsing, playing it back frame by frame, and recording one.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "console/control/lesson.h"
#include "console/machine.h"
#include "host/core/files/output_file.h"
#include "host/core/script_lines.h"

namespace host {

using Pad = con::HostLink::Pad;


// One line of a script: the controller's state from `frame` on, until the next entry.
struct ScriptEntry {
    uint64_t frame = 0;
    Pad pad;
};

// A whole script: its entries and, when it has one, the end mark its recording closed with.
struct Script {
    std::vector<ScriptEntry> entries;
    bool has_end = false;
    uint64_t end = 0;          // the last frame of the recording, when has_end
    bool has_mode = false;     // a "practice" line before the first state: the game's start
    con::LessonMode mode = con::LessonMode::play;
};

// Scripts larger than this are refused before they are read.
constexpr size_t SCRIPT_MAX_BYTES = 16u << 20;
// A script without an end mark, followed with no --frames, ends this many frames after its
// last line.
constexpr uint64_t SCRIPT_RUN_ON_FRAMES = 600;

// Parses script text. On a refusal returns false with "line N: reason" in error.
bool parse_script(const std::string &text, Script &out, std::string &error);
bool parse_script(const std::string &text, std::vector<ScriptEntry> &out, std::string &error);
// Reads and parses a script file ("PATH: line N: reason", or why it cannot be read).
bool load_script(const std::string &path, Script &out, std::string &error);
bool load_script(const std::string &path, std::vector<ScriptEntry> &out, std::string &error);
// One script line for a state, without the line end ("120 cross right lx=40").
std::string format_script_line(uint64_t frame, const Pad &pad);
// The line that opens a practice's recording ("practice", "practice relaxed"); empty for a game.
std::string format_mode_line(con::LessonMode mode);
// The line that closes a recording: its last frame ("3600 end").
std::string format_end_line(uint64_t frame);
// The frame a run following this script stops at when no --frames is given: its end mark, or
// SCRIPT_RUN_ON_FRAMES after its last line.
uint64_t script_stop_frame(const Script &script);

// Answers what the controller holds at a frame: the last entry at or before it; before the
// first entry, a plugged-in controller with nothing held.
class ScriptPlayer {
public:
    explicit ScriptPlayer(std::vector<ScriptEntry> entries) : entries_(std::move(entries)) {}
    Pad at(uint64_t frame) const;

private:
    std::vector<ScriptEntry> entries_;
};

// What the controller did, as the lines of a script that replays it: one line per change.
// Several observations in one frame keep only the last state seen in it, so a frame's line is
// finished once a later frame is observed.
class PadChanges {
public:
    // The line this observation finished (the last frame's state, when it changed), or empty.
    std::string observe(uint64_t frame, const Pad &pad);
    // The console has shown this frame: the recording reaches at least this far.
    void frame_shown(uint64_t frame) { last_frame_ = std::max(last_frame_, frame); }
    // The line of the frame observed last, when it is a change, or empty; take_pending() ends
    // that frame (the recording's last line).
    std::string pending() const;
    std::string take_pending();
    // The furthest frame observed or shown: the end mark's.
    uint64_t last_frame() const { return last_frame_; }

private:
    uint64_t last_frame_ = 0;
    Pad written_;              // the state the lines so far end in
    bool pending_ = false;
    uint64_t pending_frame_ = 0;
    Pad pending_pad_;
};

// Writes what the controller did as a script that replays it (PadChanges), and an end mark at
// the last frame shown. The file is written beside its target and put in its place whole by
// finish().
class ScriptRecorder {
public:
    ScriptRecorder() = default;
    ScriptRecorder(const ScriptRecorder &) = delete;
    ScriptRecorder &operator=(const ScriptRecorder &) = delete;
    ~ScriptRecorder();   // unfinished: the part file is removed, the target left as it was
    // A practice's recording says so first, so that it replays in practice.
    bool open(const std::string &path, con::LessonMode mode, std::string &error);
    bool open(const std::string &path, std::string &error)
    {
        return open(path, con::LessonMode::play, error);
    }
    void observe(uint64_t frame, const Pad &pad);
    // The console has shown this frame: the recording reaches at least this far.
    void frame_shown(uint64_t frame) { changes_.frame_shown(frame); }
    // Writes the last pending line and the end mark and puts the file in place. False if
    // writing failed; error() then says why, naming the file.
    bool finish();
    // A write has failed (the run should end; finish() reports it).
    bool failed() const { return file_.failed(); }
    const std::string &error() const { return file_.error(); }

private:
    void put_line(const std::string &line);
    OutputFile file_;
    bool open_ = false;
    PadChanges changes_;
};

bool same_pad(const Pad &a, const Pad &b);

}  // namespace host
