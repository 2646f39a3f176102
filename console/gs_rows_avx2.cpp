// SPDX-License-Identifier: MIT
// The rasterizer's hand-written AVX2 rows: the glyph rows, the two sprite modes, pending spans, texel fetch.
// Compiled with -mavx2 and reached only through AVX2_ROWS once the CPU check has passed; the
// integer arithmetic is the portable rows', so the picture does not depend on the machine.
#include <immintrin.h>

#include "console/gs_vector_rows.h"

namespace gs {

namespace {

using u8 = uint8_t;
using u16 = uint16_t;
using u32 = uint32_t;
using u64 = uint64_t;

// Byte shuffles from a glyph row's 16 alpha bytes (in both halves of a register) for the
// pixels of block h (pixels 8h..8h+7): each pixel's alpha as four 16-bit words laid out as
// the destination's bytes are when widened (low: pixels 0, 1 and 4, 5 of the block; high: 2,
// 3 and 6, 7).
struct AlphaShuffles {
    alignas(32) u8 spread[2][2][32];
};
constexpr AlphaShuffles alpha_shuffles()
{
    AlphaShuffles a{};
    for (int h = 0; h < 2; h++)
        for (int hi = 0; hi < 2; hi++)
            for (int lane = 0; lane < 2; lane++)
                for (int j = 0; j < 2; j++)
                    for (int w = 0; w < 4; w++) {
                        int at = lane * 16 + j * 8 + w * 2;
                        a.spread[h][hi][at] = u8(8 * h + 4 * lane + 2 * hi + j);
                        a.spread[h][hi][at + 1] = 0x80;
                    }
    return a;
}
constexpr AlphaShuffles ALPHA_SHUFFLES = alpha_shuffles();


// (x - y) * a >> 7 + y on 16-bit channels, the blend's shift arithmetic: exact while every
// product fits 16 bits, so for alphas of at most 128.
inline __m256i blend16(__m256i x, __m256i y, __m256i a)
{
    return _mm256_add_epi16(_mm256_srai_epi16(_mm256_mullo_epi16(_mm256_sub_epi16(x, y), a), 7), y);
}


// Test is a template parameter so that without it the pixel masks are worked out once,
// outside the row loop.
template <bool Wide, bool Test>
void glyph_rows_of(u32 *frame, u16 *depth, size_t stride, int count, const int *rows,
                   const u8 *alpha, int tw, const u8 *cols, int n, u32 colour, u16 z, bool write)
{
    // The byte shuffle is the 16 columns as bytes (the ones from n on are 0); the pixels
    // inside the sprite are the lanes below n. When Wide, the first half of a texel row takes
    // the columns below 16 and the second the rest, less 16; a shuffle byte with its top bit
    // set picks 0, which is what the other half's columns get.
    const __m128i columns = _mm_load_si128(reinterpret_cast<const __m128i *>(cols));
    __m128i shuffle = columns, shuffle_hi = columns;
    if (Wide) {
        const __m128i upper = _mm_cmpgt_epi8(columns, _mm_set1_epi8(15));
        shuffle = _mm_or_si128(columns, _mm_and_si128(upper, _mm_set1_epi8(char(0x80))));
        shuffle_hi = _mm_sub_epi8(columns, _mm_set1_epi8(16));
    }
    const __m256i inside = _mm256_cmpgt_epi16(
        _mm256_set1_epi16(short(n)),
        _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
    const u32 ca = colour >> 24;
    const __m256i cav = _mm256_set1_epi16(short(ca));
    // The text colour as 16-bit channels, one pixel per 64 bits, with 128 for alpha: the
    // destination's alpha is cleared before the blend, so that channel comes out as
    // (128 - 0) * As >> 7 = As, the source alpha the blend stores.
    const __m256i cs = _mm256_set1_epi64x(
        (long long)(u64(colour & 0xff) | u64(colour >> 8 & 0xff) << 16 |
                    u64(colour >> 16 & 0xff) << 32 | u64(128) << 48));
    const __m256i zero = _mm256_setzero_si256();
    const __m256i zv = _mm256_set1_epi16(short(z));
    const __m256i rgb = _mm256_set1_epi32(0x00ffffff);
    const AlphaShuffles &sh = ALPHA_SHUFFLES;
    const __m256i spread[2][2] = {
        {_mm256_load_si256(reinterpret_cast<const __m256i *>(sh.spread[0][0])),
         _mm256_load_si256(reinterpret_cast<const __m256i *>(sh.spread[0][1]))},
        {_mm256_load_si256(reinterpret_cast<const __m256i *>(sh.spread[1][0])),
         _mm256_load_si256(reinterpret_cast<const __m256i *>(sh.spread[1][1]))}};
    for (int r = 0; r < count; r++) {
        u32 *d = frame + size_t(r) * stride;
        u16 *zp = depth + size_t(r) * stride;
        const u8 *ar = alpha + size_t(rows[r]) * size_t(tw);
        __m128i t = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(ar)), shuffle);
        if (Wide)
            t = _mm_or_si128(t, _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(ar + 16)),
                                                 shuffle_hi));
        __m256i zs = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(zp));
        __m256i m16 = Test ? _mm256_and_si256(_mm256_cmpeq_epi16(_mm256_max_epu16(zv, zs), zv), inside)
                           : inside;
        const __m256i m32[2] = {_mm256_cvtepi16_epi32(_mm256_castsi256_si128(m16)),
                                _mm256_cvtepi16_epi32(_mm256_extracti128_si256(m16, 1))};
        if (_mm_testz_si128(t, t)) {
            // No coverage in the row (most of a glyph's top and bottom): the blend leaves
            // the colour as it is and stores the source alpha, 0.
            for (int h = 0; h < 2; h++) {
                __m256i *dp = reinterpret_cast<__m256i *>(d + 8 * h);
                __m256i dv = _mm256_loadu_si256(dp);
                _mm256_storeu_si256(dp, _mm256_blendv_epi8(dv, _mm256_and_si256(dv, rgb), m32[h]));
            }
        } else {
            // The source alpha, texel alpha times the colour's >> 7 (at most 128 here), as
            // bytes in both halves of a register; a colour alpha of 128 leaves it as it is.
            __m128i as = t;
            if (ca != 128) {
                __m256i as16 = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_cvtepu8_epi16(t), cav), 7);
                as = _mm_packus_epi16(_mm256_castsi256_si128(as16), _mm256_extracti128_si256(as16, 1));
            }
            __m256i ab = _mm256_broadcastsi128_si256(as);
            for (int h = 0; h < 2; h++) {
                __m256i *dp = reinterpret_cast<__m256i *>(d + 8 * h);
                __m256i dv = _mm256_loadu_si256(dp);
                __m256i dm = _mm256_and_si256(dv, rgb);
                // Bytes to 16-bit channels: the low half holds pixels 0, 1 (and 4, 5), the
                // high half 2, 3 (and 6, 7); the alpha words are spread the same way.
                __m256i dlo = _mm256_unpacklo_epi8(dm, zero), dhi = _mm256_unpackhi_epi8(dm, zero);
                __m256i alo = _mm256_shuffle_epi8(ab, spread[h][0]);
                __m256i ahi = _mm256_shuffle_epi8(ab, spread[h][1]);
                // (Cs - Cd) * As >> 7 + Cd.
                __m256i olo = blend16(cs, dlo, alo), ohi = blend16(cs, dhi, ahi);
                _mm256_storeu_si256(dp, _mm256_blendv_epi8(dv, _mm256_packus_epi16(olo, ohi), m32[h]));
            }
        }
        if (write) _mm256_storeu_si256(reinterpret_cast<__m256i *>(zp), _mm256_blendv_epi8(zs, zv, m16));
    }
}


