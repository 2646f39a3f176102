// SPDX-License-Identifier: MIT
// The rasterizer's 128-bit rows in SSE2 alone, for machines without AVX2 and for WebAssembly SIMD.
// The same rows as the AVX2 ones (console/raster/vector_rows.h says what each does), four pixels a
// register and SSE2 instructions only, which every x86-64 has and emscripten maps to
// WebAssembly's 128-bit SIMD (-msimd128 -msse2). The integer arithmetic is the portable rows',
// so the picture does not depend on the path.
#include <emmintrin.h>

#include <cstring>

#include "console/raster/vector_rows.h"

namespace gs {

namespace {

using u8 = uint8_t;
using u16 = uint16_t;
using u32 = uint32_t;
using u64 = uint64_t;

// (x - y) * a >> 7 + y on 16-bit channels, the blend's shift arithmetic: exact while every
// product fits 16 bits, so for alphas of at most 128.
inline __m128i blend16(__m128i x, __m128i y, __m128i a)
{
    return _mm_add_epi16(_mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(x, y), a), 7), y);
}

// `yes` where the mask is set, `no` elsewhere.
inline __m128i select(__m128i mask, __m128i yes, __m128i no)
{
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// The 16-bit lanes where z passes the depth test, z >= stored (unsigned): stored - z
// saturates to 0 exactly then.
inline __m128i passes(__m128i z, __m128i stored)
{
    return _mm_cmpeq_epi16(_mm_subs_epu16(stored, z), _mm_setzero_si128());
}

// Each 16-bit lane of four pixels (lanes 4h..4h+3 of a pair of 8-lane registers) copied to
// both halves of its pixel's 32 bits.
inline __m128i widen(const __m128i w16[2], int h)
{
    const __m128i w = w16[h / 2];
    return h % 2 ? _mm_unpackhi_epi16(w, w) : _mm_unpacklo_epi16(w, w);
}

// The rows of one piece. The coverage is made 0 from n on, and where the depth test fails,
// and only the other pixels have their alpha cleared before the blend: so every pixel the
// piece does not draw comes out of the blend as it was, and is stored back with the rest
// with no select. Test and Scaled (a colour alpha other than 128) are template parameters so
// that the rows without them carry none of their work.
template <bool Test, bool Scaled>
void piece_rows(u32 *d, u16 *zp, size_t stride, int count, const int *rows, int tw,
                const GlyphPiece &p, u32 colour, u16 z, bool write)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i inside8 = _mm_cmpgt_epi8(_mm_set1_epi8(char(p.n)),
                                           _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
    const __m128i inside[2] = {_mm_unpacklo_epi8(inside8, inside8), _mm_unpackhi_epi8(inside8, inside8)};
    const __m128i alpha_bytes = _mm_set1_epi32(int(0xff000000u));
    __m128i clear[4];
    for (int h = 0; h < 4; h++) clear[h] = _mm_and_si128(widen(inside, h), alpha_bytes);
    // A stepped run of columns is two loads a row, one of them a byte further on, and a
    // select between them that also drops the pixels from n on; a run with no step (most
    // pieces) is one load, and other columns are picked a byte at a time.
    const __m128i skips =
        p.stepped ? _mm_load_si128(reinterpret_cast<const __m128i *>(p.step)) : zero;
    const __m128i next = _mm_and_si128(skips, inside8), same = _mm_andnot_si128(skips, inside8);
    const bool run = p.stepped && _mm_movemask_epi8(_mm_cmpeq_epi8(skips, zero)) == 0xffff;
    const u8 *cols = p.cols;
    const __m128i cav = _mm_set1_epi16(short(colour >> 24));
    // The text colour's red and blue, and its green and 128 for alpha, as 16-bit channels
    // beside each other, as each pixel's even and odd bytes are taken: the destination's
    // alpha is cleared before the blend, so that channel comes out as (128 - 0) * As >> 7 =
    // As, the source alpha the blend stores.
    const __m128i cs_even = _mm_set1_epi32(int((colour & 0xff) | (colour >> 16 & 0xff) << 16));
    const __m128i cs_odd = _mm_set1_epi32(int((colour >> 8 & 0xff) | 128u << 16));
    const __m128i even = _mm_set1_epi16(0xff);
    const __m128i zv = _mm_set1_epi16(short(z));
    const __m128i z_inside[2] = {_mm_and_si128(zv, inside[0]), _mm_and_si128(zv, inside[1])};
    const bool full = p.n == 16;
    for (int r = 0; r < count; r++, d += stride, zp += stride) {
        const u8 *ar = p.alpha + size_t(rows[r]) * size_t(tw);
        // The row's 16 coverage bytes by their columns.
        __m128i t;
        if (run) {
            t = _mm_loadu_si128(reinterpret_cast<const __m128i *>(ar + p.base));
            if (!full) t = _mm_and_si128(t, inside8);
        } else if (p.stepped) {
            const u8 *from = ar + p.base;
            t = _mm_or_si128(_mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(from + 1)), next),
                             _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(from)), same));
        } else {
            t = _mm_cvtsi32_si128(ar[cols[0]] | ar[cols[1]] << 8);
            t = _mm_insert_epi16(t, ar[cols[2]] | ar[cols[3]] << 8, 1);
            t = _mm_insert_epi16(t, ar[cols[4]] | ar[cols[5]] << 8, 2);
            t = _mm_insert_epi16(t, ar[cols[6]] | ar[cols[7]] << 8, 3);
            t = _mm_insert_epi16(t, ar[cols[8]] | ar[cols[9]] << 8, 4);
            t = _mm_insert_epi16(t, ar[cols[10]] | ar[cols[11]] << 8, 5);
            t = _mm_insert_epi16(t, ar[cols[12]] | ar[cols[13]] << 8, 6);
            t = _mm_insert_epi16(t, ar[cols[14]] | ar[cols[15]] << 8, 7);
            t = _mm_and_si128(t, inside8);
        }
        // The source alpha, texel alpha times the colour's >> 7 (at most 128 here).
        if (Scaled)
            t = _mm_packus_epi16(_mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(t, zero), cav), 7),
                                 _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(t, zero), cav), 7));
        __m128i *zq = reinterpret_cast<__m128i *>(zp);
        __m128i zs[2] = {zero, zero}, drawn[2] = {inside[0], inside[1]};
        if (Test) {
            zs[0] = _mm_loadu_si128(zq), zs[1] = _mm_loadu_si128(zq + 1);
            for (int i = 0; i < 2; i++) drawn[i] = _mm_and_si128(passes(zv, zs[i]), inside[i]);
            t = _mm_and_si128(t, _mm_packs_epi16(drawn[0], drawn[1]));
        }
        // Four pixels whose source alphas are all 0 need no arithmetic: the blend leaves
        // their colour as it is and stores alpha 0 (most of a glyph's cell is such pixels).
        const int none = _mm_movemask_epi8(_mm_cmpeq_epi8(t, zero));
        const __m128i a16[2] = {_mm_unpacklo_epi8(t, zero), _mm_unpackhi_epi8(t, zero)};
        for (int h = 0; h < 4; h++) {
            __m128i *dp = reinterpret_cast<__m128i *>(d + 4 * h);
            __m128i out = _mm_andnot_si128(Test ? _mm_and_si128(widen(drawn, h), alpha_bytes) : clear[h],
                                           _mm_loadu_si128(dp));
            if ((none >> 4 * h & 15) != 15) {
                // (Cs - Cd) * As >> 7 + Cd on the even and the odd bytes of the four pixels,
                // each pixel's alpha in both of its 16-bit halves. Each channel comes out
                // between the two it blends, so a byte, and the two halves go back together
                // with no saturation.
                const __m128i a = widen(a16, h);
                const __m128i e = blend16(cs_even, _mm_and_si128(out, even), a);
                const __m128i o = blend16(cs_odd, _mm_srli_epi16(out, 8), a);
                out = _mm_or_si128(e, _mm_slli_epi16(o, 8));
            }
            _mm_storeu_si128(dp, out);
        }
        if (!write) continue;
        if (Test) {
            // Where the test passed the piece's depth is the greater: z_inside - stored
            // saturates to 0 everywhere else.
            for (int i = 0; i < 2; i++)
                _mm_storeu_si128(zq + i, _mm_add_epi16(zs[i], _mm_subs_epu16(z_inside[i], zs[i])));
        } else if (full) {
            _mm_storeu_si128(zq, zv), _mm_storeu_si128(zq + 1, zv);
        } else {
            for (int i = 0; i < 2; i++)
                _mm_storeu_si128(zq + i, _mm_or_si128(_mm_andnot_si128(inside[i], _mm_loadu_si128(zq + i)),
                                                      z_inside[i]));
        }
    }
}

