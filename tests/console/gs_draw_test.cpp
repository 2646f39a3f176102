// SPDX-License-Identifier: MIT
// The graphics kit's drawing rules: rectangle edges, 16-bit depth, the blend unit, texel
// modulation, the draw queues and the ROM font's text metrics.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "console/control/gs.h"
#include "console/gs.h"
#include "console/gs/kit.h"
#include "support/reference_raster.h"
#include "support/test_support.h"

namespace {

u64 rgba(int r, int g, int b, int a) { return GS_SETREG_RGBAQ(r, g, b, a, 0); }
u32 word(int r, int g, int b, int a) { return u32(rgba(r, g, b, a)); }

// A screen brought up the way the game does it, outside any running console.
struct Screen {
    GSGLOBAL *g;
    explicit Screen(int os_pool = 0x100000, int per_pool = 0x40000)
    {
        g = gsKit_init_global_custom(os_pool, per_pool);
        g->DoubleBuffering = GS_SETTING_ON;
        g->ZBuffering = GS_SETTING_ON;
        g->PSMZ = GS_PSMZ_16S;
        g->PrimAlpha = 0x12;
        g->PSM = GS_PSM_CT32;
        g->PrimAlphaEnable = GS_SETTING_ON;
        gsKit_init_screen(g);
        gsKit_mode_switch(g, GS_PERSISTENT);
    }
    ~Screen() { con::gs_shutdown(g); }
    // Runs the queues; every picture the kit draws here is also the reference rasterizer's.
    void present()
    {
        EXPECT_TRUE(reference::exec_matches_reference(g));
        gsKit_queue_reset(g->Per_Queue);
    }
    // Opaque drawing state with the screen cleared to one colour at depth 0.
    void opaque_clear(u64 colour)
    {
        gsKit_set_primalpha(g, 42, 0);
        gsKit_clear(g, colour);
    }
    u32 px(int x, int y) const { return con::gs_draw_buffer(g)[y * g->Width + x]; }
    u16 z(int x, int y) const { return con::gs_depth_buffer(g)[y * g->Width + x]; }
    testsupport::Image picture() const
    {
        testsupport::Image im;
        im.width = g->Width;
        im.height = g->Height;
        const u32 *p = con::gs_draw_buffer(g);
        im.rgba.assign(p, p + size_t(g->Width) * g->Height);
        return im;
    }
};

// A texture from raw 0xAABBGGRR texels (alpha as the chip has it), placed in video memory.
GSTEXTURE make_texture(Screen &s, int w, int h, const std::vector<u32> &texels)
{
    GSTEXTURE t{};
    u32 addr = 0;
    EXPECT_TRUE(gs::vram_alloc(s.g, gsKit_texture_size(w, h, GS_PSM_CT32), addr));
    gs::Kit *k = gs::kit(s.g);
    std::memcpy(k->vram.data() + addr, texels.data(), texels.size() * 4);
    t.Width = u32(w), t.Height = u32(h), t.PSM = GS_PSM_CT32, t.Vram = addr;
    t.Mem = k->vram.data() + addr;
    t.Reserved[0] = u32(w), t.Reserved[1] = u32(h);
    return t;
}

std::string artefact(const char *name)
{
    return testsupport::temp_dir("gs_draw") + "/" + name;
}

TEST(GsScreen, ComesUpInTheRegionSizeCleared)
{
    Screen s;
    EXPECT_EQ(s.g->Width, 640);
    EXPECT_EQ(s.g->Height, 448);
    ASSERT_NE(con::gs_draw_buffer(s.g), nullptr);
    EXPECT_NE(con::gs_draw_buffer(s.g), con::gs_shown_buffer(s.g));
    EXPECT_EQ(s.px(639, 447), 0u);
    EXPECT_EQ(s.z(0, 0), 0);
    // Two 32-bit frame buffers and a 16-bit depth buffer come out of video memory first.
    EXPECT_GE(s.g->CurrentPointer, 640u * 448 * (4 + 4 + 2));
}

// Half-open rectangles: x1 <= px < x2 and y1 <= py < y2, either corner order, clipped.
TEST(GsRaster, RectangleEdgesAreHalfOpenAndClipped)
{
    Screen s;
    s.opaque_clear(rgba(0, 0, 0, 0));
    const u32 red = word(255, 0, 0, 128);
    struct Case {
        float x1, y1, x2, y2;
        int px0, py0, px1, py1;   // covered pixels, half-open
    } cases[] = {
        {10, 20, 13, 22, 10, 20, 13, 22},            // integer corners
        {43, 32, 40, 30, 40, 30, 43, 32},            // corners swapped
        {60.5f, 20.2f, 62.5f, 22.0f, 61, 21, 63, 22},  // fractional: first pixel is the ceiling
        {-5, -5, 2, 2, 0, 0, 2, 2},                  // clipped at the top left
        {630, 440, 700, 500, 630, 440, 640, 448},    // clipped at the bottom right
        {100, 100, 100, 120, 0, 0, 0, 0},            // zero width: nothing
    };
    testsupport::Image want = s.picture();
    for (const Case &c : cases) {
        gsKit_prim_sprite(s.g, c.x1, c.y1, c.x2, c.y2, 1, rgba(255, 0, 0, 128));
        for (int y = c.py0; y < c.py1; y++)
            for (int x = c.px0; x < c.px1; x++) want.rgba[size_t(y) * 640 + x] = red;
    }
    s.present();
    EXPECT_TRUE(testsupport::same_region(s.picture(), want, 0, 0, 640, 448, artefact("edges")));
}

// Greater-or-equal on 16 bits: a greater depth covers whatever the order, equal lets the later
// one win, and the depth buffer keeps the depth of the last pixel that passed.
TEST(GsRaster, DepthTestIsGreaterOrEqual)
{
    struct Case {
        int first, second;
        bool second_wins;
        u16 stored;
    } cases[] = {
        {5, 4, false, 5}, {5, 5, true, 5}, {5, 6, true, 6},
        {0, 65535, true, 65535}, {65535, 65535, true, 65535}, {65535, 70000, true, 65535},
        {3, -1, false, 3},
    };
    // The second rectangle opaque, then blended ((Cs - Cd) * 127 / 128 + Cd over red, or over
    // black where it stands alone).
    for (bool blended : {false, true})
        for (const Case &c : cases) {
            Screen s;
            s.opaque_clear(rgba(0, 0, 0, 0));
            gsKit_prim_sprite(s.g, 0, 0, 8, 8, c.first, rgba(255, 0, 0, 128));
            if (blended) gsKit_set_primalpha(s.g, 0x44, 0);
            gsKit_prim_sprite(s.g, 4, 4, 12, 12, c.second, rgba(0, 255, 0, blended ? 127 : 128));
            s.present();
            SCOPED_TRACE(testing::Message() << c.first << " then " << c.second
                                            << (blended ? " blended" : ""));
            u32 over_red = blended ? word(1, 253, 0, 127) : word(0, 255, 0, 128);
            u32 over_black = blended ? word(0, 253, 0, 127) : word(0, 255, 0, 128);
            EXPECT_EQ(s.px(5, 5), c.second_wins ? over_red : word(255, 0, 0, 128));
            EXPECT_EQ(s.z(5, 5), c.stored);
            EXPECT_EQ(s.px(1, 1), word(255, 0, 0, 128));   // only the overlap is contested
            EXPECT_EQ(s.px(10, 5), over_black);              // same rows, nothing stored there
            EXPECT_EQ(s.px(10, 10), over_black);
        }
}

// A pixel that passes stores its depth even when its texel is fully transparent: a textured
// rectangle hides later primitives of smaller depth over its whole area.
TEST(GsRaster, TransparentTexelsStillWriteDepth)
{
    Screen s;
    s.opaque_clear(rgba(16, 16, 16, 0));
    gsKit_set_primalpha(s.g, 1, 0);
    // Left texel opaque (stored alpha 0), right texel transparent (stored alpha 128).
    GSTEXTURE t = make_texture(s, 2, 1, {word(200, 10, 10, 0), word(200, 10, 10, 128)});
    gsKit_prim_sprite_texture_3d(s.g, &t, 10, 10, 4, 0, 0, 30, 20, 4, 2, 1,
                                 rgba(128, 128, 128, 128));
    gsKit_prim_sprite(s.g, 0, 0, 40, 40, 3, rgba(255, 255, 255, 0));   // a bullet below it
    s.present();
    EXPECT_EQ(s.px(12, 12) & 0xffffff, 0x0a0ac8u);   // opaque half shows the texel
    EXPECT_EQ(s.px(25, 12) & 0xffffff, 0x101010u);   // transparent half shows the background
    EXPECT_EQ(s.z(25, 12), 4);                      // ... and kept the bullet out
    EXPECT_EQ(s.px(35, 35) & 0xffffff, 0xffffffu);  // the bullet outside the sprite
}

// A clear fills the whole screen at depth 0 whatever depth is stored, through the blend mode.
TEST(GsRaster, ClearIgnoresAndResetsDepth)
{
    Screen s;
    s.opaque_clear(rgba(0, 0, 0, 0));
    gsKit_prim_sprite(s.g, 0, 0, 640, 448, 900, rgba(255, 0, 0, 128));
    gsKit_set_primalpha(s.g, 1, 0);
    gsKit_set_test(s.g, GS_ATEST_OFF);
    gsKit_clear(s.g, rgba(16, 16, 16, 0));   // alpha 0 is opaque in mode 1
    gsKit_set_test(s.g, GS_ATEST_ON);
    gsKit_prim_sprite(s.g, 0, 0, 4, 4, 0, rgba(0, 0, 255, 0));   // depth 0 passes again
    s.present();
    EXPECT_EQ(s.px(320, 200), word(16, 16, 16, 0));
    EXPECT_EQ(s.z(320, 200), 0);
    EXPECT_EQ(s.z(639, 447), 0);
    EXPECT_EQ(s.px(1, 1), word(0, 0, 255, 0));
    // A clear in a colour mode 1 sees as transparent leaves the picture, yet resets depth.
    gsKit_prim_sprite(s.g, 0, 0, 8, 8, 7, rgba(0, 255, 0, 0));
    gsKit_clear(s.g, rgba(255, 255, 255, 128));
    s.present();
    EXPECT_EQ(s.px(3, 3) & 0xffffff, 0x00ff00u);
    EXPECT_EQ(s.z(3, 3), 0);
}

// ((A - B) * C >> 7) + D per channel, clamped, with an arithmetic shift; the stored alpha is
// the source alpha. Grey colours, so one number stands for R, G and B.
TEST(GsBlend, ModesComputeTheirEquation)
{
    struct Case {
        u64 mode;
        int per_pixel;
        int cs, as, cd, ad;
        int out;
    } cases[] = {
        // 1: (Cd - Cs) * As / 128 + Cs
        {1, 0, 200, 0, 10, 0, 200},
        {1, 0, 200, 128, 10, 0, 10},
        {1, 0, 200, 64, 11, 0, 105},     // -94.5 rounds down to -95
        {1, 0, 10, 255, 200, 0, 255},    // clamped high
        {1, 0, 200, 255, 10, 0, 0},      // clamped low
        // 42: Cs whatever the alpha
        {42, 0, 200, 128, 10, 0, 200},
        {42, 0, 77, 0, 10, 128, 77},
        // 0x12: Cs - Cs * Ad / 128
        {0x12, 0, 200, 0, 10, 64, 100},
        {0x12, 0, 201, 0, 10, 64, 100},  // -100.5 rounds down
        {0x12, 0, 200, 0, 10, 128, 0},
        {0x12, 0, 200, 99, 10, 0, 200},
        // 0x44: (Cs - Cd) * As / 128 + Cd
        {0x44, 0, 200, 64, 10, 0, 105},
        {0x44, 0, 200, 128, 10, 0, 200},
        {0x44, 0, 200, 0, 10, 0, 10},
        {0x44, 0, 11, 64, 200, 0, 105},
        // the fixed alpha in bits 32-39
        {GS_SETREG_ALPHA(0, 1, 2, 1, 0x40), 0, 200, 0, 10, 0, 105},
        // per-pixel: only a source alpha with bit 7 set blends
        {1, 1, 200, 64, 10, 0, 200},
        {1, 1, 200, 0xc0, 10, 0, 0},
    };
    for (const Case &c : cases) {
        Screen s;
        s.opaque_clear(rgba(c.cd, c.cd, c.cd, c.ad));
        gsKit_set_primalpha(s.g, c.mode, u8(c.per_pixel));
        gsKit_prim_sprite(s.g, 2, 2, 6, 6, 1, rgba(c.cs, c.cs, c.cs, c.as));
        s.present();
        SCOPED_TRACE(testing::Message() << "mode 0x" << std::hex << c.mode << std::dec
                                        << " Cs " << c.cs << " As " << c.as << " Cd " << c.cd
                                        << " Ad " << c.ad);
        EXPECT_EQ(s.px(3, 3), word(c.out, c.out, c.out, c.as));
        EXPECT_EQ(s.px(0, 0), word(c.cd, c.cd, c.cd, c.ad));
    }
}

// Blended rows of every short length, against the right and bottom edges: exactly the
// covered pixels change, whatever the row's length.
TEST(GsBlend, BlendedRowsOfAnyLengthTouchOnlyTheirPixels)
{
    Screen s;
    for (int w = 1; w <= 40; w++) {
        SCOPED_TRACE(w);
        s.opaque_clear(rgba(10, 10, 10, 0));
        gsKit_set_primalpha(s.g, 0x44, 0);
        float x = float(640 - w), y = 446;
        gsKit_prim_sprite(s.g, x, y, 640, 448, 1, rgba(200, 200, 200, 64));
        gsKit_prim_sprite(s.g, 3, 5, float(3 + w), 6, 1, rgba(200, 200, 200, 64));
        s.present();
        for (int px = 640 - 48; px < 640; px++) {
            u32 want = px >= 640 - w ? word(105, 105, 105, 64) : word(10, 10, 10, 0);
            ASSERT_EQ(s.px(px, 447), want) << px;
            ASSERT_EQ(s.px(px, 445), word(10, 10, 10, 0)) << px;
        }
        for (int px = 0; px < 48; px++) {
            u32 want = px >= 3 && px < 3 + w ? word(105, 105, 105, 64) : word(10, 10, 10, 0);
            ASSERT_EQ(s.px(px, 5), want) << px;
            ASSERT_EQ(s.z(px, 5), px >= 3 && px < 3 + w ? 1 : 0) << px;
        }
    }
}

// The game's two flat-sprite states: alpha 128 in mode 1 leaves the picture, mode 42 is opaque.
TEST(GsBlend, FlatSpriteAlpha128InModes1And42)
{
    Screen s;
    s.opaque_clear(rgba(16, 16, 16, 0));
    gsKit_prim_sprite(s.g, 0, 0, 100, 100, 0, rgba(18, 125, 21, 128));   // mode 42
    gsKit_set_primalpha(s.g, 1, 0);
    gsKit_prim_sprite(s.g, 200, 0, 300, 100, 0, rgba(18, 125, 21, 128));  // mode 1
    s.present();
    EXPECT_EQ(s.px(50, 50) & 0xffffff, 0x157d12u);
    EXPECT_EQ(s.px(250, 50) & 0xffffff, 0x101010u);
    EXPECT_EQ(s.z(250, 50), 0);
}

// Texels are point-sampled along u = u1 + (px - x1) * (u2 - u1) / (x2 - x1), clamped to the
// texture, and modulated Ct * Cv >> 7 per channel and alpha.
TEST(GsTexture, SamplingAndModulation)
{
    Screen s;
    s.opaque_clear(rgba(0, 0, 0, 0));
    std::vector<u32> four = {word(10, 0, 0, 0), word(20, 0, 0, 0), word(30, 0, 0, 0),
                             word(40, 0, 0, 0)};
    GSTEXTURE t = make_texture(s, 4, 1, four);
    const u64 neutral = rgba(128, 128, 128, 128);
    gsKit_prim_sprite_texture_3d(s.g, &t, 0, 0, 1, 0, 0, 8, 1, 1, 4, 1, neutral);   // stretched
    gsKit_prim_sprite_texture_3d(s.g, &t, 0, 1, 1, 0, 0, 8, 2, 1, 8, 1, neutral);   // clamped
    gsKit_prim_sprite_texture_3d(s.g, &t, 0, 2, 1, 4, 0, 4, 3, 1, 0, 1, neutral);   // mirrored
    s.present();
    const int stretched[8] = {10, 10, 20, 20, 30, 30, 40, 40};
    const int clamped[8] = {10, 20, 30, 40, 40, 40, 40, 40};
    const int mirrored[4] = {40, 40, 30, 20};   // u runs 4, 3, 2, 1: the first clamps
    for (int x = 0; x < 8; x++) {
        EXPECT_EQ(int(s.px(x, 0) & 255), stretched[x]) << x;
        EXPECT_EQ(int(s.px(x, 1) & 255), clamped[x]) << x;
        if (x < 4) {
            EXPECT_EQ(int(s.px(x, 2) & 255), mirrored[x]) << x;
        }
    }

    struct Case {
        u32 texel;
        u64 colour;
        u32 out;
    } cases[] = {
        {word(200, 100, 50, 128), rgba(128, 128, 128, 128), word(200, 100, 50, 128)},
        {word(200, 100, 50, 128), rgba(64, 128, 255, 64), word(100, 100, 99, 64)},
        {word(255, 255, 0, 255), rgba(255, 255, 255, 255), word(255, 255, 0, 255)},   // clamped
    };
    for (const Case &c : cases) {
        GSTEXTURE one = make_texture(s, 1, 1, {c.texel});
        gsKit_prim_sprite_texture_3d(s.g, &one, 20, 20, 2, 0, 0, 21, 21, 2, 1, 1, c.colour);
        s.present();
        EXPECT_EQ(s.px(20, 20), c.out);
    }
    // A record that holds no image draws nothing, not even depth.
    GSTEXTURE empty{};
    gsKit_prim_sprite_texture_3d(s.g, &empty, 30, 30, 9, 0, 0, 40, 40, 9, 1, 1, neutral);
    s.present();
    EXPECT_EQ(s.z(35, 35), 0);
}

// The persistent queue runs before the one-shot queue; a run empties only the one-shot queue.
TEST(GsQueue, OrderAndLifetime)
{
    Screen s;
    s.opaque_clear(rgba(0, 0, 0, 0));
    s.present();
    gsKit_mode_switch(s.g, GS_ONESHOT);
    gsKit_prim_sprite(s.g, 0, 0, 4, 4, 1, rgba(255, 0, 0, 128));
    gsKit_mode_switch(s.g, GS_PERSISTENT);
    gsKit_prim_sprite(s.g, 0, 0, 4, 4, 1, rgba(0, 255, 0, 128));
    EXPECT_TRUE(reference::exec_matches_reference(s.g));
    EXPECT_EQ(s.px(1, 1), word(255, 0, 0, 128));   // one-shot drawn last, equal depth wins

    // Run again without a reset: only the persistent command is left.
    EXPECT_TRUE(reference::exec_matches_reference(s.g));
    EXPECT_EQ(s.px(1, 1), word(0, 255, 0, 128));
    gsKit_queue_reset(s.g->Per_Queue);
    gsKit_set_primalpha(s.g, 42, 0);
    gsKit_clear(s.g, rgba(9, 9, 9, 0));
    EXPECT_TRUE(reference::exec_matches_reference(s.g));
    gsKit_queue_reset(s.g->Per_Queue);
    EXPECT_TRUE(reference::exec_matches_reference(s.g));   // nothing left to draw
    EXPECT_EQ(s.px(1, 1), word(9, 9, 9, 0));

    // Drawing goes into the queue: nothing reaches the buffer before it runs.
    gsKit_prim_sprite(s.g, 0, 0, 4, 4, 1, rgba(1, 2, 3, 128));
    EXPECT_EQ(s.px(1, 1), word(9, 9, 9, 0));
    gsKit_queue_reset(s.g->Per_Queue);
}

// A commanded change of blend mode does not reach back to commands already queued.
TEST(GsQueue, CommandsKeepTheStateTheyWereQueuedWith)
{
    Screen s;
    s.opaque_clear(rgba(50, 50, 50, 0));
    gsKit_prim_sprite(s.g, 0, 0, 4, 4, 1, rgba(200, 200, 200, 128));   // mode 42: opaque
    gsKit_set_primalpha(s.g, 1, 0);                                      // set after queueing
    s.present();
    EXPECT_EQ(s.px(1, 1), word(200, 200, 200, 128));
}

TEST(GsQueue, FullQueueDropsWithOneLine)
{
    Screen s(0x1000, int(3 * sizeof(gs::Command)));
    testing::internal::CaptureStderr();
    s.opaque_clear(rgba(0, 0, 0, 0));
    for (int i = 0; i < 6; i++)
        gsKit_prim_sprite(s.g, float(10 * i), 0, float(10 * i + 5), 5, 1, rgba(255, 0, 0, 128));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("full"), std::string::npos);
    EXPECT_EQ(s.g->Per_Queue->commands.size(), 3u);
    EXPECT_EQ(s.g->Per_Queue->commands.capacity(), 3u);   // never grows
    s.present();
    EXPECT_EQ(s.px(11, 1), word(255, 0, 0, 128));
    EXPECT_EQ(s.px(21, 1), 0u);   // the fourth command was dropped
}

