// SPDX-License-Identifier: MIT
// A reference rasterizer for the graphics kit's queued commands: plain per-pixel code from docs/graphics.md.
// It shares nothing with console/gs but the command record it reads; a rule broken in the
// kit's rows, on any path, shows as a picture that differs from this one.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "console/gs.h"
#include "console/gs/kit.h"

namespace reference {

// A frame buffer and its depth buffer, row after row.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> colour;   // 0xAABBGGRR
    std::vector<uint16_t> depth;
};

// Rectangles are half-open, in either corner order: p is covered when a <= p < b or b <= p < a.
inline bool covers(double a, double b, int p) { return (a <= p && p < b) || (b <= p && p < a); }

inline int channel(uint32_t px, int i) { return int(px >> (8 * i) & 255); }

// The blend equation: ((A - B) * C >> 7) + D per colour channel, clamped to 0..255, the
// shift rounding towards minus infinity. A, B, D: 0 the source colour, 1 the destination, 2
// (and 3) zero; C: 0 the source alpha, 1 the destination alpha, 2 (and 3) the fixed alpha in
// bits 32-39. The stored alpha is the source alpha.
inline uint32_t blend(uint64_t mode, uint32_t src, uint32_t dst)
{
    auto colour = [&](int sel, int i) { return sel == 0 ? channel(src, i) : sel == 1 ? channel(dst, i) : 0; };
    int sel_c = int(mode >> 4 & 3);
    int c = sel_c == 0 ? channel(src, 3) : sel_c == 1 ? channel(dst, 3) : int(mode >> 32 & 255);
    uint32_t out = src & 0xff000000u;
    for (int i = 0; i < 3; i++) {
        int product = (colour(int(mode & 3), i) - colour(int(mode >> 2 & 3), i)) * c;
        int quotient = product / 128;
        if (product % 128 < 0) quotient--;   // division rounds towards zero; the rule, down
        int v = quotient + colour(int(mode >> 6 & 3), i);
        v = v < 0 ? 0 : v > 255 ? 255 : v;
        out |= uint32_t(v) << (8 * i);
    }
    return out;
}

// A texel modulated by the sprite's colour: min(255, Ct * Cv >> 7) for R, G, B and A.
inline uint32_t modulate(uint32_t texel, uint32_t colour)
{
    uint32_t out = 0;
    for (int i = 0; i < 4; i++) {
        int v = channel(texel, i) * channel(colour, i) / 128;
        out |= uint32_t(v > 255 ? 255 : v) << (8 * i);
    }
    return out;
}

// Point sampling: texel floor(u), u = u1 + (p - x1) * (u2 - u1) / (x2 - x1) in double,
// clamped to the texture (what is not a number takes texel 0).
inline int texel(int p, double x1, double x2, double u1, double u2, int size)
{
    double u = std::floor(u1 + (p - x1) * (u2 - u1) / (x2 - x1));
    if (!(u >= 0)) return 0;
    return u > size - 1 ? size - 1 : int(u);
}

// Draws one queued command over the picture.
inline void draw(Picture &pic, const gs::Command &c)
{
    const bool clear = c.op == gs::Op::clear;
    const bool textured = c.op == gs::Op::sprite_texture;
    if (textured && (!c.tex.data || c.tex.width <= 0 || c.tex.height <= 0)) return;
    // Glyphs always blend in the font's own mode, (Cs - Cd) * As / 128 + Cd, on every pixel.
    const bool blended = c.glyph ? true : c.blend != 0;
    const uint64_t mode = c.glyph ? uint64_t(GS_BLEND_BACK2FRONT) : c.alpha;
    const bool per_pixel = c.glyph ? false : c.per_pixel != 0;
    // A clear covers the screen at depth 0 with the depth test suspended and sets every depth.
    const uint16_t z = clear ? 0 : c.z;
    const bool test = !clear && c.depth_test;
    const bool write = clear || c.depth_write;
    std::vector<int> columns;   // the covered columns, the same on every row
    for (int x = 0; x < pic.width; x++)
        if (clear || covers(c.x1, c.x2, x)) columns.push_back(x);
    for (int y = 0; y < pic.height; y++) {
        if (!clear && !covers(c.y1, c.y2, y)) continue;
        for (int x : columns) {
            size_t at = size_t(y) * size_t(pic.width) + size_t(x);
            // Depth: greater than or equal passes. The alpha test's comparison passes every
            // pixel, so it has no step here.
            if (test && !(z >= pic.depth[at])) continue;
            uint32_t src = c.colour;
            if (textured) {
                int u = texel(x, c.x1, c.x2, c.u1, c.u2, c.tex.width);
                int v = texel(y, c.y1, c.y2, c.v1, c.v2, c.tex.height);
                src = modulate(c.tex.data[size_t(v) * size_t(c.tex.width) + size_t(u)], c.colour);
            }
            // With the per-pixel flag, only a source alpha with bit 7 set is blended.
            bool blends = blended && (!per_pixel || (src & 0x80000000u));
            pic.colour[at] = blends ? blend(mode, src, pic.colour[at]) : src;
            if (write) pic.depth[at] = z;   // transparent texels too
        }
    }
}

// The kit's draw buffer and depth buffer as they are now.
inline Picture snapshot(const GSGLOBAL *g)
{
    Picture pic;
    pic.width = g->Width, pic.height = g->Height;
    const size_t n = size_t(g->Width) * size_t(g->Height);
    const uint32_t *colour = con::gs_draw_buffer(g);
    const uint16_t *depth = con::gs_depth_buffer(g);
    pic.colour.assign(colour, colour + n);
    pic.depth.assign(depth, depth + n);
    return pic;
}

// The first pixel where the kit's buffers differ from the picture, or success.
inline ::testing::AssertionResult same_picture(const GSGLOBAL *g, const Picture &want)
{
    const uint32_t *colour = con::gs_draw_buffer(g);
    const uint16_t *depth = con::gs_depth_buffer(g);
    for (size_t i = 0; i < want.colour.size(); i++) {
        if (colour[i] != want.colour[i] || depth[i] != want.depth[i]) {
            char line[160];
            snprintf(line, sizeof line,
                     "(%zu, %zu): kit colour %08x depth %u, reference colour %08x depth %u",
                     i % size_t(want.width), i / size_t(want.width), colour[i], depth[i],
                     want.colour[i], want.depth[i]);
            return ::testing::AssertionFailure() << line;
        }
    }
    return ::testing::AssertionSuccess();
}

// Runs the queues (gsKit_queue_exec) and checks that the kit drew what the reference draws
// from the same commands over the same buffers.
inline ::testing::AssertionResult exec_matches_reference(GSGLOBAL *g)
{
    gs::Kit *k = gs::kit(g);
    if (!k || !k->screen) {
        gsKit_queue_exec(g);
        return ::testing::AssertionSuccess();
    }
    Picture want = snapshot(g);
    for (const GSQUEUE *q : {&k->per_queue, &k->os_queue})
        for (const gs::Command &c : q->commands) draw(want, c);
    gsKit_queue_exec(g);
    return same_picture(g, want);
}

}  // namespace reference