void glyph_rows(u32 *frame, u16 *depth, size_t stride, int count, const int *rows, int tw,
                const GlyphPiece *pieces, int m, u32 colour, u16 z, bool test, bool write, bool)
{
    using Rows = void (*)(u32 *, u16 *, size_t, int, const int *, int, const GlyphPiece &, u32, u16, bool);
    static constexpr Rows OF[2][2] = {{piece_rows<false, false>, piece_rows<false, true>},
                                      {piece_rows<true, false>, piece_rows<true, true>}};
    const Rows rows_of = OF[test][colour >> 24 != 128];
    for (const GlyphPiece *p = pieces; p < pieces + m; p++)
        rows_of(frame + p->x, depth + p->x, stride, count, rows, tw, *p, colour, z, write);
}

// The sprite blend on the even and the odd bytes of four pixels, as the glyph rows do it.
// The odd register's alpha lane is weighted so that it comes out as the source alpha, what
// the blend stores: with 128 when the source comes first, (As - Ad) * 128 >> 7 + Ad = As, and
// with 0 when it comes last, (Ad - As) * 0 >> 7 + As = As.
template <bool SrcFirst, bool Test>
int sprite_row_of(const u32 *src, u32 *dst, u16 *zb, int n, u16 z, bool write)
{
    const int whole = n & ~3;
    // The greatest of each byte over the row: its alpha bytes say whether any is above 128.
    __m128i most = _mm_setzero_si128();
    for (int i = 0; i < whole; i += 4)
        most = _mm_max_epu8(most, _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i)));
    if (_mm_movemask_epi8(_mm_cmpgt_epi32(_mm_srli_epi32(most, 24), _mm_set1_epi32(128)))) return -1;
    for (int i = whole; i < n; i++)
        if ((src[i] >> 24) > 128) return -1;

    const __m128i even = _mm_set1_epi16(0xff);
    const __m128i last = _mm_set1_epi32(SrcFirst ? 128 << 16 : 0);
    const __m128i zv = _mm_set1_epi16(short(z));
    for (int i = 0; i < whole; i += 4) {
        const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i));
        __m128i *dp = reinterpret_cast<__m128i *>(dst + i);
        const __m128i dv = _mm_loadu_si128(dp);
        // Each pixel's alpha in both its 16-bit halves, and in the first with the alpha
        // lane's weight in the second.
        const __m128i a_odd = _mm_or_si128(_mm_srli_epi32(sv, 24), last);
        const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(_mm_srli_epi32(sv, 24), 0xa0), 0xa0);
        const __m128i se = _mm_and_si128(sv, even), so = _mm_srli_epi16(sv, 8);
        const __m128i de = _mm_and_si128(dv, even), dn = _mm_srli_epi16(dv, 8);
        const __m128i e = SrcFirst ? blend16(se, de, a) : blend16(de, se, a);
        const __m128i o = SrcFirst ? blend16(so, dn, a_odd) : blend16(dn, so, a_odd);
        const __m128i out = _mm_or_si128(e, _mm_slli_epi16(o, 8));
        __m128i *zp = reinterpret_cast<__m128i *>(zb + i);
        if (Test) {
            const __m128i zs = _mm_loadl_epi64(zp), pass = passes(zv, zs);
            _mm_storeu_si128(dp, select(_mm_unpacklo_epi16(pass, pass), out, dv));
            // Where the test passed z is the greater depth: z - stored saturates to 0
            // everywhere else.
            if (write) _mm_storel_epi64(zp, _mm_add_epi16(zs, _mm_subs_epu16(zv, zs)));
        } else {
            _mm_storeu_si128(dp, out);
            if (write) _mm_storel_epi64(zp, zv);
        }
    }
    return whole;
}

