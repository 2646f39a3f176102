// Lazy fills and the vector paths change no pixel: random frames match those after a full-screen sprite, and those with every fill written at once through the portable loops.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "console/control/gs.h"
#include "console/gs.h"
#include "console/gs_kit.h"
#include "support/png_memory.h"

namespace {

u64 rgba(int r, int g, int b, int a) { return GS_SETREG_RGBAQ(r, g, b, a, 0); }

std::vector<unsigned char> sprite_png(int w, int h)
{
    std::vector<u32> px(size_t(w) * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            u32 a = (x + 2 * y) % 5 == 0 ? 0 : (x * y) % 3 == 0 ? 128 : 255;
            px[size_t(y) * w + x] = u32(x * 9 & 0xff) | u32(y * 13 & 0xff) << 8 | 77u << 16 | a << 24;
        }
    return testsupport::rgba_png(w, h, px);
}

struct Display {
    GSGLOBAL *g = nullptr;
    GSFONTM *font = nullptr;
    GSTEXTURE tex{};

    Display()
    {
        g = gsKit_init_global_custom(0x4000, 0x4000);
        g->DoubleBuffering = GS_SETTING_ON;
        g->ZBuffering = GS_SETTING_ON;
        g->PSMZ = GS_PSMZ_16S;
        g->PSM = GS_PSM_CT32;
        g->PrimAlphaEnable = GS_SETTING_ON;
        gsKit_init_screen(g);
        gsKit_mode_switch(g, GS_PERSISTENT);
        font = gsKit_init_fontm();
        gsKit_fontm_upload(g, font);
        std::vector<unsigned char> png = sprite_png(20, 12);
        EXPECT_EQ(gsKit_texture_png_mem(g, &tex, png.data(), png.size()), 0);
    }
    ~Display()
    {
        con::gs_shutdown(g);
        delete font;
    }
};

// How `b` draws the frame differently from `a`, in a way that must not change a pixel.
enum class Other {
    // `b` covers the screen with a sprite at depth 0 and the depth test off instead of clearing,
    // which writes the same colour and depth pixel for pixel.
    clear_as_sprite,
    // `b` is rasterized with the hand-written vector paths switched off.
    portable_loops,
    // `b` is rasterized with every fill written at once and the portable loops only.
    eager_portable,
};

// One random frame, drawn the same on both displays except as `other` says.
void random_frame(std::mt19937 &rng, Display &a, Display &b, bool &ztest, Other other)
{
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const int W = a.g->Width, H = a.g->Height;
    auto both = [&](auto &&draw) {
        draw(a, false);
        draw(b, other == Other::clear_as_sprite);
    };
    int steps = pick(1, 40);
    for (int s = 0; s < steps; s++) {
        int what = pick(0, 9);
        u64 colour = rgba(pick(0, 255), pick(0, 255), pick(0, 255), pick(0, 128));
        float x1 = float(pick(-20, W + 20)), y1 = float(pick(-20, H + 20));
        float x2 = x1 + float(pick(-5, 400)), y2 = y1 + float(pick(-5, 120));
        int z = pick(0, 3);
        if (what == 0) {
            // Flat clears (opaque mode) and blended ones, which must first write what is owed.
            u64 mode = pick(0, 2) ? 42 : 1;
            both([&](Display &d, bool as_sprite) {
                gsKit_set_primalpha(d.g, mode, 0);
                if (!as_sprite) {
                    gsKit_clear(d.g, colour);
                    return;
                }
                // The clear leaves the depth test as it was; so does its stand-in.
                gsKit_set_test(d.g, GS_ZTEST_OFF);
                gsKit_prim_sprite(d.g, 0, 0, float(W), float(H), 0, colour);
                gsKit_set_test(d.g, ztest ? GS_ZTEST_ON : GS_ZTEST_OFF);
            });
        } else if (what <= 4) {
            both([&](Display &d, bool) {
                gsKit_set_primalpha(d.g, 42, 0);
                gsKit_prim_sprite(d.g, x1, y1, x2, y2, z, colour);
            });
        } else if (what == 5) {
            // Both modes sprites are drawn with, now and then with a source alpha above 128,
            // which the vector rows leave to the generic ones.
            u8 per_pixel = u8(pick(0, 1));
            u64 mode = pick(0, 1) ? 1 : GS_BLEND_BACK2FRONT;
            u64 tint = pick(0, 3) ? colour : rgba(pick(0, 255), pick(0, 255), pick(0, 255), pick(129, 255));
            both([&](Display &d, bool) {
                gsKit_set_primalpha(d.g, mode, per_pixel);
                gsKit_prim_sprite(d.g, x1, y1, x2, y2, z, tint);
            });
        } else if (what == 6) {
            float w = float(pick(4, 60)), h = float(pick(3, 40));
            u64 mode = pick(0, 1) ? 1 : GS_BLEND_BACK2FRONT;
            both([&](Display &d, bool) {
                gsKit_set_primalpha(d.g, mode, 0);
                gsKit_prim_sprite_texture_3d(d.g, &d.tex, x1, y1, z, 0, 0, x1 + w, y1 + h, z, 20, 12,
                                             rgba(128, 128, 128, 128));
            });
        } else if (what == 7) {
            const float scales[] = {0.6f, 0.8f, 1.0f};
            float scale = scales[pick(0, 2)];
            both([&](Display &d, bool) {
                gsKit_fontm_print_scaled(d.g, d.font, x1, y1, z, scale, colour, "Ohm 4.7k\nxy");
            });
        } else if (what == 8) {
            ztest = pick(0, 1);
            both([&](Display &d, bool) { gsKit_set_test(d.g, ztest ? GS_ZTEST_ON : GS_ZTEST_OFF); });
        } else {
            // Thin opaque stripes that cut a row's pending spans into many pieces.
            int x = pick(0, W - 1);
            both([&](Display &d, bool) {
                gsKit_set_primalpha(d.g, 42, 0);
                for (int i = 0; i < 6; i++)
                    gsKit_prim_sprite(d.g, float(x + 7 * i), y1, float(x + 7 * i + 3), y2, z, colour);
            });
        }
    }
    for (Display *d : {&a, &b}) {
        bool plain = d == &b && other != Other::clear_as_sprite;
        gs::vector_paths = !plain;
        gs::lazy_fills = !(plain && other == Other::eager_portable);
        gsKit_queue_exec(d->g);
        gsKit_queue_reset(d->g->Per_Queue);
    }
    gs::vector_paths = true;
    gs::lazy_fills = true;
}

void compare_random_frames(Other other, unsigned seed)
{
    Display a, b;
    ASSERT_TRUE(con::gs_draw_buffer(a.g) && con::gs_draw_buffer(b.g));
    const int W = a.g->Width, H = a.g->Height;
    std::mt19937 rng(seed);
    bool ztest = true;   // the kit starts with the depth test on
    for (int frame = 0; frame < 400; frame++) {
        random_frame(rng, a, b, ztest, other);
        const u32 *ca = con::gs_draw_buffer(a.g), *cb = con::gs_draw_buffer(b.g);
        const u16 *za = con::gs_depth_buffer(a.g), *zb = con::gs_depth_buffer(b.g);
        for (int i = 0; i < W * H; i++) {
            ASSERT_EQ(ca[i], cb[i]) << "colour at (" << i % W << ", " << i / W << ") of frame " << frame;
            ASSERT_EQ(za[i], zb[i]) << "depth at (" << i % W << ", " << i / W << ") of frame " << frame;
        }
    }
}

TEST(GsLazyClear, RandomFramesMatchAClearDrawnAsASprite)
{
    compare_random_frames(Other::clear_as_sprite, 20261222);
}

TEST(GsLazyClear, RandomFramesMatchThePortableLoops)
{
    compare_random_frames(Other::portable_loops, 20261223);
}

TEST(GsLazyClear, RandomFramesMatchEagerFillsThroughThePortableLoops)
{
    compare_random_frames(Other::eager_portable, 20261224);
}

}  // namespace
