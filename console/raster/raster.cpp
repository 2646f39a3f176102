// SPDX-License-Identifier: MIT
// The rasterizer's dispatch: which rows draw each command, from its shape, blend and the machine.
#include <algorithm>
#include <cstring>

#include "console/raster/caches.h"
#include "console/raster/pending.h"
#include "console/raster/raster.h"
#include "console/raster/rows.h"
#include "console/raster/text_lines.h"
#include "console/raster/vector_rows.h"

namespace gs {

namespace {

// The pixels one command covers and the depth rule it draws them with.
struct Area {
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    bool test = false, write = false;
    u16 z = 0;
    int n() const { return x1 - x0; }
};

// A clear covers the whole screen at depth 0 with the depth test suspended.
bool cover(const Kit &k, const Command &c, Area &a)
{
    if (c.op == Op::clear) {
        a.x0 = 0, a.x1 = k.width, a.y0 = 0, a.y1 = k.height;
    } else if (!span(c.x1, c.x2, k.width, a.x0, a.x1) || !span(c.y1, c.y2, k.height, a.y0, a.y1)) {
        return false;
    }
    a.test = c.depth_test && c.op != Op::clear;
    a.write = c.depth_write || c.op == Op::clear;
    a.z = c.op == Op::clear ? 0 : c.z;
    return true;
}

// Each row's greatest stored depth is kept as an upper bound: where it is not above z, every
// pixel passes and the row is drawn without testing.
bool may_fail(const Kit &k, const Area &a, int y)
{
    return a.test && !depth_passes(a.z, k.row_max[size_t(y)]);
}

// Whether a pixel anywhere in the command's rows may fail: from the greatest of their bounds,
// one pass the compiler does a vector at a time, rather than a test a row.
bool any_may_fail(const Kit &k, const Area &a)
{
    if (!a.test) return false;
    const u16 *bound = k.row_max.data();
    u16 most = 0;
    for (int y = a.y0; y < a.y1; y++) most = std::max(most, bound[y]);
    return !depth_passes(a.z, most);
}

// Raises the bounds of the command's rows for the depth it stored there (a clear resets
// them), once its rows are drawn: each row's test read only its own bound.
void stored(Kit &k, const Command &c, const Area &a)
{
    if (!a.write) return;
    u16 *bound = k.row_max.data();
    if (c.op == Op::clear) {
        std::fill(bound + a.y0, bound + a.y1, u16(0));
        return;
    }
    for (int y = a.y0; y < a.y1; y++) bound[y] = std::max(bound[y], a.z);
}

// Whether a flat colour comes out of the blend unit the same over any destination, and as
// what. Conservative: when unsure it says no and the pixel-by-pixel path runs.
bool constant_output(const Command &c, u32 &out)
{
    if (!c.blend || !blends(c.per_pixel, c.colour)) {
        out = c.colour;
        return true;
    }
    int a = canon(int(c.alpha & 3)), b = canon(int(c.alpha >> 2 & 3));
    int sc = canon(int(c.alpha >> 4 & 3)), d = canon(int(c.alpha >> 6 & 3));
    int k = sc == 0 ? int(c.colour >> 24) : int(c.alpha >> 32 & 0xff);
    bool constant = false;
    if (a != 1 && b != 1 && d != 1 && sc != 1) constant = true;         // no destination term
    else if (d != 1 && (a == b || (sc != 1 && k == 0))) constant = true; // product is zero
    else if (a == 0 && b == 1 && d == 1 && sc != 1 && k == 128) constant = true;  // Cs exactly
    if (constant) out = blend_pixel(c.alpha, c.per_pixel, c.colour, 0);
    return constant;
}

// A flat colour the blend makes the same everywhere: block fills, or pending spans where
// every pixel passes and depth is written.
void fill_flat(Kit &k, const Command &c, const Area &a, u32 colour)
{
    if (a.write && lazy_fills && !any_may_fail(k, a)) {
        // The usual case, every pixel of every row passing: all the rows pending.
        pend_fill_rows(k, a.y0, a.y1, a.x0, a.x1, colour, a.z);
        stored(k, c, a);
        return;
    }
    u32 *frame = k.frame(k.draw);
    u16 *depth = k.depth();
    FillMemo memo;
    for (int y = a.y0; y < a.y1; y++) {
        bool fails = may_fail(k, a, y);
        if (a.write && !fails && lazy_fills) {
            pend_fill(k, y, a.x0, a.x1, colour, a.z, memo);
            continue;
        }
        size_t at = size_t(y) * size_t(k.width) + size_t(a.x0);
        if (k.pending && overlaps_pending(k, y, a.x0, a.x1)) take_pending(k, y, a.x0, a.x1, true);
        fill_row(frame + at, depth + at, colour, a.n(), a.z, fails, a.write);
    }
    stored(k, c, a);
}

// A glyph in the font's blend, one fused row call per row.
void draw_glyph(Kit &k, const Command &c, const Area &a, const int *cols)
{
    const VectorRows *vec = vector_rows();
    OweMemo owed;
    for (int y = a.y0; y < a.y1; y++) {
        size_t at = size_t(y) * size_t(k.width) + size_t(a.x0);
        owe_row(k, y, a.x0, a.x1, vec, owed);
        const u32 *texels = c.tex.data + size_t(k.row_v[size_t(y - a.y0)]) * size_t(c.tex.width);
        glyph_row(k.frame(k.draw) + at, k.depth() + at, texels, cols, a.n(), c.colour, a.z,
                  may_fail(k, a, y), a.write);
    }
    stored(k, c, a);
}

// Whether n texel columns are one run, each the one after the column before.
bool consecutive(const int *cols, int n)
{
    bool run = true;
    for (int i = 1; i < n; i++) run &= cols[i] == cols[0] + i;
    return run;
}

// Any other command: its source row (flat or textured) blended or merged into each row.
void draw_rows(Kit &k, const Command &c, const Area &a, const int *cols, bool rows_ready)
{
    u32 *frame = k.frame(k.draw);
    u16 *depth = k.depth();
    const int n = a.n();
    const int mode = blend_index(c.alpha);
    BlendRow blend = c.blend ? blend_rows[size_t(mode)] : nullptr;
    const int fix = int(c.alpha >> 32 & 0xff);
    const VectorRows *vec = vector_rows();
    // The two modes sprites are drawn with have vector rows of their own.
    const bool src_first = mode == blend_index(GS_BLEND_BACK2FRONT);
    const bool vector_blend = vec && blend && !c.per_pixel && (src_first || mode == blend_index(1));
    const int padded = (n + ROW_BLOCK - 1) / ROW_BLOCK * ROW_BLOCK;
    u32 *const scratch = k.row_src.data();
    // A sprite drawn texel for texel in the neutral colour takes its source pixels straight
    // from the texture's rows, where nothing reads past the row's n pixels.
    const bool direct = c.op == Op::sprite_texture && !c.glyph && c.colour == 0x80808080u &&
                        (n == padded || !blend) && consecutive(cols, n);
    OweMemo owed;
    for (int y = a.y0; y < a.y1; y++) {
        size_t at = size_t(y) * size_t(k.width) + size_t(a.x0);
        owe_row(k, y, a.x0, a.x1, vec, owed);
        const u32 *src = scratch;
        if (c.op == Op::sprite_texture) {
            int v = rows_ready ? k.row_v[size_t(y - a.y0)]
                               : texel_index(y, c.y1, c.y2, c.v1, c.v2, c.tex.height);
            const u32 *row = c.tex.data + size_t(v) * size_t(c.tex.width);
            if (direct) src = row + cols[0];
            else if (vec && !c.glyph) vec->texel_row(scratch, row, cols, n, c.colour);
            else texel_row(scratch, row, cols, n, c.colour, c.glyph);
        }
        const bool fails = may_fail(k, a, y);
        const int done = vector_blend ? vec->sprite_row(src_first, src, frame + at, depth + at, n,
                                                        a.z, fails, a.write)
                                      : -1;
        if (done >= 0) {
            if (done < n)
                blend(src + done, frame + at + done, depth + at + done, n - done, fix,
                      c.per_pixel, a.z, fails, a.write);
        } else if (blend && n == padded) {
            // A whole number of blocks: blended where it lies.
            blend(src, frame + at, depth + at, n, fix, c.per_pixel, a.z, fails, a.write);
        } else if (blend) {
            // Through scratch rows padded to whole blocks, so short rows (a glyph's 16
            // pixels) run on vectors too; the padding is blended but never stored.
            std::memcpy(k.row_dst.data(), frame + at, size_t(n) * 4);
            std::memcpy(k.row_z.data(), depth + at, size_t(n) * 2);
            blend(src, k.row_dst.data(), k.row_z.data(), padded, fix, c.per_pixel, a.z, fails,
                  a.write);
            std::memcpy(frame + at, k.row_dst.data(), size_t(n) * 4);
            std::memcpy(depth + at, k.row_z.data(), size_t(n) * 2);
        } else {
            merge_row(frame + at, depth + at, src, n, a.z, fails, a.write);
        }
    }
    stored(k, c, a);
}

}  // namespace

u32 blend_pixel(u64 alpha, bool per_pixel, u32 src, u32 dst)
{
    u16 z = 0;
    blend_rows[size_t(blend_index(alpha))](&src, &dst, &z, 1, int(alpha >> 32 & 0xff), per_pixel,
                                           0, false, false);
    return dst;
}

void rasterize(Kit &k, const Command &c)
{
    Area a;
    if (!cover(k, c, a)) return;
    const int *cols = nullptr;   // a textured sprite's texel columns
    if (c.op != Op::sprite_texture) {
        u32 colour;
        if (constant_output(c, colour)) {
            if (c.op == Op::clear && lazy_fills) {
                // Every pixel becomes this colour at depth 0: kept as pending spans for now.
                pend_clear(k, colour);
                std::fill(k.row_max.begin(), k.row_max.end(), 0);
            } else {
                fill_flat(k, c, a, colour);
            }
            return;
        }
        if (c.op == Op::clear) settle(k);
        std::fill(k.row_src.begin(), k.row_src.begin() + a.n(), c.colour);
    } else {
        if (!c.tex.data || c.tex.width <= 0 || c.tex.height <= 0) return;
        cols = columns(k, c, a.x0, a.n());
    }
    const bool rows_ready = c.op == Op::sprite_texture && rows(k, c, a.y0, a.y1);
    if (font_glyph(c) && a.n() <= GLYPH_ROW && a.x0 + GLYPH_ROW <= k.width && rows_ready)
        draw_glyph(k, c, a, cols);
    else
        draw_rows(k, c, a, cols, rows_ready);
}

void rasterize_queue(Kit &k, const std::vector<Command> &queue)
{
    const Command *q = queue.data();
    const VectorRows *vec = vector_rows();
    for (size_t i = 0, count = queue.size(); i < count;) {
        if (size_t m = vec && q[i].glyph ? glyph_line(k, *vec, q + i, count - i) : 0) {
            i += m;
            continue;
        }
        rasterize(k, q[i]);
        i++;
    }
}

}  // namespace gs
