// SPDX-License-Identifier: MIT
// The rasterizer's batching of text: the glyphs of one line drawn together.
#pragma once

#include <cstddef>

#include "console/gs/kit.h"

namespace gs {

struct VectorRows;

// Draws the glyphs of one line of text that start the queue at `q` through the vector glyph
// rows `vec`, as rasterize would one by one. Returns how many commands it drew, 0 when the
// first is not such a glyph.
size_t glyph_line(Kit &k, const VectorRows &vec, const Command *q, size_t count);

}  // namespace gs