// Text takes the queue's room glyph by glyph: those that fit are kept, in order and in their
// cells, and the rest dropped with the same one line.
TEST(GsQueue, TextIntoAFullQueueKeepsTheGlyphsThatFit)
{
    Screen s(0x1000, int(3 * sizeof(gs::Command)));
    GSFONTM *font = gsKit_init_fontm();
    gsKit_fontm_upload(s.g, font);
    testing::internal::CaptureStderr();
    s.opaque_clear(rgba(0, 0, 0, 0));
    gsKit_fontm_print_scaled(s.g, font, 10, 10, 1, 1.0f, rgba(255, 255, 255, 128), "A BCD");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    const std::vector<gs::Command> &q = s.g->Per_Queue->commands;
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(q[1].x1, 10.0f);          // "A"
    EXPECT_EQ(q[2].x1, 10.0f + 52.0f);  // "B", after the space
    EXPECT_NE(q[1].tex.data, q[2].tex.data);
    s.present();
    delete font;
}

// ---- the ROM font ----

struct Ink {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    void add(int x, int y)
    {
        x0 = std::min(x0, x), y0 = std::min(y0, y);
        x1 = std::max(x1, x + 1), y1 = std::max(y1, y + 1);
    }
    bool any() const { return x1 >= 0; }
};