int sprite_row(bool src_first, const u32 *src, u32 *dst, u16 *zb, int n, u16 z, bool test,
               bool write)
{
    using Row = int (*)(const u32 *, u32 *, u16 *, int, u16, bool);
    static constexpr Row OF[2][2] = {{sprite_row_of<false, false>, sprite_row_of<false, true>},
                                     {sprite_row_of<true, false>, sprite_row_of<true, true>}};
    return OF[src_first][test](src, dst, zb, n, z, write);
}

// Fills `bytes` (at least 16) from p with a pattern of 2 or 4 bytes that p is aligned to:
// one unaligned store at each end and aligned stores between (a store across two cache lines
// costs two), which store some bytes twice with the same values.
inline void fill(u8 *p, size_t bytes, __m128i v)
{
    u8 *end = p + bytes;
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v);
    u8 *a = reinterpret_cast<u8 *>((reinterpret_cast<uintptr_t>(p) + 16) & ~uintptr_t(15));
    for (; a + 64 <= end; a += 64) {
        _mm_store_si128(reinterpret_cast<__m128i *>(a), v);
        _mm_store_si128(reinterpret_cast<__m128i *>(a + 16), v);
        _mm_store_si128(reinterpret_cast<__m128i *>(a + 32), v);
        _mm_store_si128(reinterpret_cast<__m128i *>(a + 48), v);
    }
    for (; a + 16 <= end; a += 16) _mm_store_si128(reinterpret_cast<__m128i *>(a), v);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(end - 16), v);
}

