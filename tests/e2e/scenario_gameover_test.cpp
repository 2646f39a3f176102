// SPDX-License-Identifier: MIT
// Gears let escape: game over at score -5, Start resumes with score 0 and the gears in place, Triangle quits.
#include "e2e/scenario_support.h"

using namespace scenario;
using testsupport::same_region;

namespace {

// Frames of tests/e2e/scripts/escape.txt at the fixed clock.
constexpr int kLastFlight = 585, kGameOver = 586, kResume = 702, kSecondGameOver = 1020,
              kQuit = 1100, kAfterQuit = 1102;

// The score text's box, and the part of the field where only gears are drawn: below the ship
// and the score, and off the left edge where an escaping gear is drawn in its last frame.
constexpr int kScoreX0 = 190, kScoreY0 = 5, kScoreX1 = 450, kScoreY1 = 45;

std::vector<Box> gears(const Image &im)
{
    std::vector<Box> out;
    for (const Box &b : shapes(im, 0, 50, 640, 448))
        if (b.x0 > 0)
            out.push_back(b);
    return out;
}

TEST(EscapeRun, GameOverThenPlayAgainThenQuit)
{
    Played run = play(script_path("escape.txt"), 1300,
                      {60, kLastFlight, kGameOver, kResume - 1, kResume, kSecondGameOver,
                       kQuit, kAfterQuit},
                      "scenario-escape");
    // Triangle quits with status 0 before the frame limit: no frame after it, no limit message.
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    EXPECT_EQ(run.result.err.find("stopped after"), std::string::npos) << run.result.err;
    EXPECT_FALSE(run.has_shot(kAfterQuit));
    EXPECT_TRUE(events(run.lines).empty()) << "nothing rams the ship in this run";

    const std::vector<std::pair<int, Scene>> expected = {
        {kLastFlight, Scene::flight}, {kGameOver, Scene::game_over},
        {kResume - 1, Scene::game_over}, {kResume, Scene::flight},
        {kSecondGameOver, Scene::game_over}, {kQuit, Scene::game_over},
    };
    for (auto [frame, scene] : expected)
        EXPECT_STREQ(name_of(scene_of(run.shot(frame))), name_of(scene)) << "frame " << frame;

    // Score 0 again: the same score picture as early in the run, before any gear escaped.
    EXPECT_TRUE(same_region(run.shot(60), run.shot(kResume), kScoreX0, kScoreY0, kScoreX1,
                            kScoreY1, run.dir + "/score"));
    auto title = [&](int frame) {
        return testsupport::count_colour(run.shot(frame), kScoreX0, kScoreY0, kScoreX1, kScoreY1,
                                         kTitle);
    };
    EXPECT_NE(title(kLastFlight), title(60)) << "the game ends showing \"Score: -3\"";

    // The gears stand where they stood: the resumed frame is an odd one, in which gears do not
    // move, so each shape is in place; only its turn differs by the frame count.
    std::vector<Box> before = gears(run.shot(kLastFlight)), after = gears(run.shot(kResume));
    ASSERT_GE(before.size(), 4u);
    ASSERT_EQ(before.size(), after.size()) << before.size() << " gears before";
    for (size_t i = 0; i < before.size(); i++) {
        SCOPED_TRACE("gear " + std::to_string(i));
        EXPECT_NEAR(before[i].x0, after[i].x0, 3);
        EXPECT_NEAR(before[i].y0, after[i].y0, 3);
        EXPECT_NEAR(before[i].x1, after[i].x1, 3);
        EXPECT_NEAR(before[i].y1, after[i].y1, 3);
    }
}

}  // namespace
