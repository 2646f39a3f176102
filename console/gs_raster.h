// SPDX-License-Identifier: MIT
// What the rasterizer's pieces share: the pixels a rectangle covers and which commands are glyphs.
#pragma once

#include <cstddef>

#include "console/gs_kit.h"
#include "console/gs_rules.h"

namespace gs {

// The covered pixels of [a, b) (either order): p with min <= p < max, clipped to [0, limit).
// False when none are.
bool span(float a, float b, int limit, int &lo, int &hi);

// Whether a command is a glyph in the font's blend, which the fused glyph rows are for.
inline bool font_glyph(const Command &c)
{
    return c.op == Op::sprite_texture && c.glyph && c.blend && !c.per_pixel &&
           blend_index(c.alpha) == blend_index(GS_BLEND_BACK2FRONT);
}

// Draws the glyphs of one line of text that start the queue at `q` through the vector glyph
// rows, as rasterize would one by one. Returns how many commands it drew, 0 when the first
// is not such a glyph or the machine has no such rows.
size_t glyph_line(Kit &k, const Command *q, size_t count);

}  // namespace gs
