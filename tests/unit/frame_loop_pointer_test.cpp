// SPDX-License-Identifier: MIT
// The frame loop's pointer clamp, seen in the pictures of the real game played in-process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/startup.h"
#include "support/test_support.h"
#include "unit/game_fixture.h"

namespace {

constexpr uint32_t kBackground = 0x101010;   // colBackground as 0xBBGGRR
constexpr int W = 640, H = 448;               // NTSC
constexpr int kCursor = 32;                   // the player's box is the cursor image's size

// Columns [x0, x1) of rows [y0, y1) holding anything but the flight background.
struct Span { int first = -1, last = -1; };
Span drawnColumns(const std::vector<uint32_t> &pic, int x0, int y0, int x1, int y1)
{
    Span s;
    for (int x = x0; x < x1; x++)
        for (int y = y0; y < y1; y++)
            if ((pic[size_t(y) * W + x] & 0xffffff) != kBackground) {
                if (s.first < 0)
                    s.first = x;
                s.last = x;
                break;
            }
    return s;
}

// Rows [y0, y1) of columns [x0, x1) holding anything but the flight background.
Span drawnRows(const std::vector<uint32_t> &pic, int x0, int y0, int x1, int y1)
{
    Span s;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
            if ((pic[size_t(y) * W + x] & 0xffffff) != kBackground) {
                if (s.first < 0)
                    s.first = y;
                s.last = y;
                break;
            }
    return s;
}

// The right bound is the screen width itself, so the ship can be pushed wholly off the
// screen; the bottom bound is the screen height less the player's (cursor's) height, so the
// taller ship picture is cut off there. A clamp at "width - box" or at the ship's own height
// would look the same in play and differ only here.
TEST(FrameLoop, PointerStopsAtTheScreenWidthAndAtHeightLessTheCursor)
{
    using Pad = con::HostLink::Pad;
    Pad right, left, farLeft, down, none;
    right.buttons = PAD_RIGHT;
    right.lx = 255;   // with the button: 16 pixels a frame
    left.buttons = PAD_LEFT;
    farLeft.buttons = PAD_LEFT;
    farLeft.lx = 0;
    down.buttons = PAD_DOWN;
    down.ly = 255;

    // Frame numbers are vsyncs since power-on; start-up takes a few, then one per pass. The
    // ship stays on the top row while it goes right and back (the gears keep below it at this
    // clock) and goes down at the left edge, which no gear reaches this early.
    constexpr int kPushedRight = 60;    // x reached 640 long before
    constexpr int kLeftFrames = 4;      // back to 608
    constexpr int kBackLeft = kPushedRight + kLeftFrames + 3;
    constexpr int kAtLeftEdge = kBackLeft + 45;
    constexpr int kPushedDown = kAtLeftEdge + 35;

    testsupport::TestHost host;
    host.keep_pictures = true;
    host.stop_after = kPushedDown + 2;
    host.pads = {{0, right},
                 {kPushedRight + 1, left},
                 {kPushedRight + 1 + kLeftFrames, none},
                 {kBackLeft + 1, farLeft},
                 {kAtLeftEdge, down},
                 {kPushedDown, none}};

    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(VOLTWING_DATA), 0) << VOLTWING_DATA;
    int rc = 0;
    gamefix::capture_stdout([&] {
        rc = testsupport::run_on_console(host, [] { return console_game_main(); });
    });
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_EQ(rc, -1) << "the game runs until the host powers off";
    ASSERT_GE(host.pictures.size(), size_t(kPushedDown));
    auto shown = [&](int frame) -> const std::vector<uint32_t> & {
        return host.pictures[size_t(frame) - 1];
    };
    const int kBack = W - kLeftFrames * 8;

    // Top band right of the score text: x = 640 draws the ship wholly off the screen.
    Span offScreen = drawnColumns(shown(kPushedRight), 400, 0, W, 48);
    EXPECT_EQ(offScreen.first, -1) << "the ship is still on screen at column " << offScreen.first;

    // Four frames of Left bring it back by 32: its picture starts at 608, not left of it.
    Span back = drawnColumns(shown(kBackLeft), 400, 0, W, 48);
    EXPECT_GE(back.first, kBack);
    EXPECT_EQ(back.last, W - 1);

    // Pushed down at the left edge, its top is 448 - 32 = 416 and the rest of its picture is
    // cut off: the rows 416 .. 447 of its first 32 columns show what the first 32 rows of
    // those columns showed at (608, 0).
    const std::vector<uint32_t> &top = shown(kBackLeft), &low = shown(kPushedDown);
    int differ = 0;
    for (int y = H - kCursor; y < H; y++)
        for (int x = 0; x < kCursor; x++)
            differ += (low[size_t(y) * W + x] & 0xffffff) !=
                      (top[size_t(y - (H - kCursor)) * W + kBack + x] & 0xffffff);
    EXPECT_EQ(differ, 0) << "the ship does not stand at (0, " << H - kCursor << ")";
    Span above = drawnRows(low, 0, 50, kCursor, H - kCursor);
    EXPECT_EQ(above.first, -1) << "something is drawn above it at row " << above.first;
}

}  // namespace
