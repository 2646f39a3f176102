// SPDX-License-Identifier: MIT
// The lines of a controller script as words, and their numbers: what both scripts' readers share.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace host {

// The furthest frame (or wall-clock millisecond) a script line may name: 2^31, more than a
// year of frames at 60 a second, and far enough from the counters' limits that no sum wraps.
constexpr uint64_t SCRIPT_FRAME_MAX = 1ull << 31;

// A whole decimal number: digits only (no sign, no blanks, no "0x"), at most `max`.
bool parse_uint(const std::string &text, uint64_t max, uint64_t &out);
// A frame of a script line: a whole number up to SCRIPT_FRAME_MAX.
bool parse_frame(const std::string &word, uint64_t &frame);
// A whole number from lo to hi with an optional leading minus ("-32768"), nothing else.
bool parse_int(const std::string &text, int64_t lo, int64_t hi, int64_t &out);

// A word of a script as a refusal shows it: printable ASCII, cut after 24 characters.
std::string printable(const std::string &word);

// Calls `line` with the number (from 1) and the words of each line of `text` that has any:
// "#" starts a comment to the line's end; blanks (spaces, tabs, a CR before the line end)
// separate words. (A file's byte-order mark is dropped by read_text_file.) Stops at the
// first line `line` refuses (returning false with its reason in why); error is then
// "line N: why". True when every line was taken.
bool for_each_script_line(
    const std::string &text,
    const std::function<bool(int number, const std::vector<std::string> &words, std::string &why)>
        &line,
    std::string &error);

}  // namespace host
