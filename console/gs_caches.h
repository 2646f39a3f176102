// SPDX-License-Identifier: MIT
// The rasterizer's caches of sampling work: texel columns and texel rows that sprites share.
#pragma once

#include "console/gs_kit.h"

namespace gs {

// The texel columns of a textured sprite's pixels x0..x0+n-1, followed by zeros up to
// GLYPH_ROW (into k.col_u).
const int *columns(Kit &k, const Command &c, int x0, int n);

// The texel columns of a glyph's pixels x0..x0+n-1 (n at most 16, the texture at most 32
// wide) as bytes, 0 from n on, and as a stepped run where they are one, from a small table of
// recent sets where they are worth keeping. `piece` says where the 16-pixel piece lies along
// its line of text (in steps of 8 pixels from the line's first glyph): a copy kept for the
// piece at the same place on the lines before is looked at first.
const Kit::Columns &line_columns(Kit &k, const Command &c, int x0, int n, size_t piece);

// The texel row of each screen row y0..y1-1 of a textured sprite into k.row_v, kept for the
// next sprite with the same rows. False when the sprite is taller than the table.
bool rows(Kit &k, const Command &c, int y0, int y1);

}  // namespace gs
