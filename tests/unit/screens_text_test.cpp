// SPDX-License-Identifier: MIT
// The text screens as pictures (text where it belongs, background elsewhere) and their handlers.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "console/audsrv.h"
#include "console/control/audsrv.h"
#include "console/control/gs.h"
#include "console/gs.h"
#include "console/machine.h"
#include "game/context.h"
#include "support/test_support.h"

namespace {

// Draws the text screens on a test console and checks the resulting pixels by region, then checks
// what the button handlers change. For the explanation and game-over screens, shoot() returns a
// copy of the presented picture and expectRegions() looks for white strokes where text belongs and
// plain background elsewhere. The loading screen is read straight from both frame buffers, because
// it must be right without a present. The handler cases work on global scene and flag variables,
// which are set anew before each call.
constexpr uint32_t BACKGROUND = 0x101010;   // colBackground
constexpr uint32_t BLACK = 0x000000;

// A named area in pixels. The right and bottom edges are exclusive, so x0 = 15, x1 = 300 covers
// columns 15 to 299; the name appears in failure messages.
struct Rect {
    const char *what;
    int x0, y0, x1, y1;
};

testsupport::Image toImage(const u32 *rgba, int width, int height)
{
    testsupport::Image img;
    img.width = width;
    img.height = height;
    // Copies the pixels, so the image stays valid after the buffer it came from is gone. Widening
    // to size_t comes before the multiplication.
    img.rgba.assign(rgba, rgba + size_t(width) * height);
    return img;
}

int area(const Rect &r)
{
    return (r.x1 - r.x0) * (r.y1 - r.y0);
}

// Whether the rectangle holds a near-white pixel: a stroke of the white text.
bool hasWhiteInk(const testsupport::Image &img, const Rect &r)
{
    for (int y = r.y0; y < r.y1; y++)
        for (int x = r.x0; x < r.x1; x++) {
            uint32_t p = img.at(x, y);
            // All three colour bytes must exceed 200, so their order does not matter. The top byte
            // is ignored, and the background's 0x10 is far below the limit.
            if ((p & 0xFF) > 200 && ((p >> 8) & 0xFF) > 200 && ((p >> 16) & 0xFF) > 200)
                return true;
        }
    return false;
}

// Brings the display up as the game does, lets draw(gsGlobal, font, palette) draw one frame,
// presents it and returns the picture shown.
testsupport::Image shoot(const std::function<void(GSGLOBAL *, GSFONTM *, Palette &)> &draw)
{
    testsupport::TestHost host;
    host.stop_after = 100;
    testsupport::Image img;
    int result = testsupport::run_on_console(host, [&] {
        GSFONTM *font = nullptr;
        Palette palette;
        GSGLOBAL *gs = initDisplay(&font, palette);
        draw(gs, font, palette);
        // Presenting has to come before the copy, which reads the last picture the host received.
        presentFrame(gs);
        img = toImage(host.last_picture.data(), gs->Width, gs->Height);
        con::gs_shutdown(gs);
        // The kit has no call that releases a font handle (the game holds it for the run).
        delete font;
        return 0;
    });
    // A fatal ASSERT needs a function returning void, so a failed run is only recorded here and
    // the image is still returned.
    EXPECT_EQ(result, 0);
    return img;
}

void expectRegions(const testsupport::Image &img, uint32_t background,
                   const std::vector<Rect> &text, const std::vector<Rect> &empty,
                   const std::string &stem)
{
    bool ok = true;
    for (const Rect &r : text) {
        SCOPED_TRACE(r.what);
        // Fewer background pixels than the area means something was drawn; the ink check then
        // makes sure it includes white strokes and not just another colour.
        EXPECT_LT(testsupport::count_colour(img, r.x0, r.y0, r.x1, r.y1, background), area(r));
        EXPECT_TRUE(hasWhiteInk(img, r));
        // HasFailure() covers the whole test so far, so a failure from before this call also makes
        // the picture be saved.
        ok = ok && !::testing::Test::HasFailure();
    }
    for (const Rect &r : empty) {
        SCOPED_TRACE(r.what);
        // Here every pixel must equal the background, so a single stray one fails the region.
        EXPECT_EQ(testsupport::count_colour(img, r.x0, r.y0, r.x1, r.y1, background), area(r));
        ok = ok && !::testing::Test::HasFailure();
    }
    if (!ok)
        testsupport::write_png(testsupport::temp_dir(stem) + "/actual.png", img);
}

// Explanation text at (15, 15), scale 0.6: lines 15.6 pixels apart, 10.92 pixels per character.
TEST(TextScreens, ExplanationPutsEachBlockOfTextOnItsLines)
{
    testsupport::Image img = shoot([](GSGLOBAL *gs, GSFONTM *font, Palette &palette) {
        renderExplanation(gs, font, palette);
    });
    // The regions below are fixed coordinates for this size, so the test stops here if the picture
    // has another one.
    ASSERT_EQ(img.width, 640);
    ASSERT_EQ(img.height, 448);
    // Line n starts at 15 + 15.6 x (n - 1): the tenth at 155.4 and the eighteenth, after seven
    // empty ones, at 280.2. The empty regions stay a pixel or two clear of neighbouring text.
    expectRegions(
        img, BACKGROUND,
        {
            {"first line", 15, 15, 300, 31},
            {"tenth line, 'Press start to begin'", 15, 156, 230, 171},
            {"last line after the seven empty ones", 15, 281, 450, 296},
        },
        {
            {"left margin", 0, 0, 15, 448},
            {"top margin", 0, 0, 640, 15},
            {"the empty line between the paragraphs", 0, 64, 640, 77},
            {"seven empty lines", 0, 173, 640, 279},
            {"right of the longest line", 580, 0, 640, 448},
            {"below the last line", 0, 298, 640, 448},
        },
        "explanation");
}

// Game-over text at (130, 15), scale 0.8: lines 20.8 apart, 14.56 pixels per character, the
// title pushed right by seven spaces.
TEST(TextScreens, GameOverShowsIndentedTitleAndTwoLinesOfChoices)
{
    testsupport::Image img = shoot([](GSGLOBAL *gs, GSFONTM *font, Palette &palette) {
        Player player{10.0f, 20.0f, 32, 32, -5};
        renderGameOver(gs, font, palette, player);
        // Checked inside the callback, since player is local to it. Drawing this screen also has
        // the effect of setting the score to 0.
        EXPECT_EQ(player.score, 0);
    });
    // Seven spaces put the title at 130 + 7 x 14.56 = 231.92, hence the left edge of 232. The
    // choices are the third and fourth lines, starting at 56.6 and 77.4.
    expectRegions(
        img, BACKGROUND,
        {
            {"GAME OVER!", 232, 15, 380, 36},
            {"Press start to try again", 130, 57, 480, 78},
            {"or Triangle to Quit", 130, 78, 410, 99},
        },
        {
            {"the seven leading spaces", 0, 15, 228, 36},
            {"left of the text", 0, 0, 130, 448},
            {"the empty second line", 0, 37, 640, 56},
            {"right of the longest line", 500, 0, 640, 448},
            {"below the text", 0, 101, 640, 448},
        },
        "gameover");
}

// Both buffers must hold the loading picture, since nothing is presented until the loop.
TEST(TextScreens, LoadingScreenFillsBothFrameBuffers)
{
    // Sets up its own console run because shoot() presents a frame, while this test needs the
    // buffers as the loading screen leaves them.
    testsupport::TestHost host;
    host.stop_after = 100;
    testsupport::Image shown, drawn;
    ASSERT_EQ(testsupport::run_on_console(host, [&] {
        GSFONTM *font = nullptr;
        Palette palette;
        GSGLOBAL *gs = initDisplay(&font, palette);
        showLoadingScreen(gs, font, palette);
        // Both copies are taken before the shutdown and compared after the run.
        shown = toImage(con::gs_shown_buffer(gs), gs->Width, gs->Height);
        drawn = toImage(con::gs_draw_buffer(gs), gs->Width, gs->Height);
        con::gs_shutdown(gs);
        // The kit has no call that releases a font handle (the game holds it for the run).
        delete font;
        return 0;
    }), 0);
    for (const testsupport::Image *img : {&shown, &drawn}) {
        SCOPED_TRACE(img == &shown ? "shown buffer" : "other buffer");
        // "Loading..." at (200, 212), scale 1: ten characters 18.2 apart, 26 high.
        EXPECT_LT(testsupport::count_colour(*img, 200, 212, 385, 238, BLACK), 185 * 26);
        // Four strips around the text must be entirely black. They keep at least two pixels away
        // from the box at 200 to 385 by 212 to 238.
        EXPECT_EQ(testsupport::count_colour(*img, 0, 0, 640, 210, BLACK), 640 * 210);
        EXPECT_EQ(testsupport::count_colour(*img, 0, 240, 640, 448, BLACK), 640 * 208);
        EXPECT_EQ(testsupport::count_colour(*img, 0, 0, 198, 448, BLACK), 198 * 448);
        EXPECT_EQ(testsupport::count_colour(*img, 400, 0, 640, 448, BLACK), 240 * 448);
    }
}

struct HandlerCase {
    const char *what;
    int scene;
    u32 pressed;
    int scene_after;
    int dismissed, quit;
    bool muted;
};

TEST(TextScreens, HandlersLeaveOnTheirButtonsOnly)
{
    // The mask 0xffff & ~BTN_START presses all sixteen bits but Start at once. With both buttons
    // down on the game-over screen, the scene changes and the quit flag is set as well, so neither
    // button hides the other.
    const HandlerCase cases[] = {
        {"explanation: Start begins the repair", SCENE_EXPLANATION, BTN_START, SCENE_REPAIR, 1, 0, false},
        {"explanation: other buttons do nothing", SCENE_EXPLANATION, 0xffff & ~BTN_START,
         SCENE_EXPLANATION, 0, 0, false},
        {"game over: Start plays again", SCENE_GAME_OVER, BTN_START, SCENE_FLIGHT, 0, 0, false},
        {"game over: Triangle quits and silences", SCENE_GAME_OVER, BTN_TRIANGLE, SCENE_GAME_OVER,
         0, 1, true},
        {"game over: both in one frame do both", SCENE_GAME_OVER, BTN_START | BTN_TRIANGLE,
         SCENE_FLIGHT, 0, 1, true},
        {"game over: Cross does nothing", SCENE_GAME_OVER, BTN_CROSS, SCENE_GAME_OVER, 0, 0, false},
    };
    for (const HandlerCase &c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TestHost host;
        host.stop_after = 100;
        // Neither 0 nor 75, so a volume that was never read back cannot pass for either expected
        // result.
        int volume = -1;
        ASSERT_EQ(testsupport::run_on_console(host, [&] {
            // These globals keep their values between cases: the first one leaves
            // dismiss_explanation at 1, which would spoil the next without this reset.
            scn = c.scene;
            dismiss_explanation = 0;
            break_from_main = 0;
            // A non-zero level makes silencing visible: cases that must not mute have to read back
            // 75.
            audsrv_set_volume(75);
            if (c.scene == SCENE_EXPLANATION)
                handleExplanationPad(c.pressed);
            else
                handleGameOverPad(c.pressed);
            volume = con::audsrv_stats().volume;
            return 0;
        }), 0);
        EXPECT_EQ(scn, c.scene_after);
        EXPECT_EQ(dismiss_explanation, c.dismissed);
        EXPECT_EQ(break_from_main, c.quit);
        EXPECT_EQ(volume, c.muted ? 0 : 75);
    }
}

}  // namespace