// Where a text wrote depth (its cells) and where its colour shows (its ink).
void measure(const Screen &s, u16 z, Ink &cells, Ink &ink, u32 background)
{
    for (int y = 0; y < s.g->Height; y++)
        for (int x = 0; x < s.g->Width; x++) {
            if (s.z(x, y) == z) cells.add(x, y);
            if ((s.px(x, y) & 0xffffff) != (background & 0xffffff)) ink.add(x, y);
        }
}

// A cell is 26 * scale square, the pen advances 26 * scale * Spacing, "\n" goes back to the
// starting x one cell lower; each glyph writes its depth over its whole cell.
TEST(GsFont, CellAdvanceAndLineFeed)
{
    for (float scale : {0.6f, 0.8f, 1.0f}) {
        SCOPED_TRACE(testing::Message() << "scale " << scale);
        Screen s;
        GSFONTM *font = gsKit_init_fontm();
        EXPECT_EQ(font->Spacing, 1.0f);
        gsKit_fontm_upload(s.g, font);
        font->Spacing = 0.7f;
        s.opaque_clear(rgba(16, 16, 16, 0));
        gsKit_set_primalpha(s.g, 1, 0);
        const float x = 15, y = 15, cell = 26 * scale, adv = cell * 0.7f;
        // "MM" then "M" on the next line: both lines start at x.
        gsKit_fontm_print_scaled(s.g, font, x, y, 3, scale, rgba(255, 255, 255, 128), "MM\nM");
        s.present();

        Ink cells, ink;
        measure(s, 3, cells, ink, word(16, 16, 16, 0));
        EXPECT_EQ(cells.x0, int(std::ceil(x)));
        EXPECT_EQ(cells.y0, int(std::ceil(y)));
        EXPECT_EQ(cells.x1, int(std::ceil(x + adv + cell)));   // second glyph's cell
        EXPECT_EQ(cells.y1, int(std::ceil(y + 2 * cell)));     // the second line's cell
        // The glyph's own cell on line 2: starts back at x, ends one cell to the right.
        int row = int(std::ceil(y + cell)) + 1;
        int first = -1, last = -1;
        for (int px = 0; px < 640; px++)
            if (s.z(px, row) == 3) {
                if (first < 0) first = px;
                last = px;
            }
        EXPECT_EQ(first, int(std::ceil(x)));
        EXPECT_EQ(last + 1, int(std::ceil(x + cell)));
        // The ink sits inside the cells and reaches a good part of the cell's height.
        ASSERT_TRUE(ink.any());
        EXPECT_GE(ink.x0, cells.x0);
        EXPECT_LE(ink.y1, cells.y1);
        EXPECT_GE(ink.y1 - ink.y0, int(cell));   // two lines of capitals
        EXPECT_GT(ink.x1, int(x + adv));         // the second M is there
        delete font;
    }
}

