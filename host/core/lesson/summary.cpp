// SPDX-License-Identifier: MIT
// The lesson summary: the game's reports gathered, and the card's lines made from them.
#include "host/core/lesson/summary.h"

#include <cstdio>

#include "console/lesson.h"
#include "host/core/lesson/record.h"

namespace host {

namespace {

// Indexed by band number, so the order matters; lesson_band_name guards the range.
const char *const BAND_NAMES[12] = {"Black", "Brown", "Red",    "Orange", "Yellow", "Green",
                                    "Blue",  "Violet", "Grey",  "White",  "Gold",   "Silver"};

// The card has room for this many values; the rest are said as a count.
constexpr size_t CARD_VALUES = 8;

constexpr int64_t NS_PER_MS = 1000000;

// Counts each resistor in the total, but lists equal ones once, with a count. Equal means the same
// label and the same three bands.
void add_repaired(LessonSummary &s, const con::LessonNote &note)
{
    s.resistors++;
    // A label the record could not hold is replaced here, since decode_summary would otherwise
    // refuse the whole line over it.
    std::string label = lesson_label_ok(note.label) ? note.label : "?";
    for (LessonSummary::Resistor &r : s.repaired)
        if (r.label == label && r.bands[0] == note.bands[0] && r.bands[1] == note.bands[1] &&
            r.bands[2] == note.bands[2]) {
            r.times++;
            return;
        }
    // Checked after the search, so a full list still counts repeats of the values it has. A new
    // value is then left out of the list but stays in the total.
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
    // Overwritten by every report, whatever its kind, so the session lasts until the latest one
    // heard.
    summary_.session_ms = int64_t(note.time / NS_PER_MS);
    switch (note.kind) {
    case LESSON_SCENE:
        // Any other scene clears the flag again, while overs_ keeps the number of game overs.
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
        // Timed from the repair scene or from the previous repair, whichever came later. From
        // 2,000,000,000 ns to 10,400,000,000 ns is 8400 ms.
        const int64_t ms = int64_t((note.time - job_from_) / NS_PER_MS);
        // A negative time means none yet, so the first repair is taken as it is. On a tie the
        // earlier one stays, with its own resistor count.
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

// Registers this object's address, so the log must stay alive and in place until unlisten().
void LessonLog::listen() { con::lesson_set_listener(lesson_heard, this); }

void LessonLog::unlisten() { con::lesson_set_listener(nullptr, nullptr); }

std::vector<std::string> summary_lines(const LessonSummary &s)
{
    std::vector<std::string> lines;
    char buf[96];
    // Each line formatted once into one buffer: the card is made at a game over, not per frame.
    auto line = [&](const char *format, auto... args) {
        // A line longer than 95 characters is cut to fit the buffer.
        std::snprintf(buf, sizeof buf, format, args...);
        lines.emplace_back(buf);
    };
    line("%s", s.mode == con::LessonMode::relaxed    ? "What was learnt (relaxed practice)"
               : s.mode == con::LessonMode::practice ? "What was learnt (practice)"
                                                     : "What was learnt");
    if (s.repaired.empty())
        line("%s", "No resistor repaired yet");
    // Values appear in the order they were first repaired.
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
    // Whole seconds, shown as minutes and seconds: 125999 ms becomes 125 s, or 2:05. Minutes do
    // not turn into hours, so one hour reads 60:00.
    const long long secs = (long long)(s.session_ms / 1000);
    line("Session: %u resistor%s in %u repair%s, %lld:%02lld", unsigned(s.resistors),
         s.resistors == 1 ? "" : "s", unsigned(s.repairs), s.repairs == 1 ? "" : "s", secs / 60,
         secs % 60);
    return lines;
}

}  // namespace host
