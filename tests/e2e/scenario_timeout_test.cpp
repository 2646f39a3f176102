// SPDX-License-Identifier: MIT
// A repair left alone: the countdown runs out, the game-over screen follows, Start flies an empty field.
#include "e2e/scenario_support.h"

using namespace scenario;

namespace {

// Frames of tests/e2e/scripts/timeout.txt at the fixed clock: the repair of three resistors
// (60 steps of 64 frames, the first one early) starts at 301 after the explanation screen.
constexpr int kRepair = 301, kLastRepair = 4101, kGameOver = 4102, kFlight = 4201;

TEST(TimeoutRun, TheCountdownEndsTheRepairWithGameOver)
{
    Played run = play(script_path("timeout.txt"), 4210,
                      {kRepair, kLastRepair - 64, kLastRepair, kGameOver, kFlight - 1, kFlight},
                      "scenario-timeout");
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    EXPECT_EQ(events(run.lines).size(), 4u) << "one ram and its job of three resistors";

    const std::vector<std::pair<int, Scene>> scenes = {
        {kRepair, Scene::repair}, {kLastRepair, Scene::repair}, {kGameOver, Scene::game_over},
        {kFlight - 1, Scene::game_over}, {kFlight, Scene::flight},
    };
    for (auto [frame, scene] : scenes)
        EXPECT_STREQ(name_of(scene_of(run.shot(frame))), name_of(scene)) << "frame " << frame;

    // The time line changes between the last two steps ("Time Left: 2", then "1").
    auto time_line = [&](int frame) {
        Image im = run.shot(frame);
        std::vector<uint32_t> px;
        for (int y = 410; y < 438; y++)
            for (int x = 22; x < 200; x++)
                px.push_back(im.at(x, y));
        return px;
    };
    EXPECT_NE(time_line(kLastRepair - 64), time_line(kLastRepair));

    // A game lost in the repair scene resumes with no gears: the ship, at the cursor's place
    // (150, 150), is the only thing drawn below the score.
    Box drawn = drawn_box(run.shot(kFlight), 0, 50, 640, 448);
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.x0, 150);
    EXPECT_LT(drawn.x1, 150 + 64);
    EXPECT_LT(drawn.y1, 150 + 48);
}

}  // namespace
