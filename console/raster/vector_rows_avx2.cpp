// SPDX-License-Identifier: MIT
// The rasterizer's hand-written AVX2 rows: the glyph rows, the two sprite modes, pending spans, texel fetch.
// Compiled with -mavx2 and reached only through AVX2_ROWS once the CPU check has passed; the
// integer arithmetic is the portable rows', so the picture does not depend on the machine.
#include <immintrin.h>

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
inline __m256i blend16(__m256i x, __m256i y, __m256i a)
{
    return _mm256_add_epi16(_mm256_srai_epi16(_mm256_mullo_epi16(_mm256_sub_epi16(x, y), a), 7), y);
}


// Byte shuffles that copy each pixel's two blend weights (a byte pair) to the four channels of
// the pixel, for the eight pixels of half a glyph piece held in both halves of a register: the
// first for the pixels the destination's low unpack holds (0, 1 and 4, 5), the second for the
// others (2, 3 and 6, 7).
struct WeightShuffles {
    alignas(32) u8 spread[2][32];
};
constexpr WeightShuffles weight_shuffles()
{
    WeightShuffles s{};
    for (int hi = 0; hi < 2; hi++)
        for (int lane = 0; lane < 2; lane++)
            for (int j = 0; j < 2; j++)
                for (int w = 0; w < 4; w++) {
                    int at = lane * 16 + j * 8 + w * 2, pixel = 4 * lane + 2 * hi + j;
                    s.spread[hi][at] = u8(2 * pixel);
                    s.spread[hi][at + 1] = u8(2 * pixel + 1);
                }
    return s;
}
constexpr WeightShuffles WEIGHT_SHUFFLES = weight_shuffles();

