// SPDX-License-Identifier: MIT
// The rasterizer's batching of text: the glyphs of one line drawn together through the vector glyph rows.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "console/raster/caches.h"
#include "console/raster/pending.h"
#include "console/raster/raster.h"
#include "console/raster/rows.h"
#include "console/raster/text_lines.h"
#include "console/raster/vector_rows.h"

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

// Whether `b` is a glyph that goes on the line that `a` (a glyph vector_glyph took) starts:
// the same rows, texel rows, texture size, colour and drawing state, so that all that is left
// to ask of it is where it lies across the screen. Compared bit for bit, which is
// stricter than ==: a glyph turned away is simply drawn on a line of its own. The leading
// fields (op, flags, depth and colour) are one comparison of their bytes, which hold no
// padding (whatever a queue slot held before may lie there).
bool same_line(const Kit &k, const Command &a, const Command &b, int &x0, int &x1)
{
    constexpr size_t HEAD = offsetof(Command, colour) + sizeof(u32);
    static_assert(HEAD == 6 + sizeof(u16) + sizeof(u32), "padding among the leading fields");
    return std::memcmp(&a, &b, HEAD) == 0 && a.alpha == b.alpha && bits_of(a.y1) == bits_of(b.y1) &&
           bits_of(a.y2) == bits_of(b.y2) && bits_of(a.v1) == bits_of(b.v1) && bits_of(a.v2) == bits_of(b.v2) &&
           b.tex.width == a.tex.width && b.tex.height == a.tex.height && b.tex.data &&
           b.tex.alpha && span(b.x1, b.x2, k.width, x0, x1) && fits_glyph_rows(k, x0, x1);
}

}  // namespace

// The rows' set-up (texel rows, what is still owed under them, their depth bounds) is done
// once for the line rather than once a glyph.
size_t glyph_line(Kit &k, const VectorRows &vec, const Command *q, size_t count)
{
    const Command &first = q[0];
    int x0, x1, y0, y1;
    if (!vector_glyph(k, first, x0, x1) || !span(first.y1, first.y2, k.height, y0, y1) ||
        !rows(k, first, y0, y1))
        return 0;
    // The line is gathered glyph by glyph, each cut into pieces of 16 pixels with their columns
    // (copied: a later piece's may take the same place in the caches).
    constexpr size_t MOST = 64;
    GlyphPiece pieces[MOST * (GLYPH_WIDE / GLYPH_ROW)];
    int count_pieces = 0;
    int lo = x0, hi = x1;
    const size_t most = std::min(count, MOST);
    size_t m = 0;
    do {
        const Command &c = q[m];
        for (int piece = x0; piece < x1; piece += GLYPH_ROW) {
            const int n = std::min(GLYPH_ROW, x1 - piece);
            const Kit::Columns &cols = line_columns(k, c, piece, n, size_t(piece) / 8);
            GlyphPiece &p = pieces[count_pieces++];
            std::memcpy(p.cols, cols.bytes, sizeof p.cols);
            if (cols.stepped) std::memcpy(p.step, cols.step, sizeof p.step);
            p.alpha = c.tex.alpha;
            p.x = piece;
            p.n = n;
            p.base = cols.base;
            p.stepped = cols.stepped;
        }
        lo = std::min(lo, x0), hi = std::max(hi, x1);
    } while (++m < most && same_line(k, first, q[m], x0, x1));
    // What is still owed under the line is written first (the rows read it), and the rows'
    // depth bounds are raised in the same pass (the vector rows do not read them). Writing a
    // pending span early never changes the picture: it holds what those pixels are.
    const bool write = first.depth_write;
    const u16 z = first.z;
    // The depth test is skipped where no stored depth on the rows is above the glyphs' (the
    // glyphs of one line store the same depth, so that stays true along it).
    u16 deepest = 0;
    u16 *bound = k.row_max.data();
    OweMemo owed;
    for (int y = y0; y < y1; y++) {
        owe_row(k, y, lo, hi, &vec, owed);
        deepest = std::max(deepest, bound[y]);
        if (write) bound[y] = std::max(bound[y], z);
    }
    const bool test = first.depth_test && !depth_passes(z, deepest);
    const size_t at = size_t(y0) * size_t(k.width);
    vec.glyph_rows(k.frame(k.draw) + at, k.depth() + at, size_t(k.width), y1 - y0, k.row_v.data(),
                   first.tex.width, pieces, count_pieces, first.colour, z, test, write,
                   first.tex.width > GLYPH_ROW);
    return m;
}

}  // namespace gs
