// SPDX-License-Identifier: MIT
// The rasterizer's batching of text: the glyphs of one line drawn together through the vector glyph rows.
#include <algorithm>
#include <cstring>

#include "console/gs_caches.h"
#include "console/gs_pending.h"
#include "console/gs_raster.h"
#include "console/gs_rows.h"
#include "console/gs_vector_rows.h"

namespace gs {

namespace {

// The widest glyph the vector glyph rows take, in texels and in pixels: two 16-pixel pieces
// over a texel row read as two 16-byte halves (the cached font scales up to 32 texels a cell).
constexpr int GLYPH_WIDE = 32;

// Whether the vector glyph rows can draw pixels x0..x1-1: at most GLYPH_WIDE of them, and
// every 16-pixel piece they are drawn in inside the row.
bool fits_glyph_rows(const Kit &k, int x0, int x1)
{
    const int n = x1 - x0;
    // Rounded up to whole pieces with a mask: g++ compiles the division to a divide.
    return n <= GLYPH_WIDE && x0 + ((n + GLYPH_ROW - 1) & -GLYPH_ROW) <= k.width;
}

// Whether a command is a glyph in the font's blend that the vector rows take, and its columns.
bool vector_glyph(const Kit &k, const Command &c, int &x0, int &x1)
{
    return font_glyph(c) && c.tex.data && c.tex.alpha && c.tex.width > 0 &&
           c.tex.width <= GLYPH_WIDE && c.tex.height > 0 && (c.colour >> 24) <= 128 &&
           span(c.x1, c.x2, k.width, x0, x1) && fits_glyph_rows(k, x0, x1);
}

// Whether a command is a glyph that goes on the line `a` (one that vector_glyph took) starts:
// the same rows, texel rows, texture size, colour and drawing state, so that all vector_glyph
// still has to ask of it is where it lies across the screen.
bool same_line(const Kit &k, const Command &a, const Command &b, int &x0, int &x1)
{
    return b.op == Op::sprite_texture && b.glyph && b.blend == a.blend &&
           b.per_pixel == a.per_pixel && b.alpha == a.alpha && b.y1 == a.y1 && b.y2 == a.y2 &&
           b.v1 == a.v1 && b.v2 == a.v2 && b.tex.width == a.tex.width &&
           b.tex.height == a.tex.height && b.colour == a.colour && b.z == a.z &&
           b.depth_test == a.depth_test && b.depth_write == a.depth_write && b.tex.data &&
           b.tex.alpha && span(b.x1, b.x2, k.width, x0, x1) && fits_glyph_rows(k, x0, x1);
}

}  // namespace

// The rows' set-up (texel rows, what is still owed under them, their depth bounds) is done
// once for the line rather than once a glyph.
size_t glyph_line(Kit &k, const Command *q, size_t count)
{
    const VectorRows *vec = vector_rows();
    const Command &first = q[0];
    int x0, x1, y0, y1;
    if (!vec || !vector_glyph(k, first, x0, x1) || !span(first.y1, first.y2, k.height, y0, y1) ||
        !rows(k, first, y0, y1))
        return 0;
    // The glyphs' first columns and widths, as the line is gathered.
    constexpr size_t MOST = 64;
    int from[MOST], width[MOST];
    from[0] = x0, width[0] = x1 - x0;
    int lo = x0, hi = x1;
    size_t m = 1;
    for (int a, b; m < std::min(count, MOST) && same_line(k, first, q[m], a, b); m++) {
        from[m] = a, width[m] = b - a;
        lo = std::min(lo, a), hi = std::max(hi, b);
    }
    // What is still owed under the line is written first (the rows read it), and the rows'
    // depth bounds are raised in the same pass (the vector rows do not read them). Writing a
    // pending span early never changes the picture: it holds what those pixels are.
    const bool write = first.depth_write;
    const u16 z = first.z;
    // The depth test is skipped where no stored depth on the rows is above the glyphs' (the
    // glyphs of one line store the same depth, so that stays true along it).
    bool test = false;
    if (first.depth_test)
        for (int y = y0; y < y1; y++) test |= !depth_passes(z, k.row_max[size_t(y)]);
    for (int y = y0; y < y1; y++) {
        owe_row(k, y, lo, hi);
        if (write) k.row_max[size_t(y)] = std::max(k.row_max[size_t(y)], z);
    }
    // In pieces of 16 pixels, each with its columns (copied: a later piece's may take the
    // same place in the caches), drawn in one call.
    GlyphPiece pieces[MOST * (GLYPH_WIDE / GLYPH_ROW)];
    int count_pieces = 0;
    for (size_t i = 0; i < m; i++) {
        const Command &c = q[i];
        for (int piece = from[i]; piece < from[i] + width[i]; piece += GLYPH_ROW) {
            const int n = std::min(GLYPH_ROW, from[i] + width[i] - piece);
            const Kit::Columns &cols = line_columns(k, c, piece, n, size_t(piece - from[0]) / 8);
            GlyphPiece &p = pieces[count_pieces++];
            std::memcpy(p.cols, cols.bytes, sizeof p.cols);
            if (cols.stepped) std::memcpy(p.step, cols.step, sizeof p.step);
            p.alpha = c.tex.alpha;
            p.x = piece;
            p.n = n;
            p.base = cols.base;
            p.stepped = cols.stepped;
        }
    }
    const size_t at = size_t(y0) * size_t(k.width);
    vec->glyph_rows(k.frame(k.draw) + at, k.depth() + at, size_t(k.width), y1 - y0, k.row_v.data(),
                    first.tex.width, pieces, count_pieces, first.colour, z, test, write,
                    first.tex.width > GLYPH_ROW);
    return m;
}

}  // namespace gs
