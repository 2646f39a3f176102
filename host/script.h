// The controller script: parsing, playing it back frame by frame, and recording one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "console/machine.h"

namespace host {

using Pad = con::HostLink::Pad;

// One line of a script: the controller's state from `frame` on, until the next entry.
struct ScriptEntry {
    uint64_t frame = 0;
    Pad pad;
};

// Scripts larger than this are refused before they are read.
constexpr size_t SCRIPT_MAX_BYTES = 16u << 20;

// Parses script text. On a refusal returns false with "line N: reason" in error.
bool parse_script(const std::string &text, std::vector<ScriptEntry> &out, std::string &error);
// Reads and parses a script file ("PATH: line N: reason", or why it cannot be read).
bool load_script(const std::string &path, std::vector<ScriptEntry> &out, std::string &error);
// One script line for a state, without the line end ("120 cross right lx=40").
std::string format_script_line(uint64_t frame, const Pad &pad);

// Answers what the controller holds at a frame: the last entry at or before it; before the
// first entry, a plugged-in controller with nothing held.
class ScriptPlayer {
public:
    explicit ScriptPlayer(std::vector<ScriptEntry> entries) : entries_(std::move(entries)) {}
    Pad at(uint64_t frame) const;

private:
    std::vector<ScriptEntry> entries_;
};

// Writes what the controller did as a script that replays it: one line per change. Several
// observations in one frame keep only the last state seen in it.
class ScriptRecorder {
public:
    ScriptRecorder() = default;
    ScriptRecorder(const ScriptRecorder &) = delete;
    ScriptRecorder &operator=(const ScriptRecorder &) = delete;
    ~ScriptRecorder();
    bool open(const std::string &path, std::string &error);
    void observe(uint64_t frame, const Pad &pad);
    // Writes the last pending line and closes the file. False if writing failed.
    bool finish();

private:
    void flush_pending();
    FILE *file_ = nullptr;
    Pad written_;              // the state the script so far ends in
    bool pending_ = false;
    uint64_t pending_frame_ = 0;
    Pad pending_pad_;
    bool failed_ = false;
};

bool same_pad(const Pad &a, const Pad &b);

}  // namespace host