template <bool SrcFirst>
int sprite_row_of(const u32 *src, u32 *dst, u16 *zb, int n, u16 z, bool test, bool write)
{
    const int whole = n & ~7;
    const __m256i a128 = _mm256_set1_epi32(128);
    __m256i over = _mm256_setzero_si256();
    for (int i = 0; i < whole; i += 8) {
        __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src + i));
        over = _mm256_or_si256(over, _mm256_cmpgt_epi32(_mm256_srli_epi32(sv, 24), a128));
    }
    if (!_mm256_testz_si256(over, over)) return -1;
    for (int i = whole; i < n; i++)
        if ((src[i] >> 24) > 128) return -1;

    const __m256i zero = _mm256_setzero_si256();
    const __m256i rgb = _mm256_set1_epi32(0x00ffffff);
    const __m128i zv = _mm_set1_epi16(short(z));
    for (int i = 0; i < whole; i += 8) {
        __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src + i));
        __m256i *dp = reinterpret_cast<__m256i *>(dst + i);
        __m256i dv = _mm256_loadu_si256(dp);
        // The destination's alpha is replaced by the source's, so that channel comes out as
        // the source alpha, which is what the blend stores.
        __m256i dm = _mm256_or_si256(_mm256_and_si256(dv, rgb), _mm256_andnot_si256(rgb, sv));
        // Bytes to 16-bit channels: the low half holds pixels 0, 1 (and 4, 5), the high half
        // 2, 3 (and 6, 7); each pixel's alpha word copied to its four words.
        __m256i slo = _mm256_unpacklo_epi8(sv, zero), shi = _mm256_unpackhi_epi8(sv, zero);
        __m256i dlo = _mm256_unpacklo_epi8(dm, zero), dhi = _mm256_unpackhi_epi8(dm, zero);
        __m256i alo = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(slo, 0xff), 0xff);
        __m256i ahi = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(shi, 0xff), 0xff);
        __m256i olo = SrcFirst ? blend16(slo, dlo, alo) : blend16(dlo, slo, alo);
        __m256i ohi = SrcFirst ? blend16(shi, dhi, ahi) : blend16(dhi, shi, ahi);
        __m128i *zp = reinterpret_cast<__m128i *>(zb + i);
        __m128i zs = _mm_loadu_si128(zp);
        __m128i pass = test ? _mm_cmpeq_epi16(_mm_max_epu16(zv, zs), zv) : _mm_set1_epi32(-1);
        _mm256_storeu_si256(dp, _mm256_blendv_epi8(dv, _mm256_packus_epi16(olo, ohi),
                                                   _mm256_cvtepi16_epi32(pass)));
        if (write) _mm_storeu_si128(zp, _mm_blendv_epi8(zs, zv, pass));
    }
    return whole;
}