// One span of n pixels (none when n is 0), colour and depth. Up to 16 pixels take two
// overlapping stores of each buffer, or four, from both ends (they never reach past the
// span), so a span's length picks one path and no loop; longer ones fill each buffer.
inline void write_one(u32 *f, u16 *d, int n, u32 colour, u16 z)
{
    const __m128i cv = _mm_set1_epi32(int(colour)), zv = _mm_set1_epi16(short(z));
    __m128i *fq = reinterpret_cast<__m128i *>(f), *dq = reinterpret_cast<__m128i *>(d);
    if (n > 16) {
        fill(reinterpret_cast<u8 *>(f), size_t(n) * 4, cv);
        fill(reinterpret_cast<u8 *>(d), size_t(n) * 2, zv);
    } else if (n >= 8) {
        _mm_storeu_si128(fq, cv);
        _mm_storeu_si128(fq + 1, cv);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(f + n - 8), cv);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(f + n - 4), cv);
        _mm_storeu_si128(dq, zv);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d + n - 8), zv);
    } else if (n >= 4) {
        _mm_storeu_si128(fq, cv);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(f + n - 4), cv);
        _mm_storel_epi64(dq, zv);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(d + n - 4), zv);
    } else if (n >= 2) {
        const int zz = _mm_cvtsi128_si32(zv);
        _mm_storel_epi64(fq, cv);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(f + n - 2), cv);
        std::memcpy(d, &zz, 4);
        std::memcpy(d + n - 2, &zz, 4);
    } else if (n == 1) {
        *f = colour;
        *d = z;
    }
}

void write_spans(u32 *frame, u16 *depth, int count, const u16 *lo_, const u16 *hi_,
                 const u32 *colour_, const u16 *z_)
{
    for (int i = 0; i < count; i++) {
        const int lo = lo_[i];
        write_one(frame + lo, depth + lo, hi_[i] - lo, colour_[i], z_[i]);
    }
}

// Four texels from a row by their columns, the colour's modulation on vectors, Ct * Cv >> 7
// saturated to 255 per channel (128 leaves the texel as it is). The last few pixels take
// their columns from a copy padded with column 0, and only they are stored.
void texel_row(u32 *src, const u32 *row, const int *cols, int n, u32 colour)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i cv = _mm_unpacklo_epi8(_mm_set1_epi32(int(colour)), zero);
    const bool plain = colour == 0x80808080u;
    for (int i = 0; i < n; i += 4) {
        int tail[4] = {};
        const int *c = cols + i;
        const int left = n - i;
        if (left < 4) {
            for (int j = 0; j < left; j++) tail[j] = c[j];
            c = tail;
        }
        __m128i t = _mm_setr_epi32(int(row[c[0]]), int(row[c[1]]), int(row[c[2]]), int(row[c[3]]));
        if (!plain) {
            __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(t, zero), cv), 7);
            __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(t, zero), cv), 7);
            t = _mm_packus_epi16(lo, hi);
        }
        if (left >= 4) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(src + i), t);
        } else {
            alignas(16) u32 out[4];
            _mm_store_si128(reinterpret_cast<__m128i *>(out), t);
            for (int j = 0; j < left; j++) src[i + j] = out[j];
        }
    }
}

// Point sampling two pixels at a time: the same double arithmetic as texel_index(), in the
// same order. Clamping before the truncation gives the same texel as flooring first: floor
// is monotonic, and on values of at least 0 truncation is floor.
void texel_columns(int *cols, int n, int p0, double x1, double x2, double u1, double u2, int size)
{
    const __m128d from = _mm_set1_pd(x1), range = _mm_set1_pd(u2 - u1);
    const __m128d width = _mm_set1_pd(x2 - x1), start = _mm_set1_pd(u1);
    const __m128d zero = _mm_setzero_pd(), last = _mm_set1_pd(double(size - 1));
    for (int i = 0; i < n; i += 2) {
        __m128d p = _mm_cvtepi32_pd(_mm_setr_epi32(p0 + i, p0 + i + 1, 0, 0));
        __m128d f = _mm_add_pd(start, _mm_div_pd(_mm_mul_pd(_mm_sub_pd(p, from), range), width));
        // Below 0, and a NaN, take texel 0; past the end, the last texel.
        f = _mm_and_pd(f, _mm_cmpge_pd(f, zero));
        f = _mm_min_pd(f, last);
        __m128i t = _mm_cvttpd_epi32(f);
        cols[i] = _mm_cvtsi128_si32(t);
        if (i + 1 < n) cols[i + 1] = _mm_cvtsi128_si32(_mm_srli_si128(t, 4));
    }
}

}  // namespace

const VectorRows SSE2_ROWS = {glyph_rows, sprite_row, write_spans, texel_row, texel_columns};

}  // namespace gs
