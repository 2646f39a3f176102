// SPDX-License-Identifier: MIT
// The graphics kit's PNG textures: alpha stored inverted, conversions, refusals of bad files,
// video-memory placement and a full video memory.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/control/gs.h"
#include "console/gs.h"
#include "support/reference_raster.h"
#include "support/test_support.h"

namespace {

struct Screen {
    GSGLOBAL *g;
    Screen()
    {
        g = gsKit_init_global_custom(0x100000, 0x40000);
        g->PrimAlphaEnable = GS_SETTING_ON;
        gsKit_init_screen(g);
        gsKit_mode_switch(g, GS_PERSISTENT);
    }
    ~Screen() { con::gs_shutdown(g); }
    u32 px(int x, int y) const { return con::gs_draw_buffer(g)[y * g->Width + x]; }
};

// A PNG in memory: rows of raw samples in the given colour type and bit depth.
std::string encode_png(int w, int h, int colour_type, int depth, const std::vector<u8> &samples,
                       const std::vector<png_color> &palette = {},
                       const std::vector<u8> &trans = {})
{
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto *out = static_cast<std::string *>(png_get_io_ptr(p));
            out->append(reinterpret_cast<char *>(data), n);
        },
        nullptr);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), depth, colour_type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), int(palette.size()));
    if (!trans.empty()) png_set_tRNS(png, info, trans.data(), int(trans.size()), nullptr);
    png_write_info(png, info);
    if (!samples.empty()) {
        size_t stride = samples.size() / size_t(h);
        for (int y = 0; y < h; y++) png_write_row(png, samples.data() + size_t(y) * stride);
        png_write_end(png, info);
    }
    png_destroy_write_struct(&png, &info);
    return out;
}

u32 word(int r, int g, int b, int a) { return u32(GS_SETREG_RGBAQ(r, g, b, a, 0)); }
const u32 *texels(const GSTEXTURE &t) { return static_cast<const u32 *>(t.Mem); }

// PNG alpha a is stored as 128 - a * 128 / 255, so mode 1 draws opaque texels as they are and
// lets the background through transparent ones.
TEST(GsPng, AlphaIsStoredInvertedAndDrawsInMode1)
{
    Screen s;
    std::vector<u8> rgba = {255, 0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 128,
                            9, 9, 9, 1, 7, 7, 7, 254, 1, 2, 3, 255};
    std::string png = encode_png(3, 2, PNG_COLOR_TYPE_RGBA, 8, rgba);
    std::string dir = testsupport::temp_dir("gs_png");
    testsupport::write_file(dir + "/t.png", png);
    u32 before = s.g->CurrentPointer;
    GSTEXTURE t{};
    ASSERT_EQ(gsKit_texture_png(s.g, &t, (dir + "/t.png").c_str()), 0);
    EXPECT_EQ(t.Width, 3u);
    EXPECT_EQ(t.Height, 2u);
    EXPECT_EQ(t.PSM, GS_PSM_CT32);
    EXPECT_GE(t.Vram, before);   // after the frame and depth buffers
    EXPECT_EQ(t.Vram % 256, 0u);
    const u32 want[6] = {word(255, 0, 0, 0), word(0, 255, 0, 128), word(0, 0, 255, 64),
                         word(9, 9, 9, 128), word(7, 7, 7, 1), word(1, 2, 3, 0)};
    for (int i = 0; i < 6; i++) EXPECT_EQ(texels(t)[i], want[i]) << i;

    gsKit_set_primalpha(s.g, 42, 0);
    gsKit_clear(s.g, GS_SETREG_RGBAQ(16, 16, 16, 0, 0));
    gsKit_set_primalpha(s.g, 1, 0);
    gsKit_prim_sprite_texture_3d(s.g, &t, 0, 0, 1, 0, 0, 3, 1, 1, 3, 1,
                                 GS_SETREG_RGBAQ(128, 128, 128, 128, 0));
    EXPECT_TRUE(reference::exec_matches_reference(s.g));
    EXPECT_EQ(s.px(0, 0) & 0xffffff, 0x0000ffu);   // opaque red as it is
    EXPECT_EQ(s.px(1, 0) & 0xffffff, 0x101010u);   // transparent: the background
    EXPECT_EQ(s.px(2, 0) & 0xffffff, 0x870808u);   // half: (16 - 255) * 64 >> 7 + 255 = 135

    // The next texture follows in video memory.
    GSTEXTURE u{};
    ASSERT_EQ(gsKit_texture_png_mem(s.g, &u, png.data(), png.size()), 0);
    EXPECT_EQ(u.Vram, t.Vram + gsKit_texture_size(3, 2, GS_PSM_CT32));
}