// The font's blend, (Cs - Cd) * As >> 7 + Cd, is (Cd * (128 - As) + Cs * As) >> 7 (the shift
// is a floor, and 128 * Cd is a whole multiple of 128): one multiply-add of byte pairs per
// channel, the colours (Cd, Cs) unsigned and the weights negated, -(128 - As) and -As, which
// fit a signed byte where 128 would not. The sum, -32640 to 0, does not saturate, and its
// high half times -512 is the shift of its negation.
//
// Test and Scaled (a colour alpha other than 128) are template parameters so that the rows
// without them carry none of their work.
template <bool Wide, bool Test, bool Scaled>
void glyph_rows_of(u32 *frame, u16 *depth, size_t stride, int count, const int *rows, int tw,
                   const GlyphPiece *pieces, int m, u32 colour, u16 z, bool write)
{
    const __m256i cav = _mm256_set1_epi16(short(colour >> 24));
    // The text colour's bytes with 128 for alpha: the destination's alpha is cleared where a
    // piece draws, so that channel comes out as 128 * As >> 7 = As, the source alpha the
    // blend stores.
    const __m256i cs = _mm256_set1_epi32(int((colour & 0x00ffffffu) | 128u << 24));
    const __m256i zero = _mm256_setzero_si256();
    const __m256i zv = _mm256_set1_epi16(short(z));
    const __m256i alpha_bytes = _mm256_set1_epi32(int(0xff000000u));
    const __m256i top = _mm256_set1_epi8(char(0x80));
    const __m256i shift = _mm256_set1_epi16(-512);
    const __m256i spread_lo = _mm256_load_si256(reinterpret_cast<const __m256i *>(WEIGHT_SHUFFLES.spread[0]));
    const __m256i spread_hi = _mm256_load_si256(reinterpret_cast<const __m256i *>(WEIGHT_SHUFFLES.spread[1]));
    const __m128i lanes8 = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m256i lanes16 = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    for (const GlyphPiece *p = pieces; p < pieces + m; p++) {
        // The byte shuffle is the 16 columns as bytes, with its top bit set (which picks 0)
        // from n on: those pixels get no coverage, keep their alpha, and so come out of the
        // blend as they were. When Wide, the first half of a texel row takes the columns below
        // 16 and the second the rest, less 16.
        const __m128i columns = _mm_load_si128(reinterpret_cast<const __m128i *>(p->cols));
        const __m128i past = _mm_andnot_si128(_mm_cmpgt_epi8(_mm_set1_epi8(char(p->n)), lanes8),
                                              _mm256_castsi256_si128(top));
        __m128i shuffle = _mm_or_si128(columns, past), shuffle_hi = columns;
        if (Wide) {
            const __m128i upper = _mm_cmpgt_epi8(columns, _mm_set1_epi8(15));
            shuffle = _mm_or_si128(shuffle, _mm_and_si128(upper, _mm256_castsi256_si128(top)));
            shuffle_hi = _mm_sub_epi8(columns, _mm_set1_epi8(16));
        }
        const __m256i sh = _mm256_broadcastsi128_si256(shuffle), sh_hi = _mm256_broadcastsi128_si256(shuffle_hi);
        const __m256i inside = _mm256_cmpgt_epi16(_mm256_set1_epi16(short(p->n)), lanes16);
        const __m256i clear[2] = {
            _mm256_and_si256(_mm256_cvtepi16_epi32(_mm256_castsi256_si128(inside)), alpha_bytes),
            _mm256_and_si256(_mm256_cvtepi16_epi32(_mm256_extracti128_si256(inside, 1)), alpha_bytes)};
        const __m256i z_inside = _mm256_and_si256(zv, inside);
        u32 *d = frame + p->x;
        u16 *zp = depth + p->x;
        const u8 *alpha = p->alpha;
        for (int r = 0; r < count; r++, d += stride, zp += stride) {
            const u8 *ar = alpha + size_t(rows[r]) * size_t(tw);
            // The row's coverage by its columns, in both halves of a register.
            __m256i t = _mm256_shuffle_epi8(
                _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(ar))), sh);
            if (Wide)
                t = _mm256_or_si256(t, _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(_mm_loadu_si128(
                                                               reinterpret_cast<const __m128i *>(ar + 16))),
                                                           sh_hi));
            __m256i zs = zero, pass[2] = {zero, zero};
            if (Test) {
                zs = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(zp));
                const __m256i m16 = _mm256_cmpeq_epi16(_mm256_max_epu16(zv, zs), zv);
                pass[0] = _mm256_cvtepi16_epi32(_mm256_castsi256_si128(m16));
                pass[1] = _mm256_cvtepi16_epi32(_mm256_extracti128_si256(m16, 1));
            }
            __m256i *dp = reinterpret_cast<__m256i *>(d);
            if (_mm256_testz_si256(t, t)) {
                // No coverage in the row (most of a glyph's top and bottom): the blend leaves
                // the colour as it is and stores the source alpha, 0.
                for (int h = 0; h < 2; h++) {
                    const __m256i dv = _mm256_loadu_si256(dp + h), out = _mm256_andnot_si256(clear[h], dv);
                    _mm256_storeu_si256(dp + h, Test ? _mm256_blendv_epi8(dv, out, pass[h]) : out);
                }
            } else {
                // The source alpha, texel alpha times the colour's >> 7 (at most 128 here); a
                // colour alpha of 128 leaves it as it is.
                if (Scaled) {
                    const __m128i t8 = _mm256_castsi256_si128(t);
                    const __m256i as16 = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_cvtepu8_epi16(t8), cav), 7);
                    t = _mm256_broadcastsi128_si256(
                        _mm_packus_epi16(_mm256_castsi256_si128(as16), _mm256_extracti128_si256(as16, 1)));
                }
                // Each pixel's weights for (Cd, Cs), negated: pixels 0..7, then 8..15.
                const __m256i wd = _mm256_add_epi8(t, top), ws = _mm256_sub_epi8(zero, t);
                const __m256i w[2] = {_mm256_unpacklo_epi8(wd, ws), _mm256_unpackhi_epi8(wd, ws)};
                for (int h = 0; h < 2; h++) {
                    const __m256i dv = _mm256_loadu_si256(dp + h), dm = _mm256_andnot_si256(clear[h], dv);
                    // Bytes to (Cd, Cs) pairs: the low half holds pixels 0, 1 (and 4, 5), the
                    // high half 2, 3 (and 6, 7).
                    const __m256i lo = _mm256_maddubs_epi16(_mm256_unpacklo_epi8(dm, cs),
                                                            _mm256_shuffle_epi8(w[h], spread_lo));
                    const __m256i hi = _mm256_maddubs_epi16(_mm256_unpackhi_epi8(dm, cs),
                                                            _mm256_shuffle_epi8(w[h], spread_hi));
                    const __m256i out = _mm256_packus_epi16(_mm256_mulhi_epi16(lo, shift),
                                                            _mm256_mulhi_epi16(hi, shift));
                    _mm256_storeu_si256(dp + h, Test ? _mm256_blendv_epi8(dv, out, pass[h]) : out);
                }
            }
            if (write) {
                // Tested, the greater of the two depths is the one that stays.
                __m256i *zq = reinterpret_cast<__m256i *>(zp);
                _mm256_storeu_si256(zq, Test ? _mm256_max_epu16(zs, z_inside)
                                             : _mm256_blendv_epi8(_mm256_loadu_si256(zq), zv, inside));
            }
        }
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


