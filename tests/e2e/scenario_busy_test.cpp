// SPDX-License-Identifier: MIT
// A busy flight frame: gears at different pictures, bullets, the score, and a bullet hidden under the ship.
#include "e2e/scenario_support.h"

#include <set>

using namespace scenario;
using testsupport::count_colour;

namespace {

// Frames of tests/e2e/scripts/busy.txt at the fixed clock. The ship stands at (96, 104), its
// picture 64 x 48; the fifth bullet, fired at 354, is at x 150 in frame 363 (y 128 to 135):
// its left 10 columns lie inside the ship's rectangle, where the picture is partly transparent.
// In 363 the four whole gears happen to show one picture (frame count 104 over holds of 1 and 3
// frames both give picture 34); in 366 they differ.
constexpr int kBusy = 363, kFifthShot = 354, kTurning = 366, kHit = 368;
constexpr int kShipX0 = 96, kShipY0 = 104, kShipX1 = 160, kShipY1 = 152;
constexpr int kBulletY0 = 128, kBulletY1 = 135;

// The pixels of each whole, separate gear, so that two gears showing the same picture compare equal.
std::set<std::vector<uint32_t>> gear_pictures(const Image &im)
{
    std::set<std::vector<uint32_t>> out;
    for (const Box &b : shapes(im, 0, 50, 640, 448)) {
        int w = b.x1 - b.x0 + 1, h = b.y1 - b.y0 + 1;
        if (w < 40 || h < 40 || w > 48 || h > 48 || b.x0 == 0 || b.x1 == 639 || b.y1 == 447)
            continue;
        std::vector<uint32_t> px;
        for (int y = b.y0; y <= b.y1; y++)
            for (int x = b.x0; x <= b.x1; x++)
                px.push_back(im.at(x, y) & 0xFFFFFF);
        out.insert(px);
    }
    return out;
}

TEST(BusyFlight, GearsBulletsScoreAndTheShipHidesABulletByItsWholeRectangle)
{
    std::string script = script_path("busy.txt");
    Played run = play(script, kHit + 1, {kBusy, kTurning, kHit - 1, kHit}, "scenario-busy");
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    EXPECT_TRUE(events(run.lines).empty()) << "the ship is not rammed";

    // The same run without the fifth shot: everything it draws is then missing from the picture.
    std::string without;
    for (const std::string &line : testsupport::split_lines(testsupport::read_file(script)))
        if (line.empty() || line[0] == '#' || std::stoi(line) < kFifthShot)
            without += line + "\n";
    std::string fewer = testsupport::temp_dir("scenario-busy-fewer") + "/busy-4.txt";
    testsupport::write_file(fewer, without);
    Played four = play(fewer, kBusy, {kBusy}, "scenario-busy-4");
    ASSERT_EQ(four.result.status, 0) << four.result.err;

    Image busy = run.shot(kBusy), other = four.shot(kBusy);
    EXPECT_STREQ(name_of(scene_of(busy)), "flight");
    EXPECT_GE(gear_pictures(run.shot(kTurning)).size(), 2u) << "several gears, at different pictures";
    EXPECT_GE(count_colour(busy, 190, 5, 450, 45, kTitle), 100) << "the score";
    // Four bullets in the open and the fifth one's 5 columns right of the ship's rectangle.
    EXPECT_EQ(count_colour(busy, kShipX1, kBulletY0, 640, kBulletY1, kWhite), 4 * 15 * 7 + 5 * 7);
    EXPECT_EQ(count_colour(other, kShipX1, kBulletY0, kShipX1 + 5, kBulletY1, kWhite), 0);

    // Depth: the ship is drawn nearer than bullets, and its transparent texels write depth too,
    // so inside its rectangle the picture is the same with or without the bullet, also where
    // the background shows through the ship.
    EXPECT_GT(count_colour(other, 150, kBulletY0, kShipX1, kBulletY1, kBackground), 0);
    EXPECT_TRUE(testsupport::same_region(busy, other, kShipX0, kShipY0, kShipX1, kShipY1,
                                         run.dir + "/ship-rectangle"));

    // The first bullet hits the top gear: the score text changes in that frame's successor.
    EXPECT_NE(count_colour(run.shot(kHit - 1), 190, 5, 450, 45, kTitle),
              count_colour(run.shot(kHit), 190, 5, 450, 45, kTitle));
}

}  // namespace
