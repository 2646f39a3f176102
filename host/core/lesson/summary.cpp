// SPDX-License-Identifier: MIT
// The lesson summary: gathering the game's reports, the card's lines, and the one-line record.
#include "host/core/lesson/summary.h"

#include <cinttypes>
#include <cstdio>
#include <sstream>

#include "console/lesson.h"
#include "host/core/script_lines.h"

namespace host {

namespace {

const char *const BAND_NAMES[12] = {"Black", "Brown", "Red",    "Orange", "Yellow", "Green",
                                    "Blue",  "Violet", "Grey",  "White",  "Gold",   "Silver"};

constexpr size_t LABEL_MAX = 16;
constexpr uint32_t COUNT_MAX = 1000000000;
constexpr uint64_t MS_MAX = uint64_t(1) << 40;
// The card has room for this many values; the rest are said as a count.
constexpr size_t CARD_VALUES = 8;

constexpr int64_t NS_PER_MS = 1000000;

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

// A label the record may hold: the game's short printable texts, with none of its separators.
bool good_label(const std::string &s)
{
    if (s.empty() || s.size() > LABEL_MAX)
        return false;
    for (unsigned char c : s)
        if (c < 0x20 || c > 0x7e || c == ';' || c == ',')
            return false;
    return true;
}

void add_repaired(LessonSummary &s, const con::LessonNote &note)
{
    s.resistors++;
    std::string label = good_label(note.label) ? note.label : "?";
    for (LessonSummary::Resistor &r : s.repaired)
        if (r.label == label && r.bands[0] == note.bands[0] && r.bands[1] == note.bands[1] &&
            r.bands[2] == note.bands[2]) {
            r.times++;
            return;
        }
    if (s.repaired.size() >= LESSON_VALUES_MAX)
        return;
    LessonSummary::Resistor r;
    r.label = label;
    for (int k = 0; k < 3; k++)
        r.bands[k] = note.bands[k];
    r.times = 1;
    s.repaired.push_back(r);
}

std::string seconds_text(int64_t ms)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%" PRId64 ".%" PRId64 " s", ms / 1000, (ms % 1000) / 100);
    return buf;
}

std::string clock_text(int64_t ms)
{
    const int64_t s = ms / 1000;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%" PRId64 ":%02" PRId64, s / 60, s % 60);
    return buf;
}

void lesson_heard(const con::LessonNote &note, void *ctx)
{
    static_cast<LessonLog *>(ctx)->hear(note);
}

}  // namespace

const char *lesson_band_name(uint32_t band) { return band < 12 ? BAND_NAMES[band] : "?"; }

void LessonLog::hear(const con::LessonNote &note)
{
    summary_.session_ms = int64_t(note.time / NS_PER_MS);
    switch (note.kind) {
    case LESSON_SCENE:
        over_ = note.count == LESSON_SCENE_GAME_OVER;
        if (over_)
            overs_++;
        if (note.count == LESSON_SCENE_REPAIR)
            job_from_ = note.time;
        break;
    case LESSON_FIXED:
        add_repaired(summary_, note);
        break;
    case LESSON_REPAIRED: {
        summary_.repairs++;
        const int64_t ms = int64_t((note.time - job_from_) / NS_PER_MS);
        if (summary_.fastest_ms < 0 || ms < summary_.fastest_ms) {
            summary_.fastest_ms = ms;
            summary_.fastest_count = note.count;
        }
        job_from_ = note.time;
        break;
    }
    case LESSON_BUZZ:
        summary_.buzzes++;
        break;
    default:
        break;
    }
}

void LessonLog::listen() { con::lesson_set_listener(lesson_heard, this); }

void LessonLog::unlisten() { con::lesson_set_listener(nullptr, nullptr); }

std::vector<std::string> summary_lines(const LessonSummary &s)
{
    std::vector<std::string> lines;
    const char *what = s.mode == con::LessonMode::relaxed    ? "What was learnt (relaxed practice)"
                       : s.mode == con::LessonMode::practice ? "What was learnt (practice)"
                                                             : "What was learnt";
    lines.push_back(what);
    if (s.repaired.empty())
        lines.push_back("No resistor repaired yet");
    for (size_t i = 0; i < s.repaired.size() && i < CARD_VALUES; i++) {
        const LessonSummary::Resistor &r = s.repaired[i];
        char buf[96];
        std::snprintf(buf, sizeof buf, "%-9s %s %s %s", r.label.c_str(),
                      lesson_band_name(r.bands[0]), lesson_band_name(r.bands[1]),
                      lesson_band_name(r.bands[2]));
        std::string line = buf;
        if (r.times > 1)
            line += " x" + std::to_string(r.times);
        lines.push_back(line);
    }
    if (s.repaired.size() > CARD_VALUES)
        lines.push_back("and " + std::to_string(s.repaired.size() - CARD_VALUES) +
                        " more values");
    lines.push_back("Wrong checks: " + std::to_string(s.buzzes));
    lines.push_back(s.fastest_ms < 0 ? std::string("Fastest repair: none")
                                     : "Fastest repair: " + seconds_text(s.fastest_ms) + " (" +
                                           std::to_string(s.fastest_count) +
                                           (s.fastest_count == 1 ? " resistor)" : " resistors)"));
    lines.push_back("Session: " + std::to_string(s.resistors) +
                    (s.resistors == 1 ? " resistor in " : " resistors in ") +
                    std::to_string(s.repairs) + (s.repairs == 1 ? " repair, " : " repairs, ") +
                    clock_text(s.session_ms));
    return lines;
}

std::string encode_summary(const LessonSummary &s, size_t max_chars)
{
    std::ostringstream head;
    head << "1;" << mode_name(s.mode) << ';' << s.resistors << ';' << s.repairs << ';' << s.buzzes
         << ';' << s.fastest_ms << ';' << s.fastest_count << ';' << s.session_ms;
    std::string out = head.str();
    for (const LessonSummary::Resistor &r : s.repaired) {
        std::ostringstream value;
        value << ';' << r.label << ',' << r.bands[0] << ',' << r.bands[1] << ',' << r.bands[2]
              << ',' << r.times;
        if (out.size() + value.str().size() > max_chars)
            break;
        out += value.str();
    }
    return out;
}

namespace {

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

bool resistor_field(const std::string &text, LessonSummary::Resistor &r)
{
    const std::vector<std::string> p = split(text, ',');
    if (p.size() != 5 || !good_label(p[0]))
        return false;
    r.label = p[0];
    for (int k = 0; k < 3; k++) {
        uint64_t b;
        if (!parse_uint(p[size_t(k) + 1], 11, b))
            return false;
        r.bands[k] = uint32_t(b);
    }
    return count_field(p[4], r.times) && r.times > 0;
}

}  // namespace

bool decode_summary(const std::string &text, LessonSummary &out, std::string &why)
{
    why = "not a session summary";
    if (text.size() > 1024)
        return false;
    const std::vector<std::string> p = split(text, ';');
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
    out = std::move(s);
    why.clear();
    return true;
}

}  // namespace host
