// SPDX-License-Identifier: MIT
// The players' example replay: flight, a ram, the explanation, the repair solved band by band, flight again.
#include "e2e/scenario_support.h"

using namespace scenario;
using testsupport::count_colour;

namespace {

// Frames of examples/full-cycle.txt at the clock its comment names.
constexpr int kRam = 250, kExplanation = 263, kRepair = 301, kFirstDone = 323, kAllDone = 380,
              kFlightAgain = 382;

// Stripe pixels of one resistor row of the job: three stripes of 4 x 15 pixels each, drawn at
// y + 5 to y + 20 of resistor i, which stands at y 130 + 70 i.
int stripe_pixels(const Image &im, int resistor, uint32_t colour)
{
    int y = 130 + 70 * resistor;
    return count_colour(im, 10, y + 5, 320, y + 20, colour);
}

TEST(FullCycle, TheExampleReplayCrashesRepairsAndFliesAgain)
{
    std::string script = std::string(VOLTWING_SOURCE) + "/examples/full-cycle.txt";
    ASSERT_NE(testsupport::read_file(script).find("--clock " + std::string(kClock)),
              std::string::npos)
        << "the example must name the clock it replays with";
    Played run = play(script, 400,
                      {kRam - 1, kExplanation, kRepair, kFirstDone, kAllDone, kFlightAgain - 1,
                       kFlightAgain, kFlightAgain + 1},
                      "scenario-full-cycle");
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    // Three resistors: the job the script solves (1 KOhm, 1.5 KOhm, 10 KOhm at this clock).
    const std::vector<std::string> expected = {"RIP Player", "Generating resistor 0",
                                               "Generating resistor 1", "Generating resistor 2"};
    EXPECT_EQ(events(run.lines), expected);

    const std::vector<std::pair<int, Scene>> scenes = {
        {kRam - 1, Scene::flight}, {kExplanation, Scene::explanation}, {kRepair, Scene::repair},
        {kAllDone, Scene::repair}, {kFlightAgain - 1, Scene::repair},
        {kFlightAgain, Scene::flight},
    };
    for (auto [frame, scene] : scenes)
        EXPECT_STREQ(name_of(scene_of(run.shot(frame))), name_of(scene)) << "frame " << frame;

    // A new job starts at black, black, black on every resistor.
    Image fresh = run.shot(kRepair);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(stripe_pixels(fresh, i, kBlack), 180) << "resistor " << i;

    // The first resistor edited and deselected: brown, black, red; the others untouched.
    Image first = run.shot(kFirstDone);
    EXPECT_EQ(stripe_pixels(first, 0, kBrown), 60);
    EXPECT_EQ(stripe_pixels(first, 0, kBlack), 60);
    EXPECT_EQ(stripe_pixels(first, 0, kRed), 60);
    EXPECT_EQ(stripe_pixels(first, 1, kBlack), 180);

    // All three set: 1.5 KOhm is brown, green, red and 10 KOhm brown, black, orange.
    Image done = run.shot(kAllDone);
    const struct { int resistor; uint32_t colour; int pixels; } rows[] = {
        {0, kBrown, 60}, {0, kBlack, 60}, {0, kRed, 60},
        {1, kBrown, 60}, {1, kGreen, 60}, {1, kRed, 60}, {1, kBlack, 0},
        {2, kBrown, 60}, {2, kBlack, 60}, {2, kOrange, 60},
    };
    for (const auto &r : rows)
        EXPECT_EQ(stripe_pixels(done, r.resistor, r.colour), r.pixels)
            << "resistor " << r.resistor << " colour " << std::hex << r.colour;

    // Start passed the check: the ship flies from where the cursor was left, (150, 270), and
    // the field is empty (the crash cleared the gears; new ones start beyond the right edge).
    Box ship = drawn_box(run.shot(kFlightAgain + 1), 0, 50, 640, 448);
    ASSERT_FALSE(ship.empty());
    EXPECT_EQ(ship.x0, 150);
    EXPECT_GE(ship.y0, 270);
    EXPECT_LT(ship.x1, 150 + 64);
    EXPECT_LT(ship.y1, 270 + 48);
}

}  // namespace
