// SPDX-License-Identifier: MIT
// Rammed twice: the fall, the explanation screen after the first crash only, Start into the repair.
#include "e2e/scenario_support.h"

using namespace scenario;
using testsupport::same_region;

namespace {

// Frames of tests/e2e/scripts/rammed.txt at the fixed clock (found with tools/solve_scenarios.py).
constexpr int kFirstStep = 330, kBefore = 245, kRam = 250, kFallEarly = 251, kFallLate = 258, kExplanation = 263,
              kRepair = 301, kFlightAgain = 382, kSecondRepair = 771;

class Rammed : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        run_ = new Played(play(script_path("rammed.txt"), 800,
                            {kBefore, kRam, kFallEarly, kFallLate, kExplanation - 1, kExplanation,
                             kRepair - 1, kRepair, kFlightAgain - 1, kFlightAgain,
                             kSecondRepair - 1, kSecondRepair, kFirstStep},
                            "scenario-rammed"));
    }
    static void TearDownTestSuite() { delete run_; }
    static Played *run_;
};
Played *Rammed::run_ = nullptr;

TEST_F(Rammed, TheLogShowsTwoRamsEachFollowedByItsRepairJob)
{
    ASSERT_EQ(run_->result.status, 0) << run_->result.err;
    const std::vector<std::string> expected = {
        "RIP Player", "Generating resistor 0", "Generating resistor 1", "Generating resistor 2",
        "RIP Player", "Generating resistor 0", "Generating resistor 1",
    };
    EXPECT_EQ(events(run_->lines), expected);
}

TEST_F(Rammed, ScenesFollowTheCrashesAndTheSecondSkipsTheExplanation)
{
    const std::vector<std::pair<int, Scene>> expected = {
        {kFallLate, Scene::flight},      {kExplanation - 1, Scene::flight},
        {kExplanation, Scene::explanation}, {kRepair - 1, Scene::explanation},
        {kRepair, Scene::repair},        {kFlightAgain - 1, Scene::repair},
        {kFlightAgain, Scene::flight},   {kSecondRepair - 1, Scene::flight},
        {kSecondRepair, Scene::repair},
    };
    for (auto [frame, scene] : expected)
        EXPECT_STREQ(name_of(scene_of(run_->shot(frame))), name_of(scene)) << "frame " << frame;
}

TEST_F(Rammed, TheShipFallsDownAndSidewaysWhileTheFieldStandsStill)
{
    // The ship flew to x 296 at the bottom and stood still, so it drifts left as it falls. Below
    // y 380 and left of x 380 nothing but the ship is drawn once the ramming gear is gone.
    Box before = drawn_box(run_->shot(kBefore), 0, 380, 330, 448);
    Box early = drawn_box(run_->shot(kFallEarly), 0, 380, 380, 448);
    Box late = drawn_box(run_->shot(kFallLate), 0, 380, 380, 448);
    ASSERT_FALSE(before.empty() || early.empty() || late.empty());
    EXPECT_EQ(before.x0, 296);
    EXPECT_LT(early.x0, before.x0);
    EXPECT_LT(late.x0, early.x0 - 40);      // 8 pixels and more a frame
    EXPECT_GT(late.y0, early.y0 + 10);      // and faster down every frame
    // The gears neither move nor turn during the fall: their region is the same picture.
    EXPECT_TRUE(same_region(run_->shot(kFallEarly), run_->shot(kFallLate), 380, 50, 640, 448,
                            run_->dir + "/field"));
}

TEST_F(Rammed, TheTimeLineIsRewrittenOnlyAtACountdownStep)
{
    // Before the first step since power-on the line reads "Time Left: " alone; the first job
    // stepped once, to 59, before it was solved, and the second job shows that 59 until its
    // own first step.
    Image first = run_->shot(kRepair), stepped = run_->shot(kFirstStep);
    EXPECT_EQ(bright(first, 140, 412, 200, 438), 0);
    EXPECT_GT(bright(stepped, 140, 412, 200, 438), 0);
    EXPECT_TRUE(same_region(stepped, run_->shot(kSecondRepair), 15, 412, 200, 438,
                            run_->dir + "/time-line"));
}

TEST_F(Rammed, TheExplanationTextStandsAtTheTopLeft)
{
    Image im = run_->shot(kExplanation);
    // Its lines start at x 15, y 15 and its last line, the mute hint, ends above y 300.
    EXPECT_GT(bright(im, 15, 15, 30, 30), 0);
    EXPECT_GT(bright(im, 15, 15, 600, 300), 1500);
    EXPECT_EQ(bright(im, 0, 0, 640, 15), 0);
    EXPECT_EQ(bright(im, 0, 0, 15, 448), 0);
    EXPECT_EQ(bright(im, 0, 300, 640, 448), 0);
    // The long lines reach past the screen's middle; the short "Press start" line does not.
    EXPECT_GT(bright(im, 400, 80, 600, 125), 50);
    EXPECT_EQ(bright(im, 250, 150, 640, 175), 0);
    EXPECT_GT(bright(im, 15, 150, 250, 175), 50);
}

}  // namespace
