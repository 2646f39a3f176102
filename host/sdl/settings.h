// SPDX-License-Identifier: MIT
// The player's settings file: a small "name = value" text kept between runs, read and rewritten.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "host/colour/colour_assist.h"

namespace host {

// Where the settings live: $XDG_CONFIG_HOME/voltwing/settings, else ~/.config/voltwing/settings.
// Empty when neither variable names a place.
std::string settings_path();

// One file of settings. Lines are "name = value"; a line starting with # is a comment; blank
// lines are kept. The names are scale (1 to 16), fullscreen (yes or no), volume (0 to 100, in
// per cent), colour-assist (none, protan, deutan or tritan), projector (yes or no), scale-mode
// (sharp, whole or smooth; square is whole's older name), last-session (the last session's
// summary card, as host/core/lesson/summary.h writes it) and key.ACTION (a comma-separated list
// of key names, checked by the window host).
// A line that is not understood is reported once and ignored; when the file is written back it
// stays there as a comment, so the next run does not report it again and the text is not lost.
class SettingsFile {
public:
    struct KeyLine {
        int line = 0;              // 1-based, for messages
        std::string action;        // what follows "key."
        std::string value;
    };

    // Reads `path`. A missing file is no settings; anything else that stops the read (not a
    // regular file, too large, unreadable) is one line in `problems` and no settings. Every
    // damaged line adds one line to `problems` too.
    void load(const std::string &path, std::vector<std::string> &problems);
    // The window host found a key line it cannot use: it is reported and commented out on save.
    void reject(int line, const std::string &why, std::vector<std::string> &problems);

    std::optional<int> scale;
    std::optional<bool> fullscreen;
    std::optional<int> volume;
    std::optional<ColourAssist> colour_assist;
    std::optional<bool> projector;
    std::optional<std::string> scale_mode;   // sharp, whole or smooth (or square, whole's old name)
    std::optional<std::string> last_session;   // a summary decode_summary takes
    std::vector<KeyLine> keys;   // in file order

    // Sets a value: the line naming it is rewritten in place, or one is added at the end.
    void set(const std::string &name, const std::string &value);
    // Whether anything was set since the load.
    bool changed() const { return changed_; }
    // Writes the file whole or not at all, by the writer every output has. Refused, with
    // why, when what is at the path now is not a settings file (see refusal()).
    bool save(std::string &error);
    const std::string &path() const { return path_; }
    // After load: why the file there is no settings file (binary, or no line a setting), so
    // that it is neither used nor ever replaced; empty when it is one (or there is none).
    const std::string &refusal() const { return refusal_; }

private:
    struct Line {
        std::string text;
        std::string name;          // empty for comments, blank and damaged lines
        bool damaged = false;
    };
    void problem(std::vector<std::string> &problems, int line, const std::string &why);
    // Parses text; why it is no settings file at all (binary, or no line a setting), or empty.
    std::string take(const std::string &text, std::vector<std::string> &problems);
    // The lines of text, each taken or reported.
    void parse(const std::string &text, std::vector<std::string> &problems);
    // Takes one line's value; why it is damaged, or empty.
    std::string parse_line(Line &line, int number);
    // The file's text as it is to be written.
    std::string render() const;
    // Whether what is at the path now may be replaced.
    bool check_target(std::string &error) const;
    std::string path_;
    std::string refusal_;
    bool any_setting_ = false;     // a line names a setting (whether its value is good or not)
    std::vector<Line> lines_;
    bool changed_ = false;
    bool writable_ = true;         // false when what is there is not a file we may replace
};

// The settings the window keeps while it runs: loaded once, each change written soon but at
// most a few times a second (a held volume key changes them fast), whole at exit.
class KeptSettings {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds SAVE_EVERY{300};

    SettingsFile file;

    // Says the load's problems on standard error, a few lines at most, and the refusal of a
    // file that is no settings file. The window's note for them, or empty when none.
    static std::string report(const SettingsFile &file, const std::vector<std::string> &problems);
    // Changes one setting; a save that failed is tried again with it.
    void set(const std::string &name, const std::string &value);
    // Writes the file when it changed: `now` at once, else at most every SAVE_EVERY. A failed
    // save is said once while its reason stays the same.
    void save(bool now);
    // When the next save is due, if one waits.
    std::optional<Clock::time_point> save_due() const;

private:
    Clock::time_point saved_at_;       // the last write
    bool save_failed_ = false;         // tried again only after the next change, or at exit
    std::string save_error_;           // why the last save failed, as said
};

}  // namespace host