// Fully covered texels draw the text colour, uncovered ones leave the background, partly
// covered ones blend between; a space and characters outside printable ASCII draw nothing
// but still take their place.
TEST(GsFont, GlyphColoursSpacesAndOddCharacters)
{
    Screen s;
    GSFONTM *font = gsKit_init_fontm();
    gsKit_fontm_upload(s.g, font);
    font->Spacing = 0.7f;
    s.opaque_clear(rgba(0, 0, 0, 0));
    gsKit_set_primalpha(s.g, 1, 0);
    gsKit_fontm_print_scaled(s.g, font, 100, 100, 2, 1.0f, rgba(255, 0, 0, 128), "#");
    gsKit_fontm_print_scaled(s.g, font, 100, 200, 2, 1.0f, rgba(255, 0, 0, 128), " \t\x80#");
    s.present();
    int full = 0, partial = 0;
    for (int y = 100; y < 126; y++)
        for (int x = 100; x < 126; x++) {
            u32 p = s.px(x, y);
            EXPECT_EQ(p & 0x00ffff00u, 0u);   // only red ever mixes in
            if ((p & 255) == 255) full++;
            else if ((p & 255) != 0) partial++;
        }
    EXPECT_GT(full, 20);
    EXPECT_GT(partial, 10);   // anti-aliased edges
    // Three skipped characters, then the glyph: the same picture 3 advances to the right.
    const float adv = 26 * 0.7f;
    int shift = int(std::ceil(100 + 3 * adv)) - 100;
    for (int y = 0; y < 26; y++)
        for (int x = 0; x < 26; x++)
            ASSERT_EQ(s.px(100 + x, 100 + y), s.px(100 + shift + x, 200 + y));
    EXPECT_EQ(s.z(101, 201), 0);   // the space wrote no depth
    EXPECT_EQ(s.z(100 + shift + 1, 201), 2);
    delete font;
}