// Fills `bytes` (at least 32) from p with a pattern of 2 or 4 bytes that p is aligned to:
// one unaligned store at each end and aligned stores between (a store across two cache lines
// costs two), which store some bytes twice with the same values.
inline void fill(u8 *p, size_t bytes, __m256i v)
{
    u8 *end = p + bytes;
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), v);
    u8 *a = reinterpret_cast<u8 *>((reinterpret_cast<uintptr_t>(p) + 32) & ~uintptr_t(31));
    // Two lines' worth a turn: the loop's own count and test are then a small part of it.
    for (; a + 128 <= end; a += 128) {
        _mm256_store_si256(reinterpret_cast<__m256i *>(a), v);
        _mm256_store_si256(reinterpret_cast<__m256i *>(a + 32), v);
        _mm256_store_si256(reinterpret_cast<__m256i *>(a + 64), v);
        _mm256_store_si256(reinterpret_cast<__m256i *>(a + 96), v);
    }
    for (; a + 32 <= end; a += 32) _mm256_store_si256(reinterpret_cast<__m256i *>(a), v);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(end - 32), v);
}

// Spans shorter than a vector go in halves or a pixel at a time.
void write_spans(u32 *frame, u16 *depth, int count, const u16 *lo_, const u16 *hi_,
                 const u32 *colour_, const u16 *z_)
{
    for (int i = 0; i < count; i++) {
        const int lo = lo_[i], n = hi_[i] - lo_[i];
        u32 *f = frame + lo;
        u16 *d = depth + lo;
        const __m256i zv = _mm256_set1_epi16(short(z_[i]));
        if (n >= 8) fill(reinterpret_cast<u8 *>(f), size_t(n) * 4, _mm256_set1_epi32(int(colour_[i])));
        else for (int j = 0; j < n; j++) f[j] = colour_[i];
        if (n >= 16) {
            fill(reinterpret_cast<u8 *>(d), size_t(n) * 2, zv);
        } else if (n >= 8) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d), _mm256_castsi256_si128(zv));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d + n - 8), _mm256_castsi256_si128(zv));
        } else {
            for (int j = 0; j < n; j++) d[j] = z_[i];
        }
    }
}

