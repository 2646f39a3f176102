// SPDX-License-Identifier: MIT
// The controller script: a checked parser, a player and a recorder whose output replays.
#include "host/core/script.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/core/files/input_file.h"
#include "host/core/tables/buttons.h"

namespace host {

// Turns script text into frame-stamped pad states, looks up the state in force at a frame, and
// writes observed states back as text. Loading reads the file, then parses it line by line into a
// Script whose entries stay in strictly rising frame order, which the player's binary search
// depends on. Recording goes the other way: PadChanges reduces the controller reads to one line
// per changed frame, and ScriptRecorder puts these between a header and an end mark. The recorder
// must be opened before it observes, and finished to put its file in place.
bool same_pad(const Pad &a, const Pad &b)
{
    return a.connected == b.connected && a.buttons == b.buttons && a.lx == b.lx && a.ly == b.ly;
}

namespace {

// The state a line's words after its frame give: buttons, the stick, or unplugged.
bool parse_state(const std::vector<std::string> &words, Pad &pad, std::string &why)
{
    bool unplugged = false, held = false;
    // Starts at 1 because word 0 is the frame number. A line with nothing after it is valid:
    // connected, with no buttons named.
    for (size_t w = 1; w < words.size(); ++w) {
        const std::string &word = words[w];
        if (word == "unplugged") {
            unplugged = true;
            continue;
        }
        // A bare "lx=" is too short for this branch and is looked up as a button name instead.
        if (word.size() > 3 && (word.compare(0, 3, "lx=") == 0 || word.compare(0, 3, "ly=") == 0)) {
            uint64_t v;
            if (!parse_uint(word.substr(3), 255, v)) {
                why = "stick value must be 0..255 in \"" + printable(word) + "\"";
                return false;
            }
            (word[1] == 'x' ? pad.lx : pad.ly) = uint8_t(v);
            // Any stick value counts as held, even the centre, so "unplugged lx=128" is refused.
            held = true;
            continue;
        }
        const uint16_t bit = button_bit(word);
        if (!bit) {
            why = "unknown button \"" + printable(word) + "\"";
            return false;
        }
        pad.buttons |= bit;
        held = true;
    }
    if (unplugged && held) {
        why = "an unplugged controller holds nothing";
        return false;
    }
    pad.connected = !unplugged;
    return true;
}

// "practice" or "practice relaxed": the start the recording was made in, before any state.
bool parse_mode(const std::vector<std::string> &words, Script &script, std::string &why)
{
    // Replay needs the start mode before any state applies, so a second practice line, or one
    // after an entry, is refused.
    if (script.has_mode || !script.entries.empty()) {
        why = "the practice line comes once, before the first frame";
        return false;
    }
    if (words.size() == 1)
        script.mode = con::LessonMode::practice;
    else if (words.size() == 2 && words[1] == "relaxed")
        script.mode = con::LessonMode::relaxed;
    else {
        why = "a practice line is \"practice\" or \"practice relaxed\"";
        return false;
    }
    script.has_mode = true;
    return true;
}

}  // namespace

bool parse_script(const std::string &text, Script &script, std::string &error)
{
    script = Script{};
    if (text.size() > SCRIPT_MAX_BYTES) {
        error = "script larger than " + std::to_string(SCRIPT_MAX_BYTES >> 20) + " MiB";
        return false;
    }
    std::vector<ScriptEntry> &out = script.entries;
    auto line = [&](int, const std::vector<std::string> &words, std::string &why) {
        // Checked before anything else, so even a practice line or a second end mark is refused
        // here.
        if (script.has_end) {
            why = "nothing may follow the end mark of frame " + std::to_string(script.end);
            return false;
        }
        if (words[0] == "practice")
            return parse_mode(words, script, why);
        ScriptEntry e;
        if (!parse_frame(words[0], e.frame)) {
            why = "expected a frame number up to " + std::to_string(SCRIPT_FRAME_MAX) +
                  ", found \"" + printable(words[0]) + "\"";
            return false;
        }
        const bool have_last = !out.empty();
        const uint64_t last_frame = have_last ? out.back().frame : 0;
        if (words.size() == 2 && words[1] == "end") {
            // The recording's last frame may be the frame of its last change.
            if (have_last && e.frame < last_frame) {
                why = "the end mark at frame " + std::to_string(e.frame) +
                      " comes before frame " + std::to_string(last_frame);
                return false;
            }
            script.has_end = true;
            script.end = e.frame;
            return true;
        }
        // Strictly later, unlike the end mark: after an entry at 60, "60 end" is accepted but
        // another state for 60 is not.
        if (have_last && e.frame <= last_frame) {
            why = "frame " + std::to_string(e.frame) + " does not come after frame " +
                  std::to_string(last_frame);
            return false;
        }
        if (!parse_state(words, e.pad, why))
            return false;
        out.push_back(e);
        return true;
    };
    return for_each_script_line(text, line, error);
}

bool parse_script(const std::string &text, std::vector<ScriptEntry> &out, std::string &error)
{
    Script script;
    bool ok = parse_script(text, script, error);
    // Moved out even on failure, so the caller must go by the result: the vector may hold the
    // entries read before the bad line.
    out = std::move(script.entries);
    return ok;
}

bool load_script(const std::string &path, Script &out, std::string &error)
{
    std::string text;
    if (!read_text_file(path, SCRIPT_MAX_BYTES, text, error))
        return false;
    if (!parse_script(text, out, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

bool load_script(const std::string &path, std::vector<ScriptEntry> &out, std::string &error)
{
    Script script;
    bool ok = load_script(path, script, error);
    out = std::move(script.entries);
    return ok;
}

uint64_t script_stop_frame(const Script &script)
{
    if (script.has_end)
        return script.end;
    // Without an end mark the last state is held for the run-on; a script with no entries counts
    // it from frame 0.
    return (script.entries.empty() ? 0 : script.entries.back().frame) + SCRIPT_RUN_ON_FRAMES;
}

std::string format_mode_line(con::LessonMode mode)
{
    switch (mode) {
    case con::LessonMode::practice:
        return "practice";
    case con::LessonMode::relaxed:
        return "practice relaxed";
    default:
        // Plain play has no line of its own; the recorder checks for the empty string and writes
        // none.
        return {};
    }
}

std::string format_end_line(uint64_t frame) { return std::to_string(frame) + " end"; }

std::string format_script_line(uint64_t frame, const Pad &pad)
{
    std::string line = std::to_string(frame);
    if (!pad.connected)
        return line + " unplugged";
    for (const ButtonName &b : BUTTON_NAMES)
        if (pad.buttons & b.bit)
            line += std::string(" ") + b.name;
    // 128 is left out, and the parser leaves an unnamed axis untouched, so replay relies on a
    // fresh Pad having 128 there.
    if (pad.lx != 128)
        line += " lx=" + std::to_string(pad.lx);
    if (pad.ly != 128)
        line += " ly=" + std::to_string(pad.ly);
    return line;
}

Pad ScriptPlayer::at(uint64_t frame) const
{
    // Finds the first entry after the frame; the one before it is in force. With entries at 10 and
    // 20, frame 15 gets the state of 10, frame 20 that of 20, and frame 9 a default Pad.
    auto it = std::upper_bound(entries_.begin(), entries_.end(), frame,
                               [](uint64_t f, const ScriptEntry &e) { return f < e.frame; });
    if (it == entries_.begin())
        return Pad{};
    return std::prev(it)->pad;
}

// A recording never finished (a run refused at its start) is dropped with its part file.
ScriptRecorder::~ScriptRecorder() = default;

bool ScriptRecorder::open(const std::string &path, con::LessonMode mode, std::string &error)
{
    if (!file_.open(path, error))
        return false;
    open_ = true;
    put_line("# voltwing controller script (replay with --input)");
    // Must precede every state line, or the parser would refuse the recording.
    if (const std::string line = format_mode_line(mode); !line.empty())
        put_line(line);
    return true;
}

void ScriptRecorder::put_line(const std::string &line)
{
    std::string whole = line + "\n";
    // The result is not checked here: the file remembers a failed write, and finish() reports it
    // through commit().
    file_.write(whole.data(), whole.size());
}

std::string PadChanges::observe(uint64_t frame, const Pad &pad)
{
    // Counts frames without a change too, since this becomes the frame of the end mark.
    last_frame_ = std::max(last_frame_, frame);
    std::string done;
    // A frame's state is settled only once another frame is seen, as the controller may be read
    // several times in one frame and the last read wins.
    if (pending_ && frame != pending_frame_)
        done = take_pending();
    // Skipped while a state is pending, so a press undone within frame 5 replaces the pending
    // press and no line results.
    if (!pending_ && same_pad(written_, pad))
        return done;
    pending_ = true;
    pending_frame_ = frame;
    pending_pad_ = pad;
    return done;
}

std::string PadChanges::pending() const
{
    if (!pending_ || same_pad(pending_pad_, written_))
        return {};
    return format_script_line(pending_frame_, pending_pad_);
}

std::string PadChanges::take_pending()
{
    // Formatted before written_ is updated; afterwards the two pads would compare equal and the
    // line would be lost.
    std::string line = pending();
    if (pending_)
        written_ = pending_pad_;
    pending_ = false;
    return line;
}

void ScriptRecorder::observe(uint64_t frame, const Pad &pad)
{
    if (!open_)
        return;
    if (const std::string line = changes_.observe(frame, pad); !line.empty())
        put_line(line);
}

bool ScriptRecorder::finish()
{
    if (!open_)
        return !file_.failed();
    // Cleared first, so a second call adds no second end mark and only reports whether the file
    // failed.
    open_ = false;
    // The last change is still waiting for a later frame, and it has to go out before the end
    // mark, which nothing may follow.
    if (const std::string line = changes_.take_pending(); !line.empty())
        put_line(line);
    put_line(format_end_line(changes_.last_frame()));
    return file_.commit();
}

}  // namespace host