// More scales in one frame than the glyph cache holds: glyphs queued early keep their
// pictures while later scales are prepared.
TEST(GsFont, ManyScalesInOneFrame)
{
    auto draw = [](Screen &s, GSFONTM *font, int scales) {
        s.opaque_clear(rgba(0, 0, 0, 0));
        for (int i = 0; i < scales; i++)
            gsKit_fontm_print_scaled(s.g, font, float(40 * i), 10, 1, 0.5f + 0.05f * i,
                                     rgba(255, 255, 255, 128), "&");
        s.present();
    };
    GSFONTM *font = gsKit_init_fontm();
    Screen alone, crowded;
    gsKit_fontm_upload(alone.g, font);
    draw(alone, font, 1);
    draw(crowded, font, 12);
    EXPECT_TRUE(testsupport::same_region(crowded.picture(), alone.picture(), 0, 0, 40, 40,
                                         artefact("many_scales")));
    delete font;
}

// Text blends with the font's own mode and leaves the scene's blend mode and alpha test as
// they were; the colour's alpha scales the glyph's.
TEST(GsFont, StateRestoredAfterText)
{
    Screen s;
    GSFONTM *font = gsKit_init_fontm();
    gsKit_fontm_upload(s.g, font);
    s.opaque_clear(rgba(0, 0, 0, 0));
    gsKit_set_test(s.g, GS_ATEST_ON);
    gsKit_set_primalpha(s.g, 42, 0);
    gsKit_fontm_print_scaled(s.g, font, 10, 10, 1, 1.0f, rgba(255, 255, 255, 128), "#");
    gsKit_fontm_print_scaled(s.g, font, 10, 50, 1, 1.0f, rgba(255, 255, 255, 64), "#");
    EXPECT_EQ(s.g->PrimAlpha, 42u);
    EXPECT_EQ(s.g->PABE, 0);
    EXPECT_EQ(s.g->Test, GS_ATEST_ON);
    gsKit_prim_sprite(s.g, 100, 100, 110, 110, 1, rgba(0, 0, 255, 128));   // still opaque
    s.present();
    EXPECT_EQ(s.px(105, 105), word(0, 0, 255, 128));
    int brightest_full = 0, brightest_half = 0;
    for (int y = 0; y < 26; y++)
        for (int x = 0; x < 26; x++) {
            brightest_full = std::max(brightest_full, int(s.px(10 + x, 10 + y) & 255));
            brightest_half = std::max(brightest_half, int(s.px(10 + x, 50 + y) & 255));
        }
    EXPECT_EQ(brightest_full, 255);
    EXPECT_EQ(brightest_half, 127);   // 255 * 64 / 128
    delete font;
}

}  // namespace
