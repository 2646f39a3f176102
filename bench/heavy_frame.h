// SPDX-License-Identifier: MIT
// The heavy frame both rasterizer benchmarks draw: the repair scene at its fullest, through the kit.
#pragma once

#include <vector>

#include "console/gs.h"
#include "tests/support/png_memory.h"

namespace heavy {

inline u64 rgba(int r, int g, int b, int a) { return GS_SETREG_RGBAQ(r, g, b, a, 0); }

inline const char *const kLine = "Blue    6  x1000000 Ohm..";   // 25 glyphs
inline const char *const kBlock = "Use the cursor to select.\nresistors and the X butto\n"
                                  "to select a value. Press.\nstart when you finished..";

// The sprites' picture, w x h texels (straight alpha, 0xAABBGGRR): opaque in its middle,
// around it transparent with every third texel half covered, like the game's sprites.
inline std::vector<u32> sprite_pixels(int w, int h)
{
    std::vector<u32> px(size_t(w) * size_t(h));
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            bool inside = x > w / 8 && x < w - w / 8 && y > h / 8 && y < h - h / 8;
            u32 a = inside ? 255 : (x + y) % 3 ? 0 : 128;
            px[size_t(y) * size_t(w) + size_t(x)] = u32(x * 4 & 0xff) | u32(y * 8 & 0xff) << 8 | 90u << 16 | a << 24;
        }
    return px;
}

// The display as the game brings it up: double-buffered, 16-bit depth, blended primitives,
// the ROM font with the game's spacing.
inline GSGLOBAL *display(GSFONTM **font)
{
    GSGLOBAL *g = gsKit_init_global_custom(0x100000, 0x40000);
    g->DoubleBuffering = GS_SETTING_ON;
    g->ZBuffering = GS_SETTING_ON;
    g->PSMZ = GS_PSMZ_16S;
    g->PrimAlpha = 0x12;
    g->PSM = GS_PSM_CT32;
    g->PrimAlphaEnable = GS_SETTING_ON;
    gsKit_init_screen(g);
    gsKit_mode_switch(g, GS_PERSISTENT);
    *font = gsKit_init_fontm();
    gsKit_fontm_upload(g, *font);
    (*font)->Spacing = 0.7f;
    return g;
}

inline void opaque(GSGLOBAL *g) { gsKit_set_test(g, GS_ATEST_OFF), gsKit_set_primalpha(g, 42, 0); }
inline void blended(GSGLOBAL *g) { gsKit_set_test(g, GS_ATEST_ON), gsKit_set_primalpha(g, 1, 0); }

// Queues one heavy frame and rasterizes it: a clear, two panels, twelve rows, 13 lines and a
// 4-line block of 25 glyphs at scale 0.6, four blended 64 x 24 sprites each with three opaque
// stripes, one blended 32 x 32 sprite.
inline void draw(GSGLOBAL *g, GSFONTM *font, const GSTEXTURE &resistor, const GSTEXTURE &cursor)
{
    const u64 white = rgba(255, 255, 255, 128), neutral = rgba(128, 128, 128, 128);
    opaque(g);
    gsKit_clear(g, rgba(16, 16, 16, 0));
    gsKit_prim_sprite(g, 10, 10, 320, 438, 0, rgba(18, 125, 21, 128));
    gsKit_prim_sprite(g, 330, 10, 630, 438, 0, rgba(0, 0, 0, 128));
    for (int i = 0; i < 12; i++)
        gsKit_prim_sprite(g, 332, float(26 + 40 * i), 628, float(26 + 40 * i + 38), 1,
                          rgba(20 * i, 255 - 20 * i, 128, 128));
    for (int l = 0; l < 13; l++)
        gsKit_fontm_print_scaled(g, font, 338, float(18 + 32 * l), 2, 0.6f, white, kLine);
    gsKit_fontm_print_scaled(g, font, 22, 15, 1, 0.6f, white, kBlock);
    for (int k = 0; k < 4; k++) {
        float x = 128, y = float(150 + 64 * k);
        blended(g);
        gsKit_prim_sprite_texture_3d(g, &resistor, x, y, 1, 0, 0, x + 64, y + 24, 1, 64, 24, neutral);
        opaque(g);
        for (int j = 0; j < 3; j++)
            gsKit_prim_sprite(g, x + 36 + 8 * j, y + 5, x + 40 + 8 * j, y + 20, 1,
                              rgba(255, 102, 0, 128));
    }
    blended(g);
    gsKit_prim_sprite_texture_3d(g, &cursor, 300, 200, 4, 0, 0, 332, 232, 4, 32, 32, neutral);
    gsKit_queue_exec(g);
    gsKit_queue_reset(g->Per_Queue);
}

}  // namespace heavy
