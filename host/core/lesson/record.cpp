// SPDX-License-Identifier: MIT
// The summary's one-line record: written short enough for a settings line, read back checked whole.
#include "host/core/lesson/record.h"

#include <vector>

#include "host/core/script_lines.h"

namespace host {

namespace {

constexpr size_t LABEL_MAX = 16;
// Below the top of uint32_t, so the narrowing in count_field loses nothing.
constexpr uint32_t COUNT_MAX = 1000000000;
// 2^40 milliseconds, nearly 35 years, which int64_t holds easily.
constexpr uint64_t MS_MAX = uint64_t(1) << 40;

const char *mode_name(con::LessonMode mode)
{
    switch (mode) {
    case con::LessonMode::practice:
        return "practice";
    case con::LessonMode::relaxed:
        return "relaxed";
    default:
        return "play";
    }
}

// Keeps empty pieces: "a;;b" gives "a", "" and "b", and an empty text gives one empty piece. The
// result therefore has at least one element, and a stray separator shows up as a field for the
// callers to refuse.
std::vector<std::string> split(const std::string &text, char sep)
{
    std::vector<std::string> parts;
    size_t pos = 0;
    for (;;) {
        const size_t at = text.find(sep, pos);
        parts.push_back(text.substr(pos, at == std::string::npos ? std::string::npos : at - pos));
        if (at == std::string::npos)
            return parts;
        pos = at + 1;
    }
}

bool count_field(const std::string &text, uint32_t &out)
{
    uint64_t v;
    if (!parse_uint(text, COUNT_MAX, v))
        return false;
    out = uint32_t(v);
    return true;
}

bool ms_field(const std::string &text, int64_t &out, bool none_allowed)
{
    // -1 stands for no repair timed yet. It is matched as text because the parser below reads
    // unsigned numbers.
    if (none_allowed && text == "-1") {
        out = -1;
        return true;
    }
    uint64_t v;
    if (!parse_uint(text, MS_MAX, v))
        return false;
    out = int64_t(v);
    return true;
}

// Reads a label, three bands and a count, as in "4k7,4,7,2,3": yellow, violet, red, repaired three
// times. On failure `r` may be half filled, so the caller drops it.
bool resistor_field(const std::string &text, LessonSummary::Resistor &r)
{
    const std::vector<std::string> p = split(text, ',');
    if (p.size() != 5 || !lesson_label_ok(p[0]))
        return false;
    r.label = p[0];
    for (int k = 0; k < 3; k++) {
        uint64_t b;
        if (!parse_uint(p[size_t(k) + 1], 11, b))
            return false;
        r.bands[k] = uint32_t(b);
    }
    // An entry exists only once its value has been repaired, so a count of zero is refused.
    return count_field(p[4], r.times) && r.times > 0;
}

}  // namespace


bool lesson_label_ok(const std::string &s)
{
    if (s.empty() || s.size() > LABEL_MAX)
        return false;
    // Either separator inside a label would shift the fields when the record is split again.
    for (unsigned char c : s)
        if (c < 0x20 || c > 0x7e || c == ';' || c == ',')
            return false;
    return true;
}

// Two resistors of one value fixed in one repair give "1;practice;2;1;0;8400;2;60000;4k7,4,7,2,2":
// the leading 1 marks the format, and the values follow the eight fixed fields.
std::string encode_summary(const LessonSummary &s, size_t max_chars)
{
    using std::to_string;
    std::string out = "1;" + std::string(mode_name(s.mode)) + ';' + to_string(s.resistors) + ';' +
                      to_string(s.repairs) + ';' + to_string(s.buzzes) + ';' +
                      to_string(s.fastest_ms) + ';' + to_string(s.fastest_count) + ';' +
                      to_string(s.session_ms);
    for (const LessonSummary::Resistor &r : s.repaired) {
        const std::string value = ';' + r.label + ',' + to_string(r.bands[0]) + ',' +
                                  to_string(r.bands[1]) + ',' + to_string(r.bands[2]) + ',' +
                                  to_string(r.times);
        // Stops at the first value that does not fit instead of trying shorter ones after it, so
        // the values kept are the earliest, without gaps.
        if (out.size() + value.size() > max_chars)
            break;
        out += value;
    }
    return out;
}

bool decode_summary(const std::string &text, LessonSummary &out, std::string &why)
{
    why = "not a session summary";
    if (text.size() > 1024)
        return false;
    const std::vector<std::string> p = split(text, ';');
    // The test for eight fields comes first, as the subtraction would wrap around on a shorter
    // list.
    if (p.size() < 8 || p[0] != "1" || p.size() - 8 > LESSON_VALUES_MAX)
        return false;
    LessonSummary s;
    if (p[1] == "practice")
        s.mode = con::LessonMode::practice;
    else if (p[1] == "relaxed")
        s.mode = con::LessonMode::relaxed;
    else if (p[1] != "play")
        return false;
    if (!count_field(p[2], s.resistors) || !count_field(p[3], s.repairs) ||
        !count_field(p[4], s.buzzes) || !ms_field(p[5], s.fastest_ms, true) ||
        !count_field(p[6], s.fastest_count) || !ms_field(p[7], s.session_ms, false))
        return false;
    for (size_t i = 8; i < p.size(); i++) {
        LessonSummary::Resistor r;
        if (!resistor_field(p[i], r))
            return false;
        s.repaired.push_back(r);
    }
    // Filled in a local until here, so a refusal at any field leaves the caller's summary
    // untouched.
    out = std::move(s);
    why.clear();
    return true;
}

}  // namespace host