// One span of n pixels (none when n is 0), colour and depth together. Up to 16 pixels take
// two stores of each, the second ending where the span does (they overlap in the middle and
// never reach past the span), so a span's length picks one path and no loop. Longer spans
// store 16 pixels at each end the same way and the ones between 16 at a time in one loop for
// both buffers, from where the depth is aligned to its vectors (and so is the colour, the two
// buffers being laid out alike; a store across two cache lines costs two).
inline void write_one(u32 *f, u16 *d, int n, u32 colour, u16 z)
{
    if (n > 16) {
        const __m256i cv = _mm256_set1_epi32(int(colour)), zv = _mm256_set1_epi16(short(z));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(f), cv);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(f + 8), cv);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(d), zv);
        for (int j = int((-reinterpret_cast<uintptr_t>(d) & 31) / 2); j + 16 <= n; j += 16) {
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(f + j), cv);
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(f + j + 8), cv);
            _mm256_store_si256(reinterpret_cast<__m256i *>(d + j), zv);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(f + n - 16), cv);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(f + n - 8), cv);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(d + n - 16), zv);
    } else if (n >= 8) {
        const __m256i cv = _mm256_set1_epi32(int(colour));
        const __m128i zv = _mm_set1_epi16(short(z));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(f), cv);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(f + n - 8), cv);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d), zv);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d + n - 8), zv);
    } else if (n >= 4) {
        const __m128i cv = _mm_set1_epi32(int(colour));
        const u64 zz = z * 0x0001000100010001u;
        _mm_storeu_si128(reinterpret_cast<__m128i *>(f), cv);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(f + n - 4), cv);
        std::memcpy(d, &zz, 8);
        std::memcpy(d + n - 4, &zz, 8);
    } else if (n >= 2) {
        const u64 cc = colour * 0x0000000100000001u;
        const u32 zz = z * 0x00010001u;
        std::memcpy(f, &cc, 8);
        std::memcpy(f + n - 2, &cc, 8);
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
void glyph_rows(u32 *frame, u16 *depth, size_t stride, int count, const int *rows, int tw,
                const GlyphPiece *pieces, int m, u32 colour, u16 z, bool test, bool write, bool wide)
{
    using Rows = void (*)(u32 *, u16 *, size_t, int, const int *, int, const GlyphPiece *, int, u32,
                          u16, bool);
    static constexpr Rows OF[2][2][2] = {
        {{glyph_rows_of<false, false, false>, glyph_rows_of<false, false, true>},
         {glyph_rows_of<false, true, false>, glyph_rows_of<false, true, true>}},
        {{glyph_rows_of<true, false, false>, glyph_rows_of<true, false, true>},
         {glyph_rows_of<true, true, false>, glyph_rows_of<true, true, true>}}};
    OF[wide][test][colour >> 24 != 128](frame, depth, stride, count, rows, tw, pieces, m, colour, z, write);
}

int sprite_row(bool src_first, const u32 *src, u32 *dst, u16 *zb, int n, u16 z, bool test,
               bool write)
{
    return (src_first ? sprite_row_of<true> : sprite_row_of<false>)(src, dst, zb, n, z, test, write);
}

}  // namespace

const VectorRows AVX2_ROWS = {glyph_rows, sprite_row, write_spans, texel_row, texel_columns};

}  // namespace gs