// Eight texels from a row by their columns: loads one at a time (a gather instruction is
// slower than that on many machines), the colour's modulation on vectors, Ct * Cv >> 7
// saturated to 255 per channel (128 leaves the texel as it is). The last few pixels take
// their columns from a copy padded with column 0, and only they are stored.
void texel_row(u32 *src, const u32 *row, const int *cols, int n, u32 colour)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i cv = _mm256_unpacklo_epi8(_mm256_set1_epi32(int(colour)), zero);
    const bool plain = colour == 0x80808080u;
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    for (int i = 0; i < n; i += 8) {
        int tail[8] = {};
        const int *c = cols + i;
        if (n - i < 8) {
            for (int j = 0; j < n - i; j++) tail[j] = c[j];
            c = tail;
        }
        __m256i t = _mm256_setr_epi32(int(row[c[0]]), int(row[c[1]]), int(row[c[2]]), int(row[c[3]]),
                                      int(row[c[4]]), int(row[c[5]]), int(row[c[6]]), int(row[c[7]]));
        if (!plain) {
            __m256i lo = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(t, zero), cv), 7);
            __m256i hi = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(t, zero), cv), 7);
            t = _mm256_packus_epi16(lo, hi);
        }
        if (c == tail)
            _mm256_maskstore_epi32(reinterpret_cast<int *>(src + i),
                                   _mm256_cmpgt_epi32(_mm256_set1_epi32(n - i), lane), t);
        else
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(src + i), t);
    }
}

// Point sampling four pixels at a time: the same double arithmetic as texel_index(), in the
// same order, so the same texels.
void texel_columns(int *cols, int n, int p0, double x1, double x2, double u1, double u2, int size)
{
    const __m256d from = _mm256_set1_pd(x1), range = _mm256_set1_pd(u2 - u1);
    const __m256d width = _mm256_set1_pd(x2 - x1), start = _mm256_set1_pd(u1);
    const __m256d zero = _mm256_setzero_pd(), last = _mm256_set1_pd(double(size - 1));
    const __m128i lane = _mm_setr_epi32(0, 1, 2, 3);
    for (int i = 0; i < n; i += 4) {
        __m256d p = _mm256_cvtepi32_pd(_mm_add_epi32(_mm_set1_epi32(p0 + i), lane));
        __m256d f = _mm256_floor_pd(
            _mm256_add_pd(start, _mm256_div_pd(_mm256_mul_pd(_mm256_sub_pd(p, from), range), width)));
        // Below 0, and a NaN, take texel 0; past the end, the last texel.
        f = _mm256_and_pd(f, _mm256_cmp_pd(f, zero, _CMP_GE_OQ));
        f = _mm256_blendv_pd(last, f, _mm256_cmp_pd(f, last, _CMP_LT_OQ));
        const __m128i m = _mm_cmpgt_epi32(_mm_set1_epi32(n - i), lane);
        _mm_maskstore_epi32(cols + i, m, _mm256_cvttpd_epi32(f));
    }
}

// The byte shuffle picks any columns in one instruction, so a stepped run needs no help.
void glyph_rows(u32 *frame, u16 *depth, size_t stride, int count, const int *rows, const u8 *alpha,
                int tw, const u8 *cols, const u8 *, int, int n, u32 colour, u16 z, bool test,
                bool write, bool wide)
{
    using Rows = void (*)(u32 *, u16 *, size_t, int, const int *, const u8 *, int, const u8 *, int,
                          u32, u16, bool);
    const Rows of = wide ? (test ? glyph_rows_of<true, true> : glyph_rows_of<true, false>)
                         : (test ? glyph_rows_of<false, true> : glyph_rows_of<false, false>);
    of(frame, depth, stride, count, rows, alpha, tw, cols, n, colour, z, write);
}

int sprite_row(bool src_first, const u32 *src, u32 *dst, u16 *zb, int n, u16 z, bool test,
               bool write)
{
    return (src_first ? sprite_row_of<true> : sprite_row_of<false>)(src, dst, zb, n, z, test, write);
}

}  // namespace

const VectorRows AVX2_ROWS = {glyph_rows, sprite_row, write_spans, texel_row, texel_columns};

}  // namespace gs
