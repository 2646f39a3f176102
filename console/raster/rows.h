// SPDX-License-Identifier: MIT
// The rasterizer's portable row loops: one command's pixels along one row, blended, tested and stored.
#pragma once

#include <array>

#include "console/gs.h"

namespace gs {

// Blended rows are processed in whole blocks of this many pixels.
constexpr int ROW_BLOCK = 16;
// The widest glyph row the fused glyph loop takes (a cell at scale 0.6 is 15 or 16 pixels).
constexpr int GLYPH_ROW = 16;

// Blends n source pixels over the frame and stores those that pass the depth test (when
// `test`), with their depth (when `write`). n is a whole number of blocks.
using BlendRow = void (*)(const u32 *src, u32 *dst, u16 *zb, int n, int fix, bool per_pixel,
                          u16 z, bool test, bool write);
// The blend row of each blend_index().
extern const std::array<BlendRow, 81> blend_rows;

// Fills n pixels with one colour and depth where they pass the test.
void fill_row(u32 *dst, u16 *zb, u32 colour, int n, u16 z, bool test, bool write);
// Stores n finished pixels where they pass the test.
void merge_row(u32 *dst, u16 *zb, const u32 *out, int n, u16 z, bool test, bool write);
// The n source pixels of a textured sprite's row: texel row[cols[i]] modulated by the colour
// (a glyph's texels by the text colour).
void texel_row(u32 *src, const u32 *row, const int *cols, int n, u32 colour, bool glyph);
// One row of a glyph in the font's blend, fetched, blended and tested in one pass over
// GLYPH_ROW pixels. Pixels from n on are read and written back unchanged; the caller makes
// sure all GLYPH_ROW lie inside the row and that cols[n..] name real texels.
void glyph_row(u32 *dst, u16 *zb, const u32 *texels, const int *cols, int n, u32 colour, u16 z,
               bool test, bool write);
// Writes one colour and depth into [lo, hi) of a row.
void write_span(u32 *frame, u16 *depth, int lo, int hi, u32 colour, u16 z);
// The texel of each of the n pixels from p0 on, by texel_index().
void texel_columns(int *cols, int n, int p0, double x1, double x2, double u1, double u2, int size);

}  // namespace gs
