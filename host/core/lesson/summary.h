// SPDX-License-Identifier: MIT
// What was learnt: the game's lesson reports gathered into the summary card a host shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/control/lesson.h"

namespace host {

// One session's summary, from power-on to now.
struct LessonSummary {
    struct Resistor {
        std::string label;        // the target's value as the game writes it: "4.7 KOhm"
        uint32_t bands[3] = {};   // the bands that repaired it
        uint32_t times = 0;       // how often it was repaired
    };
    con::LessonMode mode = con::LessonMode::play;
    std::vector<Resistor> repaired;   // each value once, in the order first repaired
    uint32_t resistors = 0;           // resistors repaired, repeats counted
    uint32_t repairs = 0;             // checks that passed
    uint32_t buzzes = 0;              // checks that failed
    int64_t fastest_ms = -1;          // the quickest passing repair; -1: none yet
    uint32_t fastest_count = 0;       // how many resistors it had
    int64_t session_ms = 0;           // console time at the last report
};

// At most this many distinct values are kept (the game has 20 targets).
constexpr size_t LESSON_VALUES_MAX = 20;

// Hears the game's reports and keeps the summary. A repair's time runs from the repair
// scene's start, or from the last passing check when the next job follows at once (practice).
class LessonLog {
public:
    explicit LessonLog(con::LessonMode mode) { summary_.mode = mode; }
    void hear(const con::LessonNote &note);
    const LessonSummary &summary() const { return summary_; }
    // The game-over screen is shown now: the time for the card.
    bool over() const { return over_; }
    // How many times the game-over screen came, so a host can keep each session once.
    uint32_t overs() const { return overs_; }
    // Makes this log the lesson service's listener, and stops it being one.
    void listen();
    static void unlisten();

private:
    LessonSummary summary_;
    bool over_ = false;
    uint32_t overs_ = 0;
    con::Time job_from_ = 0;
};

// The band's colour name ("Black" .. "Silver"); "?" past the table.
const char *lesson_band_name(uint32_t band);
// The card's lines, title first.
std::vector<std::string> summary_lines(const LessonSummary &summary);

}  // namespace host
