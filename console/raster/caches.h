// SPDX-License-Identifier: MIT
// The rasterizer's caches of sampling work: texel columns and texel rows that sprites share.
#pragma once

#include <cstring>
#include <type_traits>

#include "console/gs/kit.h"

namespace gs {

// The texel columns of a textured sprite's pixels x0..x0+n-1, followed by zeros up to
// GLYPH_ROW (into k.col_u).
const int *columns(Kit &k, const Command &c, int x0, int n);

// Whether a float is 0 or of a size between 1 and 4096, so that its difference with another
// such value or with a pixel number is exact in double. On its bits, which order as the sizes
// do: one range check rather than three comparisons of floats (a NaN's lie past 4096's).
inline bool exact_coordinate(float v)
{
    u32 bits;
    std::memcpy(&bits, &v, 4);
    bits &= 0x7fffffffu;
    constexpr u32 ONE = 0x3f800000u, MOST = 0x45800000u;   // 1.0f and 4096.0f
    return bits == 0 || bits - ONE <= MOST - ONE;
}

// What a glyph's columns are worked out for; false when its corners are not exact. The
// columns depend on the pixel only through p - x1, exact in double when the corners are exact
// coordinates, so a glyph at the same offset from the grid, width and texture range reuses a
// set: the glyphs of a text block sit at the same few dozen offsets.
inline bool columns_key(const Command &c, int x0, int n, Kit::ColumnsKey &key)
{
    if (!exact_coordinate(c.x1) || !exact_coordinate(c.x2)) return false;
    key = {double(x0) - double(c.x1), double(c.x2) - double(c.x1), c.u1, c.u2, c.tex.width,
           u8(n), 1};
    return true;
}

// A value's bits.
template <class T>
inline auto bits_of(T v)
{
    static_assert(sizeof(T) == 4 || sizeof(T) == 8);
    std::conditional_t<sizeof(T) == 4, u32, u64> b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// Compared bit for bit: a NaN in the u range finds its own set again, and the offsets and
// widths, exact, have one pattern of bits each (a difference of equal values is +0), as the
// table's hash takes them. Field by field, with no branch between: a key just worked out is
// still in registers, where a comparison of its bytes would wait for them to reach memory.
inline bool same_key(const Kit::ColumnsKey &had, const Kit::ColumnsKey &key)
{
    const int same = int(had.valid) & int(bits_of(had.from_x1) == bits_of(key.from_x1)) &
                     int(bits_of(had.width) == bits_of(key.width)) & int(bits_of(had.u1) == bits_of(key.u1)) &
                     int(bits_of(had.u2) == bits_of(key.u2)) & int(had.size == key.size) & int(had.n == key.n);
    return same != 0;
}

// line_columns when the copy kept for the piece's place does not hold its key. It works the
// key out again, so that the look at the copy keeps its key in registers.
const Kit::Columns &new_line_columns(Kit &k, const Command &c, int x0, int n, size_t piece);

// The texel columns of a glyph's pixels x0..x0+n-1 (n at most 16, the texture at most 32
// wide) as bytes, 0 from n on, and as a stepped run where they are one, from a small table of
// recent sets where they are worth keeping. `piece` says where the 16-pixel piece lies across
// the screen (x0 in steps of 8 pixels): a copy kept for the piece at the same place on the
// lines before is looked at first. A place on the screen rather than along the line, so that
// text blocks side by side, whose pens advance with different roundings, keep copies apart.
// Inline, that look: it is what most pieces of a text block come to.
inline const Kit::Columns &line_columns(Kit &k, const Command &c, int x0, int n, size_t piece)
{
    Kit::ColumnsKey key;
    if (columns_key(c, x0, n, key) && piece < k.line_cols.size() &&
        same_key(k.line_cols[piece].key, key))
        return k.line_cols[piece];
    return new_line_columns(k, c, x0, n, piece);
}

// The texel row of each screen row y0..y1-1 of a textured sprite into k.row_v, kept for the
// next sprite with the same rows. False when the sprite is taller than the table.
bool rows(Kit &k, const Command &c, int y0, int y1);

}  // namespace gs
