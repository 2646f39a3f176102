// SPDX-License-Identifier: MIT
// What was learnt: the game's reports through the lesson service into the summary, its card, its record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/control/lesson.h"
#include "console/lesson.h"
#include "host/core/lesson/record.h"
#include "host/core/lesson/summary.h"

namespace {

// Reports as the game makes them, through the service (off power the console's time is 0, so
// each is stamped here by hand through the log's own hear()).
con::LessonNote note(uint32_t kind, uint32_t count, int64_t ms, const char *label = "",
                     uint32_t b0 = 0, uint32_t b1 = 0, uint32_t b2 = 0)
{
    con::LessonNote n;
    n.kind = kind;
    n.count = count;
    n.label = label;
    n.bands[0] = b0;
    n.bands[1] = b1;
    n.bands[2] = b2;
    n.time = con::Time(ms) * 1000000;
    return n;
}

TEST(LessonSummary, TheServiceHandsTheGamesReportsToItsListenerAndCutsALongLabel)
{
    host::LessonLog log(con::LessonMode::practice);
    log.listen();
    const std::string longer(100, 'k');
    LessonEvent fixed = {LESSON_FIXED, 0, {4, 7, 2}, longer.c_str()};
    lessonReport(&fixed);
    LessonEvent done = {LESSON_REPAIRED, 1, {}, nullptr};
    lessonReport(&done);
    lessonReport(nullptr);
    host::LessonLog::unlisten();
    lessonReport(&done);   // nobody listens: nothing is kept
    const host::LessonSummary &s = log.summary();
    EXPECT_EQ(s.repairs, 1u);
    ASSERT_EQ(s.repaired.size(), 1u);
    // Cut to 32 by the service, then too long for the card's record: shown as unknown.
    EXPECT_EQ(s.repaired[0].label, "?");

    con::lesson_set_mode(con::LessonMode::relaxed);
    EXPECT_EQ(lessonGetMode(), LESSON_PRACTICE_RELAXED);
    con::lesson_set_mode(con::LessonMode::play);
    EXPECT_EQ(lessonGetMode(), LESSON_PLAY);
}

TEST(LessonSummary, ASessionGivesTheValuesTheBuzzesTheFastestRepairAndTheTotal)
{
    host::LessonLog log(con::LessonMode::play);
    const con::LessonNote notes[] = {
        note(LESSON_SCENE, LESSON_SCENE_FLIGHT, 0),
        note(LESSON_SCENE, LESSON_SCENE_EXPLANATION, 4000),
        note(LESSON_SCENE, LESSON_SCENE_REPAIR, 9000),   // the explanation's time is no repair's
        note(LESSON_BUZZ, 1, 15000),
        note(LESSON_FIXED, 0, 21000, "4.7 KOhm", 4, 7, 2),
        note(LESSON_FIXED, 0, 21000, "10 Ohm", 1, 0, 0),
        note(LESSON_REPAIRED, 2, 21000),                 // 12 s
        note(LESSON_SCENE, LESSON_SCENE_FLIGHT, 21000),
        note(LESSON_SCENE, LESSON_SCENE_REPAIR, 40000),
        note(LESSON_FIXED, 0, 47500, "4.7 KOhm", 4, 7, 2),
        note(LESSON_REPAIRED, 1, 47500),                 // 7.5 s: the fastest
        note(LESSON_SCENE, LESSON_SCENE_FLIGHT, 47500),
        note(LESSON_SCENE, LESSON_SCENE_GAME_OVER, 83000),
    };
    for (const con::LessonNote &n : notes) {
        EXPECT_FALSE(log.over());
        log.hear(n);
    }
    EXPECT_TRUE(log.over());
    EXPECT_EQ(log.overs(), 1u);
    const std::vector<std::string> expected = {
        "What was learnt",
        "4.7 KOhm  Yellow Violet Red x2",
        "10 Ohm    Brown Black Black",
        "Wrong checks: 1",
        "Fastest repair: 7.5 s (1 resistor)",
        "Session: 3 resistors in 2 repairs, 1:23",
    };
    EXPECT_EQ(host::summary_lines(log.summary()), expected);
    // A practice's next job runs from the good check before it.
    log.hear(note(LESSON_SCENE, LESSON_SCENE_REPAIR, 90000));
    EXPECT_FALSE(log.over());
    log.hear(note(LESSON_FIXED, 0, 92000, "22 Ohm", 2, 2, 0));
    log.hear(note(LESSON_REPAIRED, 1, 92000));
    log.hear(note(LESSON_FIXED, 0, 93000, "22 Ohm", 2, 2, 0));
    log.hear(note(LESSON_REPAIRED, 1, 93000));
    EXPECT_EQ(log.summary().fastest_ms, 1000);
}

TEST(LessonSummary, TheRecordKeepsASummaryAndRefusesAnythingElse)
{
    host::LessonSummary s;
    s.mode = con::LessonMode::relaxed;
    s.resistors = 3;
    s.repairs = 2;
    s.buzzes = 5;
    s.fastest_ms = 7500;
    s.fastest_count = 1;
    s.session_ms = 83000;
    s.repaired = {{"4.7 KOhm", {4, 7, 2}, 2}, {"10 Ohm", {1, 0, 0}, 1}};
    const std::string text = host::encode_summary(s);
    host::LessonSummary back;
    std::string why;
    ASSERT_TRUE(host::decode_summary(text, back, why)) << text;
    EXPECT_EQ(host::encode_summary(back), text);
    EXPECT_EQ(host::summary_lines(back), host::summary_lines(s));

    const std::string refused[] = {
        "", "1", "2;play;0;0;0;-1;0;0", "1;fast;0;0;0;-1;0;0", "1;play;0;0;0;-2;0;0",
        "1;play;x;0;0;-1;0;0", "1;play;0;0;0;-1;0;-1", "1;play;0;0;0;-1;0;0;10 Ohm,1,0",
        "1;play;0;0;0;-1;0;0;10 Ohm,1,0,12,1", "1;play;0;0;0;-1;0;0;10 Ohm,1,0,0,0",
        "1;play;0;0;0;-1;0;0;,1,0,0,1", "1;play;0;0;0;-1;0;0;\x1b[2J,1,0,0,1",
        "1;play;99999999999;0;0;-1;0;0", std::string(2000, ';'),
    };
    for (const std::string &bad : refused) {
        host::LessonSummary kept = s;
        EXPECT_FALSE(host::decode_summary(bad, kept, why)) << bad;
        EXPECT_EQ(why, "not a session summary");
        EXPECT_EQ(host::encode_summary(kept), text) << "a refused record changed the summary";
    }
    // A record kept in a settings line stays short: the values last repaired are left out.
    host::LessonSummary big = s;
    big.repaired.clear();
    for (int i = 0; i < 20; i++)
        big.repaired.push_back({"4.7 KOhm", {4, 7, 2}, 1000000000});
    const std::string kept = host::encode_summary(big);
    EXPECT_LE(kept.size(), host::LESSON_RECORD_MAX);
    ASSERT_TRUE(host::decode_summary(kept, back, why)) << kept;
    EXPECT_GT(back.repaired.size(), 10u);
    EXPECT_LT(back.repaired.size(), 20u);
    // More values than the game has targets is no record of it.
    std::string many = "1;play;0;0;0;-1;0;0";
    for (int i = 0; i < 21; i++)
        many += ";10 Ohm,1,0,0,1";
    EXPECT_FALSE(host::decode_summary(many, back, why));
}

}  // namespace