// Images without 8-bit RGBA are converted: palette (with transparency), grey, grey with
// alpha, 16-bit, and colour without alpha (opaque).
TEST(GsPng, OtherFormatsAreConverted)
{
    struct Case {
        const char *name;
        std::string png;
        u32 first, second;
    };
    std::vector<png_color> pal = {{10, 20, 30}, {200, 100, 50}};
    std::vector<Case> cases = {
        {"palette", encode_png(2, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1}, pal, {0, 255}),
         word(10, 20, 30, 128), word(200, 100, 50, 0)},
        {"grey", encode_png(2, 1, PNG_COLOR_TYPE_GRAY, 8, {0, 255}), word(0, 0, 0, 0),
         word(255, 255, 255, 0)},
        {"grey+alpha", encode_png(2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {255, 0, 0, 255}),
         word(255, 255, 255, 128), word(0, 0, 0, 0)},
        // 16-bit samples keep their high byte, as stored (no gamma conversion)
        {"16-bit", encode_png(2, 1, PNG_COLOR_TYPE_RGBA, 16, {255, 255, 0, 0, 0, 0, 255, 255,
                                                              128, 0, 64, 0, 0, 0, 128, 0}),
         word(255, 0, 0, 0), word(128, 64, 0, 64)},
        {"grey 1-bit", encode_png(2, 1, PNG_COLOR_TYPE_GRAY, 1, {0x40}), word(0, 0, 0, 0),
         word(255, 255, 255, 0)},
        {"rgb", encode_png(2, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6}), word(1, 2, 3, 0),
         word(4, 5, 6, 0)},
    };
    Screen s;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GSTEXTURE t{};
        ASSERT_EQ(gsKit_texture_png_mem(s.g, &t, c.png.data(), c.png.size()), 0);
        EXPECT_EQ(t.Width, 2u);
        EXPECT_EQ(texels(t)[0], c.first);
        EXPECT_EQ(texels(t)[1], c.second);
    }
}

// Every bad file is refused with -1, leaves the record as it was and takes no video memory;
// all but a missing file say why on stderr.
TEST(GsPng, BadFilesAreRefused)
{
    std::string dir = testsupport::temp_dir("gs_png_bad");
    std::vector<u8> rgba(16 * 16 * 4, 200);
    std::string good = encode_png(16, 16, PNG_COLOR_TYPE_RGBA, 8, rgba);
    std::string huge = encode_png(100000, 100000, PNG_COLOR_TYPE_RGBA, 8, {});   // header only
    std::string wide = encode_png(5000, 1, PNG_COLOR_TYPE_GRAY, 8, std::vector<u8>(5000, 1));
    testsupport::write_file(dir + "/truncated.png", good.substr(0, good.size() / 2));
    testsupport::write_file(dir + "/garbage.png", std::string(300, '\x5a'));
    testsupport::write_file(dir + "/empty.png", "");
    testsupport::write_file(dir + "/signature.png", good.substr(0, 8));
    testsupport::write_file(dir + "/huge.png", huge);
    testsupport::write_file(dir + "/wide.png", wide);
    std::string corrupt = good;
    corrupt[corrupt.size() - 30] ^= 0x55;   // inside the image data
    testsupport::write_file(dir + "/corrupt.png", corrupt);

    struct Case {
        std::string path;
        bool says_why;
    } cases[] = {
        {dir + "/missing.png", false}, {dir + "/truncated.png", true},
        {dir + "/garbage.png", true},  {dir + "/empty.png", true},
        {dir + "/signature.png", true}, {dir + "/huge.png", true},
        {dir + "/wide.png", true},     {dir + "/corrupt.png", true},
        {dir, true},   // a directory
    };
    Screen s;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        GSTEXTURE t;
        std::memset(&t, 0xa5, sizeof(t));
        GSTEXTURE before = t;
        u32 pointer = s.g->CurrentPointer;
        testing::internal::CaptureStderr();
        EXPECT_EQ(gsKit_texture_png(s.g, &t, c.path.c_str()), -1);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::memcmp(&t, &before, sizeof(t)), 0);
        EXPECT_EQ(s.g->CurrentPointer, pointer);
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), c.says_why ? 1 : 0) << err;
    }
}

TEST(GsPng, SizeIsRoundedToBlocks)
{
    struct Case {
        int w, h, psm;
        u32 size;
    } cases[] = {
        {64, 64, GS_PSM_CT32, 16384}, {3, 5, GS_PSM_CT32, 256}, {1, 1, GS_PSM_CT32, 256},
        {65, 1, GS_PSM_CT32, 512},    {0, 10, GS_PSM_CT32, 0},  {0, 0, 0, 0},
    };
    for (const Case &c : cases) EXPECT_EQ(gsKit_texture_size(c.w, c.h, c.psm), c.size);
}

// Once video memory is full, a load is refused and the memory stays as it was.
TEST(GsPng, FullVideoMemoryRefuses)
{
    Screen s;
    std::vector<u8> grey(512 * 256, 7);
    std::string png = encode_png(512, 256, PNG_COLOR_TYPE_GRAY, 8, grey);   // 512 KiB as texels
    int loaded = 0, ret = 0;
    std::string err;
    GSTEXTURE t{};
    while (loaded < 16) {
        t = GSTEXTURE{};
        testing::internal::CaptureStderr();
        ret = gsKit_texture_png_mem(s.g, &t, png.data(), png.size());
        err = testing::internal::GetCapturedStderr();
        if (ret != 0) break;
        loaded++;
        EXPECT_LE(t.Vram + gsKit_texture_size(512, 256, GS_PSM_CT32), con::VRAM_SIZE);
    }
    EXPECT_EQ(ret, -1);
    EXPECT_EQ(loaded, 2);   // about 1.2 MiB is left after the NTSC buffers
    EXPECT_NE(err.find("video memory"), std::string::npos) << err;
    EXPECT_EQ(t.Mem, nullptr);
}

}  // namespace
