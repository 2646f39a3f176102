// SPDX-License-Identifier: MIT
// The first pictures of a run: the loading screen, then flight, with the ship steered by a script.
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

using namespace testsupport;

namespace {

constexpr uint32_t kBackground = 0x101010;   // the scenes' clear colour
constexpr uint32_t kBlack = 0x000000;        // the loading screen's
constexpr uint32_t kTitle = 0x8B1A55;        // "Loading..." and the score (85, 26, 139)

int not_colour(const Image &img, int x0, int y0, int x1, int y1, uint32_t rgb)
{
    return (x1 - x0) * (y1 - y0) - count_colour(img, x0, y0, x1, y1, rgb);
}

}  // namespace

TEST(FirstFrames, LoadingScreenThenFlightWithTheShipWhereTheScriptSteersIt)
{
    std::string dir = temp_dir("first-frames");
    // Hold right and down on the d-pad for eight controller reads, 8 pixels a read on each axis.
    write_file(dir + "/steer.txt", "3 right down\n11\n");
    RunResult r = run_voltwing({"--headless", "--clock", "1700000000", "--frames", "20",
                                "--input", dir + "/steer.txt", "--shots", "1,4,12",
                                "--shot-dir", dir});
    ASSERT_EQ(r.status, 0) << r.err;

    Image loading, first, steered;
    ASSERT_TRUE(read_png(dir + "/000001.png", loading));
    ASSERT_TRUE(read_png(dir + "/000004.png", first));
    ASSERT_TRUE(read_png(dir + "/000012.png", steered));

    // "Loading..." starts 120 pixels left of the centre, 12 above it, on black.
    EXPECT_GT(count_colour(loading, 200, 212, 400, 238, kTitle), 40);
    EXPECT_EQ(not_colour(loading, 0, 0, 640, 200, kBlack), 0);
    EXPECT_EQ(not_colour(loading, 0, 250, 640, 448, kBlack), 0);

    // Flight: the score in the title colour at (200, 12), the ship in the top-left corner.
    EXPECT_GT(count_colour(first, 200, 12, 360, 38, kTitle), 40);
    EXPECT_GT(not_colour(first, 0, 0, 64, 48, kBackground), 200) << "the ship at (0, 0)";

    // Eight reads of right and down took the ship to (64, 64): its corner is clear again.
    EXPECT_EQ(not_colour(steered, 0, 0, 60, 60, kBackground), 0);
    EXPECT_GT(not_colour(steered, 64, 64, 128, 112, kBackground), 200) << "the ship at (64, 64)";
    EXPECT_EQ(not_colour(steered, 128, 64, 200, 112, kBackground), 0) << "and no further";
}
