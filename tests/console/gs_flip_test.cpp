// SPDX-License-Identifier: MIT
// The graphics kit's buffer flip on a running console: what each vertical sync shows, double
// buffering, and the region's screen size.
#include <gtest/gtest.h>

#include <vector>

#include "console/control/gs.h"
#include "console/gs.h"
#include "support/test_support.h"

namespace {

GSGLOBAL *bring_up()
{
    GSGLOBAL *g = gsKit_init_global_custom(0x100000, 0x40000);
    g->DoubleBuffering = GS_SETTING_ON;
    g->ZBuffering = GS_SETTING_ON;
    g->PrimAlphaEnable = GS_SETTING_ON;
    gsKit_init_screen(g);
    gsKit_mode_switch(g, GS_PERSISTENT);
    gsKit_set_primalpha(g, 42, 0);
    return g;
}

void present(GSGLOBAL *g)
{
    gsKit_queue_exec(g);
    gsKit_queue_reset(g->Per_Queue);
    gsKit_sync_flip(g);
}

u32 rgb(u32 pixel) { return pixel & 0xffffff; }

// The frame drawn is shown from the next vertical sync on; drawing then goes to the other
// buffer, which still holds the frame before.
TEST(GsFlip, DoubleBufferingShowsEachFrameAndKeepsTheOther)
{
    testsupport::TestHost host;
    host.keep_pictures = true;
    std::vector<const u32 *> draw, shown;
    int result = testsupport::run_on_console(host, [&] {
        GSGLOBAL *g = bring_up();
        draw.push_back(con::gs_draw_buffer(g));
        gsKit_clear(g, GS_SETREG_RGBAQ(255, 0, 0, 0, 0));   // frame 1: all red
        present(g);
        shown.push_back(con::gs_shown_buffer(g));
        draw.push_back(con::gs_draw_buffer(g));
        gsKit_prim_sprite(g, 10, 10, 20, 20, 1, GS_SETREG_RGBAQ(0, 0, 255, 0, 0));   // frame 2
        present(g);
        shown.push_back(con::gs_shown_buffer(g));
        draw.push_back(con::gs_draw_buffer(g));
        present(g);   // frame 3: nothing drawn, the first buffer shows again as it was
        con::gs_shutdown(g);
        return 7;
    });
    ASSERT_EQ(result, 7);
    ASSERT_GE(host.pictures.size(), 3u);
    const int w = 640;
    EXPECT_EQ(rgb(host.pictures[0][0]), 0x0000ffu);
    EXPECT_EQ(rgb(host.pictures[0][15 * w + 15]), 0x0000ffu);
    // Frame 2 went to the other buffer: still black from start-up, with the blue square.
    EXPECT_EQ(rgb(host.pictures[1][0]), 0u);
    EXPECT_EQ(rgb(host.pictures[1][15 * w + 15]), 0xff0000u);
    EXPECT_EQ(rgb(host.pictures[2][0]), 0x0000ffu);
    EXPECT_EQ(rgb(host.pictures[2][15 * w + 15]), 0x0000ffu);
    EXPECT_EQ(shown[0], draw[0]);
    EXPECT_EQ(shown[1], draw[1]);
    EXPECT_NE(draw[0], draw[1]);
    EXPECT_EQ(draw[2], draw[0]);
}

// Before the picture has been flipped, the vertical sync still shows the buffer on screen,
// not the one being drawn.
TEST(GsFlip, NothingShowsBeforeTheFlip)
{
    testsupport::TestHost host;
    host.keep_pictures = true;
    testsupport::run_on_console(host, [&] {
        GSGLOBAL *g = bring_up();
        gsKit_clear(g, GS_SETREG_RGBAQ(0, 255, 0, 0, 0));
        gsKit_queue_exec(g);
        con::wait_vsync();   // a sync without a flip
        present(g);
        con::gs_shutdown(g);
        return 0;
    });
    ASSERT_GE(host.pictures.size(), 2u);
    EXPECT_EQ(rgb(host.pictures[0][100]), 0u);
    EXPECT_EQ(rgb(host.pictures[1][100]), 0x00ff00u);
}

TEST(GsFlip, ScreenSizeFollowsTheRegion)
{
    struct Case {
        con::Region region;
        int height;
    } cases[] = {{con::Region::ntsc, 448}, {con::Region::pal, 512}};
    for (const Case &c : cases) {
        testsupport::TestHost host;
        int width = 0, height = 0;
        testsupport::run_on_console(
            host,
            [&] {
                GSGLOBAL *g = bring_up();
                width = g->Width, height = g->Height;
                gsKit_clear(g, GS_SETREG_RGBAQ(1, 2, 3, 0, 0));
                present(g);
                con::gs_shutdown(g);
                return 0;
            },
            c.region);
        EXPECT_EQ(width, 640);
        EXPECT_EQ(height, c.height);
        ASSERT_EQ(host.last_picture.size(), size_t(640) * c.height);
        EXPECT_EQ(rgb(host.last_picture.back()), 0x030201u);
    }
}

}  // namespace
