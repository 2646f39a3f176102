// SPDX-License-Identifier: MIT
// The graphics kit's drawing rules for one pixel: the depth test, the blend unit, texel modulation and sampling.
#pragma once

#include <algorithm>
#include <cmath>

#include "console/gs.h"

namespace gs {

// A pixel passes the depth test when its depth is at least the stored one.
inline bool depth_passes(u16 z, u16 stored) { return z >= stored; }

// A, B and D pick the source colour (0), the destination colour (1) or zero (2); C picks the
// source alpha (0), the destination alpha (1) or the fixed alpha (2). The reserved value 3
// acts as 2.
constexpr int canon(int sel) { return sel == 3 ? 2 : sel; }

// The blend mode's four selectors as one number, 0..80: modes that blend alike share it.
constexpr int blend_index(u64 alpha)
{
    int a = canon(int(alpha & 3)), b = canon(int(alpha >> 2 & 3));
    int c = canon(int(alpha >> 4 & 3)), d = canon(int(alpha >> 6 & 3));
    return a + 3 * b + 9 * c + 27 * d;
}

template <int S>
inline int operand(int cs, int cd)
{
    return S == 0 ? cs : S == 1 ? cd : 0;
}

// ((A - B) * C >> 7) + D per colour channel, clamped to 0..255; the stored alpha is the
// source alpha.
template <int A, int B, int C, int D>
inline u32 blend_one(u32 s, u32 d, int fix)
{
    int c = C == 0 ? int(s >> 24) : C == 1 ? int(d >> 24) : fix;
    u32 o = s & 0xff000000u;
    for (int sh = 0; sh < 24; sh += 8) {
        int cs = int((s >> sh) & 255u), cd = int((d >> sh) & 255u);
        // An arithmetic shift: a negative difference rounds towards minus infinity.
        int v = (((operand<A>(cs, cd) - operand<B>(cs, cd)) * c) >> 7) + operand<D>(cs, cd);
        v = v < 0 ? 0 : v > 255 ? 255 : v;
        o |= u32(v) << sh;
    }
    return o;
}

// With the per-pixel flag, only a source alpha with its top bit set is blended.
inline bool alpha_bit(u32 s) { return (s >> 31) != 0; }
inline bool blends(bool per_pixel, u32 s) { return !per_pixel || alpha_bit(s); }

// A texel times the primitive's colour, Ct * Cv >> 7 per channel (128 leaves it unchanged).
inline u32 modulate(u32 t, u32 v)
{
    u32 o = 0;
    for (int sh = 0; sh < 32; sh += 8) {
        u32 m = (((t >> sh) & 255u) * ((v >> sh) & 255u)) >> 7;
        o |= std::min(m, 255u) << sh;
    }
    return o;
}

// A glyph texel modulated by the text colour: the texel is 128 in every colour channel, so
// that gives the colour itself and only the alpha needs the multiply.
inline u32 glyph_texel(u32 texel, u32 colour)
{
    return (colour & 0xffffffu) | std::min(((texel >> 24) * (colour >> 24)) >> 7, 255u) << 24;
}

// Point sampling: texel floor(u) of u = u1 + (p - x1) * (u2 - u1) / (x2 - x1), clamped to the
// texture (a NaN, from an infinite texture range, takes texel 0).
inline int texel_index(double p, double x1, double x2, double u1, double u2, int size)
{
    double f = std::floor(u1 + (p - x1) * (u2 - u1) / (x2 - x1));
    f = f >= 0 ? f : 0;
    f = f < double(size - 1) ? f : double(size - 1);
    return int(f);
}

}  // namespace gs
