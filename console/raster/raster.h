// SPDX-License-Identifier: MIT
// What the rasterizer's pieces share: the pixels a rectangle covers and which commands are glyphs.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "console/gs/kit.h"
#include "console/raster/rules.h"

namespace gs {

// ceil(v) clamped to [0, limit], v not a NaN: through a truncation rather than the library's
// ceil (x86-64's base instruction set has no rounding instruction), the same integer. The
// clamp comes first, on the float (limit is exact there), so that nothing branches.
inline int covered_edge(float v, int limit)
{
    v = std::min(std::max(v, 0.0f), float(limit));
    const int i = int(v);
    return i + (float(i) < v);
}

// The covered pixels of [a, b) (either order): p with min <= p < max, clipped to [0, limit).
// False when none are. Inline: the glyphs of a line of text ask it once each.
inline bool span(float a, float b, int limit, int &lo, int &hi)
{
    if (std::isnan(a) || std::isnan(b)) return false;
    lo = covered_edge(std::min(a, b), limit);
    hi = covered_edge(std::max(a, b), limit);
    return lo < hi;
}

// Whether a command is a glyph in the font's blend, which the fused glyph rows are for.
inline bool font_glyph(const Command &c)
{
    return c.op == Op::sprite_texture && c.glyph && c.blend && !c.per_pixel &&
           blend_index(c.alpha) == blend_index(GS_BLEND_BACK2FRONT);
}

}  // namespace gs
