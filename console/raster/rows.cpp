// SPDX-License-Identifier: MIT
// The rasterizer's portable row loops, written branch-free so the compiler runs them on vectors.
#include "console/raster/rows.h"

#include <cstring>
#include <utility>

#include "console/raster/rules.h"

namespace gs {

namespace {

// A mask of all ones when `b` holds: the loops select with masks rather than branch.
inline u32 all_if(bool b) { return 0u - u32(b); }

template <int A, int B, int C, int D>
void blend_row(const u32 *__restrict src, u32 *__restrict dst, u16 *__restrict zb, int n, int fix,
               bool per_pixel, u16 z, bool test, bool write)
{
    // Bitwise rather than logical operators, so nothing branches per pixel.
    const u32 untested = all_if(!test), every = all_if(!per_pixel), stores_z = all_if(write);
    for (int i = 0; i < n; i++) {
        u32 s = src[i], d = dst[i];
        u32 blended = all_if(alpha_bit(s)) | every;   // blends()
        u32 o = (blend_one<A, B, C, D>(s, d, fix) & blended) | (s & ~blended);
        u32 pass = all_if(depth_passes(z, zb[i])) | untested;
        dst[i] = (o & pass) | (d & ~pass);
        u32 stores = pass & stores_z;
        zb[i] = u16((u32(z) & stores) | (u32(zb[i]) & ~stores));
    }
}

template <size_t... I>
constexpr std::array<BlendRow, 81> make_rows(std::index_sequence<I...>)
{
    return {&blend_row<int(I % 3), int(I / 3 % 3), int(I / 9 % 3), int(I / 27 % 3)>...};
}

// Pixels that pass and the depth they leave, where not every pixel is known to pass.
template <bool Write>
void masked_store(u32 *__restrict dst, u16 *__restrict zb, const u32 *__restrict out, u32 colour,
                  bool flat, int n, u16 z)
{
    for (int i = 0; i < n; i++) {
        u32 pass = all_if(depth_passes(z, zb[i]));
        u32 o = flat ? colour : out[i];
        dst[i] = (o & pass) | (dst[i] & ~pass);
        if (Write) zb[i] = u16((u32(z) & pass) | (u32(zb[i]) & ~pass));
    }
}

}  // namespace

const std::array<BlendRow, 81> blend_rows = make_rows(std::make_index_sequence<81>{});

void fill_row(u32 *__restrict dst, u16 *__restrict zb, u32 colour, int n, u16 z, bool test,
              bool write)
{
    if (test) {
        u16 highest = 0;
        for (int i = 0; i < n; i++) highest = std::max(highest, zb[i]);
        if (!depth_passes(z, highest)) {
            (write ? masked_store<true> : masked_store<false>)(dst, zb, nullptr, colour, true, n, z);
            return;
        }
    }
    // Every pixel passes: one block store for the colour and one for the depth.
    std::fill(dst, dst + n, colour);
    if (write) std::fill(zb, zb + n, z);
}

void merge_row(u32 *__restrict dst, u16 *__restrict zb, const u32 *__restrict out, int n, u16 z,
               bool test, bool write)
{
    if (!test) {
        std::memcpy(dst, out, size_t(n) * 4);
        if (write) std::fill(zb, zb + n, z);
        return;
    }
    (write ? masked_store<true> : masked_store<false>)(dst, zb, out, 0, false, n, z);
}

void texel_row(u32 *__restrict src, const u32 *__restrict row, const int *__restrict cols, int n,
               u32 colour, bool glyph)
{
    if (glyph) {
        for (int i = 0; i < n; i++) src[i] = glyph_texel(row[cols[i]], colour);
    } else if (colour == 0x80808080u) {
        for (int i = 0; i < n; i++) src[i] = row[cols[i]];
    } else {
        for (int i = 0; i < n; i++) src[i] = modulate(row[cols[i]], colour);
    }
}

void glyph_row(u32 *__restrict dst, u16 *__restrict zb, const u32 *__restrict texels,
               const int *__restrict cols, int n, u32 colour, u16 z, bool test, bool write)
{
    // A fixed GLYPH_ROW pixels, so the loop is whole vectors with no scratch row.
    const u32 untested = all_if(!test), stores_z = all_if(write);
    for (int i = 0; i < GLYPH_ROW; i++) {
        u32 s = glyph_texel(texels[cols[i]], colour);
        u32 d = dst[i];
        u32 o = blend_one<0, 1, 0, 1>(s, d, 0);
        u32 pass = (all_if(depth_passes(z, zb[i])) | untested) & all_if(i < n);
        dst[i] = (o & pass) | (d & ~pass);
        u32 stores = pass & stores_z;
        zb[i] = u16((u32(z) & stores) | (u32(zb[i]) & ~stores));
    }
}

void write_span(u32 *__restrict frame, u16 *__restrict depth, int lo, int hi, u32 colour, u16 z)
{
    for (int i = lo; i < hi; i++) frame[i] = colour;
    for (int i = lo; i < hi; i++) depth[i] = z;
}

void texel_columns(int *__restrict cols, int n, int p0, double x1, double x2, double u1,
                   double u2, int size)
{
    for (int i = 0; i < n; i++) cols[i] = texel_index(double(p0 + i), x1, x2, u1, u2, size);
}

}  // namespace gs
