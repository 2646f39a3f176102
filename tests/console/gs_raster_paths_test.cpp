// SPDX-License-Identifier: MIT
// Random frames drawn through every rasterizer path give the reference rasterizer's pictures.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "console/control/gs.h"
#include "console/gs.h"
#include "console/gs/kit.h"
#include "support/png_memory.h"
#include "support/reference_raster.h"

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

// Random frames per test. Under the address sanitizer (a Debug build) the reference's pixel
// loops run about ten times slower; a quarter of the frames still meets every kind of command
// many times over, and the plain build draws them all.
#if defined(__SANITIZE_ADDRESS__)
constexpr int FRAMES = 100;
#else
constexpr int FRAMES = 400;
#endif

// A way of drawing the random frames; every way must give the reference's pictures.
struct Way {
    const char *name;
    gs::RowPath rows;
    bool lazy_fills;
    // Covers the screen with a sprite at depth 0 and the depth test off instead of clearing,
    // which writes the same colour and depth pixel for pixel.
    bool clear_as_sprite;
};

// One random frame, drawn on every display as its way says, the clears as clears on
// `plain` too (when it is not among them) so that its queue holds the frame as asked.
void random_frame(std::mt19937 &rng, const std::vector<Display *> &displays,
                  const std::vector<bool> &as_sprite, bool &ztest)
{
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const int W = displays[0]->g->Width, H = displays[0]->g->Height;
    auto both = [&](auto &&draw) {
        for (size_t i = 0; i < displays.size(); i++) draw(*displays[i], bool(as_sprite[i]));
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
}

void compare_random_frames(const Way &way, unsigned seed)
{
    // The display drawn the way asked, and, when that does not queue the clears as clears,
    // one that only queues what was asked, for the reference to draw.
    Display drawn, asked;
    std::vector<Display *> displays = {&drawn};
    std::vector<bool> as_sprite = {way.clear_as_sprite};
    if (way.clear_as_sprite) displays.push_back(&asked), as_sprite.push_back(false);
    Display &plain = way.clear_as_sprite ? asked : drawn;
    ASSERT_TRUE(con::gs_draw_buffer(drawn.g));
    reference::Picture want = reference::snapshot(drawn.g);
    std::mt19937 rng(seed);
    bool ztest = true;   // the kit starts with the depth test on
    for (int frame = 0; frame < FRAMES; frame++) {
        random_frame(rng, displays, as_sprite, ztest);
        for (const gs::Command &c : gs::kit(plain.g)->per_queue.commands) reference::draw(want, c);
        gs::row_path = way.rows;
        gs::lazy_fills = way.lazy_fills;
        gsKit_queue_exec(drawn.g);
        gs::row_path = gs::RowPath::avx2;
        gs::lazy_fills = true;
        for (Display *d : displays) gsKit_queue_reset(d->g->Per_Queue);
        ASSERT_TRUE(reference::same_picture(drawn.g, want)) << "frame " << frame << " through " << way.name;
    }
}

// Every way of drawing, path by path: the widest rows the build and machine have (AVX2 on most
// PCs), the 128-bit rows, the portable rows; each with the fills kept pending or written at
// once, and with the clears drawn as clears or as full-screen sprites.
class GsRasterPaths : public ::testing::TestWithParam<std::tuple<gs::RowPath, bool, bool>> {};

TEST_P(GsRasterPaths, RandomFramesMatchTheReference)
{
    const auto [rows, lazy_fills, clear_as_sprite] = GetParam();
    if (rows == gs::RowPath::sse2 && gs::best_row_path() < gs::RowPath::sse2)
        GTEST_SKIP() << "this build has no 128-bit rows";
    const std::string name = std::string(rows == gs::RowPath::avx2   ? "the widest rows"
                                          : rows == gs::RowPath::sse2 ? "the 128-bit rows"
                                                                      : "the portable rows") +
                             (lazy_fills ? ", pending fills" : ", eager fills") +
                             (clear_as_sprite ? ", clears as sprites" : ", clears");
    // A seed of its own for each way, so that the ways between them meet more frames.
    const unsigned seed = 20261222u + 4u * unsigned(rows) + 2u * lazy_fills + clear_as_sprite;
    compare_random_frames({name.c_str(), rows, lazy_fills, clear_as_sprite}, seed);
}

std::string way_name(const ::testing::TestParamInfo<GsRasterPaths::ParamType> &info)
{
    const auto [rows, lazy_fills, clear_as_sprite] = info.param;
    return std::string(rows == gs::RowPath::avx2   ? "Widest"
                       : rows == gs::RowPath::sse2 ? "Bits128"
                                                   : "Portable") +
           (lazy_fills ? "PendingFills" : "EagerFills") +
           (clear_as_sprite ? "ClearsAsSprites" : "Clears");
}

INSTANTIATE_TEST_SUITE_P(EveryWay, GsRasterPaths,
                         ::testing::Combine(::testing::Values(gs::RowPath::avx2, gs::RowPath::sse2,
                                                              gs::RowPath::portable),
                                            ::testing::Bool(), ::testing::Bool()),
                         way_name);

}  // namespace
