// SPDX-License-Identifier: MIT
// The hand-written vector rows, one table of entry points per instruction set, chosen at run time.
#pragma once

#include <cstddef>
#include <cstdint>

// Only plain declarations here, nothing inline: the files that fill these tables are compiled
// for instruction sets the machine may lack, so they share no code with the rest of the
// program (the linker could otherwise keep their copy of it for everyone).
namespace gs {

// One 16-pixel piece of a glyph on a line of text, as the vector glyph rows take it: `cols`
// holds the texel columns of its n pixels and then 0, below 16 (below 32 when the line's
// glyphs are wide). When the columns are a stepped run, `stepped` is set and `step` and
// `base` say so: column i is base + i, plus 1 where step[i] is 0xff.
struct GlyphPiece {
    alignas(16) uint8_t cols[16];
    alignas(16) uint8_t step[16];
    const uint8_t *alpha;   // the glyph's coverage
    int x;                  // its first pixel's column on the screen
    int n;
    int base;
    bool stepped;
};

struct VectorRows {
    // The rows of the glyph pieces of one line in the font's blend, (Cs - Cd) * As / 128 + Cd,
    // 16 pixels a piece, piece after piece in order (they may overlap). Only for text colours
    // whose alpha is at most 128. `frame` and `depth` point at the line's first row, at pixel
    // 0 of the pieces' x; rows are `stride` apart; all 16 pixels of each piece's rows lie
    // inside the screen; `rows` holds each row's texel row; each glyph's coverage is `tw`
    // bytes a texel row with 32 readable bytes past any row's end. Pixels from a piece's n on
    // are left as they are.
    void (*glyph_rows)(uint32_t *frame, uint16_t *depth, size_t stride, int count, const int *rows,
                       int tw, const GlyphPiece *pieces, int m, uint32_t colour, uint16_t z,
                       bool test, bool write, bool wide);
    // Blends a row of n source pixels over the frame in one of the two modes sprites are drawn
    // with: (Cs - Cd) * As / 128 + Cd when `src_first`, (Cd - Cs) * As / 128 + Cs if not, then
    // tests and stores as the blend rows do. Returns how many leading pixels it drew, the rest
    // being the portable rows' to do; or -1, having written nothing, if a source alpha is
    // above 128.
    int (*sprite_row)(bool src_first, const uint32_t *src, uint32_t *dst, uint16_t *zb, int n,
                      uint16_t z, bool test, bool write);
    // Writes `count` spans of one row, span i being colour[i] and depth z[i] over [lo[i], hi[i]).
    void (*write_spans)(uint32_t *frame, uint16_t *depth, int count, const uint16_t *lo,
                        const uint16_t *hi, const uint32_t *colour, const uint16_t *z);
    // The source pixels of a textured sprite's row, as texel_row() gives them (not glyphs).
    void (*texel_row)(uint32_t *src, const uint32_t *row, const int *cols, int n, uint32_t colour);
    // The texel of each of n pixels from p0 on, as texel_columns() gives them.
    void (*texel_columns)(int *cols, int n, int p0, double x1, double x2, double u1, double u2,
                          int size);
};

// The AVX2 rows (vector_rows_avx2.cpp) and the SSE2 rows (vector_rows_sse2.cpp), for builds
// that have them.
extern const VectorRows AVX2_ROWS;
extern const VectorRows SSE2_ROWS;

// The vector rows this run draws with: the widest the build has and the machine runs, up to
// row_path, or null for the portable rows alone.
const VectorRows *vector_rows();

}  // namespace gs
