// SPDX-License-Identifier: MIT
// The lesson summary: gathering the game's reports, the card's lines, and the one-line record.
#include "host/core/lesson/summary.h"

#include <cstdio>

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
    char buf[96];
    // Each line formatted once into one buffer: the card is made at a game over, not per frame.
    auto line = [&](const char *format, auto... args) {
        std::snprintf(buf, sizeof buf, format, args...);
        lines.emplace_back(buf);
    };
    line("%s", s.mode == con::LessonMode::relaxed    ? "What was learnt (relaxed practice)"
               : s.mode == con::LessonMode::practice ? "What was learnt (practice)"
                                                     : "What was learnt");
    if (s.repaired.empty())
        line("%s", "No resistor repaired yet");
    for (size_t i = 0; i < s.repaired.size() && i < CARD_VALUES; i++) {
        const LessonSummary::Resistor &r = s.repaired[i];
        char times[16] = "";
        if (r.times > 1)
            std::snprintf(times, sizeof times, " x%u", unsigned(r.times));
        line("%-9s %s %s %s%s", r.label.c_str(), lesson_band_name(r.bands[0]),
             lesson_band_name(r.bands[1]), lesson_band_name(r.bands[2]), times);
    }
    if (s.repaired.size() > CARD_VALUES)
        line("and %u more values", unsigned(s.repaired.size() - CARD_VALUES));
    line("Wrong checks: %u", unsigned(s.buzzes));
    if (s.fastest_ms < 0)
        line("%s", "Fastest repair: none");
    else
        line("Fastest repair: %lld.%lld s (%u resistor%s)", (long long)(s.fastest_ms / 1000),
             (long long)(s.fastest_ms % 1000 / 100), unsigned(s.fastest_count),
             s.fastest_count == 1 ? "" : "s");
    const long long secs = (long long)(s.session_ms / 1000);
    line("Session: %u resistor%s in %u repair%s, %lld:%02lld", unsigned(s.resistors),
         s.resistors == 1 ? "" : "s", unsigned(s.repairs), s.repairs == 1 ? "" : "s", secs / 60,
         secs % 60);
    return lines;
}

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
        if (out.size() + value.size() > max_chars)
            break;
        out += value;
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
