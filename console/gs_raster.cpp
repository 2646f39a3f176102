// The graphics kit's drawing calls and its rasterizer: half-open rectangles, 16-bit depth
// tested greater-or-equal, the blend unit, point-sampled and colour-modulated texels.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

#include "console/gs.h"
#include "console/gs_kit.h"

// The glyph rows also have a hand-written AVX2 path, picked per call by a CPU check (no
// loader resolver, so the sanitizer builds take it too); GS_NO_AVX2_ROWS leaves it out.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(GS_NO_AVX2_ROWS)
#include <immintrin.h>
#define GS_AVX2_ROWS 1
#endif

// The row loops below are written to be vectorised; the default optimisation level of the
// build would leave most of them scalar.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("O3")
#endif

// The row loops are also built for AVX2 and picked at load time on machines that have it;
// the integer arithmetic is the same, so the picture does not depend on the machine.
// GS_NO_CLONES builds the baseline loops only (to measure them).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(GS_NO_CLONES)
#define GS_ROW_LOOP __attribute__((target_clones("avx2", "default")))
#else
#define GS_ROW_LOOP
#endif

namespace gs {

bool vector_paths = true;
bool lazy_fills = true;

namespace {

// Blended rows are processed in whole blocks of this many pixels.
constexpr int ROW_BLOCK = 16;
// The widest glyph row the fused glyph loop takes (a cell at scale 0.6 is 15 or 16 pixels).
constexpr int GLYPH_ROW = 16;
// The widest glyph the AVX2 glyph rows take, in texels and in pixels: two 16-pixel pieces
// over a texel row read as two 16-byte halves (the cached font scales up to 32 texels a cell).
constexpr int GLYPH_WIDE = 32;

// A, B and D pick the source colour (0), the destination colour (1) or zero (2); C picks the
// source alpha (0), the destination alpha (1) or the fixed alpha (2). The reserved value 3
// acts as 2.
constexpr int canon(int sel) { return sel == 3 ? 2 : sel; }

template <int S>
inline int operand(int cs, int cd)
{
    return S == 0 ? cs : S == 1 ? cd : 0;
}

template <int A, int B, int C, int D>
inline u32 blend_one(u32 s, u32 d, int fix)
{
    int c = C == 0 ? int(s >> 24) : C == 1 ? int(d >> 24) : fix;
    u32 o = s & 0xff000000u;   // the stored alpha is the source alpha
    for (int sh = 0; sh < 24; sh += 8) {
        int cs = int((s >> sh) & 255u), cd = int((d >> sh) & 255u);
        // An arithmetic shift: a negative difference rounds towards minus infinity.
        int v = (((operand<A>(cs, cd) - operand<B>(cs, cd)) * c) >> 7) + operand<D>(cs, cd);
        v = v < 0 ? 0 : v > 255 ? 255 : v;
        o |= u32(v) << sh;
    }
    return o;
}

// Blends a row of source pixels over the frame and stores the pixels that pass the depth
// test, with their depth, in one pass.
template <int A, int B, int C, int D>
GS_ROW_LOOP void blend_row(const u32 *__restrict src, u32 *__restrict dst, u16 *__restrict zb,
                           int n, int fix, bool per_pixel, u16 z, bool test, bool write)
{
    // Masks rather than branches, so the loop runs on whole vectors.
    const u32 untested = test ? 0u : ~0u, blend_all = per_pixel ? 0u : ~0u;
    const u32 depth_kept = write ? 0u : ~0u;
    for (int i = 0; i < n; i++) {   // n is a whole number of blocks: no scalar tail
        u32 s = src[i], d = dst[i];
        u32 o = blend_one<A, B, C, D>(s, d, fix);
        // Per pixel, only a source alpha with its top bit set is blended.
        u32 pm = (0u - (s >> 31)) | blend_all;
        o = (o & pm) | (s & ~pm);
        u32 m = (0u - u32(z >= zb[i])) | untested;
        dst[i] = (o & m) | (d & ~m);
        u32 wm = m & ~depth_kept;
        zb[i] = u16((u32(z) & wm) | (u32(zb[i]) & ~wm));
    }
}

using BlendRow = void (*)(const u32 *, u32 *, u16 *, int, int, bool, u16, bool, bool);

template <size_t I>
constexpr BlendRow row_fn()
{
    return &blend_row<int(I % 3), int(I / 3 % 3), int(I / 9 % 3), int(I / 27 % 3)>;
}
template <size_t... I>
constexpr std::array<BlendRow, 81> make_rows(std::index_sequence<I...>)
{
    return {row_fn<I>()...};
}
constexpr std::array<BlendRow, 81> blend_rows = make_rows(std::make_index_sequence<81>{});

constexpr int blend_index(u64 alpha)
{
    int a = canon(int(alpha & 3)), b = canon(int(alpha >> 2 & 3));
    int c = canon(int(alpha >> 4 & 3)), d = canon(int(alpha >> 6 & 3));
    return a + 3 * b + 9 * c + 27 * d;
}

// Whether a flat colour comes out of the blend unit the same over any destination, and as
// what. Conservative: when unsure it says no and the pixel-by-pixel path runs.
bool constant_output(const Command &c, u32 &out)
{
    if (!c.blend || (c.per_pixel && !(c.colour & 0x80000000u))) {
        out = c.colour;
        return true;
    }
    int a = canon(int(c.alpha & 3)), b = canon(int(c.alpha >> 2 & 3));
    int sc = canon(int(c.alpha >> 4 & 3)), d = canon(int(c.alpha >> 6 & 3));
    int k = sc == 0 ? int(c.colour >> 24) : int(c.alpha >> 32 & 0xff);
    bool constant = false;
    if (a != 1 && b != 1 && d != 1 && sc != 1) constant = true;         // no destination term
    else if (d != 1 && (a == b || (sc != 1 && k == 0))) constant = true; // product is zero
    else if (a == 0 && b == 1 && d == 1 && sc != 1 && k == 128) constant = true;  // Cs exactly
    if (constant) out = blend_pixel(c.alpha, c.per_pixel, c.colour, 0);
    return constant;
}

// The covered pixels of [a, b) (either order): p with min <= p < max, clipped to [0, limit).
bool span(float a, float b, int limit, int &lo, int &hi)
{
    if (std::isnan(a) || std::isnan(b)) return false;
    double mn = std::min(a, b), mx = std::max(a, b);
    double l = std::clamp(std::ceil(mn), 0.0, double(limit));
    double h = std::clamp(std::ceil(mx), 0.0, double(limit));
    lo = int(l);
    hi = int(h);
    return lo < hi;
}

template <bool Write>
GS_ROW_LOOP void masked_fill(u32 *__restrict dst, u16 *__restrict zb, u32 colour, int n,
                             u16 z)
{
    // Masks rather than branches, so the loop runs on whole vectors.
    for (int i = 0; i < n; i++) {
        u32 m = 0u - u32(z >= zb[i]);
        dst[i] = (colour & m) | (dst[i] & ~m);
        if (Write) zb[i] = u16((u32(z) & m) | (u32(zb[i]) & ~m));
    }
}

GS_ROW_LOOP void fill_row(u32 *__restrict dst, u16 *__restrict zb, u32 colour, int n, u16 z,
                          bool test, bool write)
{
    if (test) {
        u16 highest = 0;
        for (int i = 0; i < n; i++) highest = std::max(highest, zb[i]);
        if (highest > z) {
            if (write) masked_fill<true>(dst, zb, colour, n, z);
            else masked_fill<false>(dst, zb, colour, n, z);
            return;
        }
    }
    // Every pixel passes: one block store for the colour and one for the depth.
    std::fill(dst, dst + n, colour);
    if (write) std::fill(zb, zb + n, z);
}

template <bool Write>
GS_ROW_LOOP void masked_merge(u32 *__restrict dst, u16 *__restrict zb, const u32 *__restrict out,
                              int n, u16 z)
{
    for (int i = 0; i < n; i++) {
        u32 m = 0u - u32(z >= zb[i]);
        dst[i] = (out[i] & m) | (dst[i] & ~m);
        if (Write) zb[i] = u16((u32(z) & m) | (u32(zb[i]) & ~m));
    }
}

GS_ROW_LOOP void merge_row(u32 *__restrict dst, u16 *__restrict zb, const u32 *__restrict out,
                           int n, u16 z, bool test, bool write)
{
    if (!test) {
        std::memcpy(dst, out, size_t(n) * 4);
        if (write) std::fill(zb, zb + n, z);
        return;
    }
    if (write) masked_merge<true>(dst, zb, out, n, z);
    else masked_merge<false>(dst, zb, out, n, z);
}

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

GS_ROW_LOOP void texel_row(u32 *__restrict src, const u32 *__restrict row,
                           const int *__restrict cols, int n, u32 colour, bool glyph)
{
    if (glyph) {
        // Glyph texels are 128 in every colour channel, so modulation gives the text colour
        // itself and only the alpha needs the multiply.
        const u32 rgb = colour & 0xffffffu, ca = colour >> 24;
        for (int i = 0; i < n; i++)
            src[i] = rgb | std::min(((row[cols[i]] >> 24) * ca) >> 7, 255u) << 24;
    } else if (colour == 0x80808080u) {
        for (int i = 0; i < n; i++) src[i] = row[cols[i]];
    } else {
        for (int i = 0; i < n; i++) src[i] = modulate(row[cols[i]], colour);
    }
}

// One row of a glyph in the font's own blend, (Cs - Cd) * As / 128 + Cd, fetched, blended
// and depth-tested in one pass over a fixed 16 pixels, so the loop is whole vectors with no
// scratch row. Pixels from n on are read and written back unchanged; the caller makes sure
// all 16 lie inside the row and that cols[n..15] name real texels.
GS_ROW_LOOP void glyph_row(u32 *__restrict dst, u16 *__restrict zb, const u32 *__restrict texels,
                      const int *__restrict cols, int n, u32 colour, u16 z, bool test, bool write)
{
    const u32 rgb = colour & 0xffffffu, ca = colour >> 24;
    const u32 untested = test ? 0u : ~0u, depth_kept = write ? 0u : ~0u;
    for (int i = 0; i < GLYPH_ROW; i++) {
        u32 s = rgb | std::min(((texels[cols[i]] >> 24) * ca) >> 7, 255u) << 24;
        u32 d = dst[i];
        u32 o = blend_one<0, 1, 0, 1>(s, d, 0);
        u32 m = ((0u - u32(z >= zb[i])) | untested) & (0u - u32(i < n));
        dst[i] = (o & m) | (d & ~m);
        u32 wm = m & ~depth_kept;
        zb[i] = u16((u32(z) & wm) | (u32(zb[i]) & ~wm));
    }
}

#ifdef GS_AVX2_ROWS
// The glyph rows of one glyph in the font's blend, written for AVX2: the same integer
// arithmetic as glyph_row, 16 pixels a row in two registers. The row's 16 coverage bytes
// are picked with one byte shuffle (the sprite's texel columns), instead of a gather per
// pixel. Only for text colours whose alpha is at most 128, so every product fits 16 bits.
// `frame` and `depth` point at (x0, y0); rows are `stride` apart; 16 pixels of each row
// lie inside the screen; `rows` holds each row's texel row; `cols` has 16 bytes (aligned), the
// columns of the n pixels and then 0. A glyph wider than 16 pixels is drawn as 16-pixel
// pieces, each with its own columns. The columns lie below 16 unless Wide, and below 32 if
// Wide: then a texel row is read as two 16-byte halves, each picked by its own shuffle.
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
__attribute__((target("avx2"))) inline __m256i blend16(__m256i x, __m256i y, __m256i a)
{
    return _mm256_add_epi16(_mm256_srai_epi16(_mm256_mullo_epi16(_mm256_sub_epi16(x, y), a), 7), y);
}

template <bool Wide>
__attribute__((target("avx2"))) void glyph_rows_avx2(u32 *frame, u16 *depth, size_t stride,
                                                     int count, const int *rows, const u8 *alpha,
                                                     int tw, const u8 *cols, int n, u32 colour,
                                                     u16 z, bool test, bool write)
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
        __m256i m16 = test ? _mm256_and_si256(_mm256_cmpeq_epi16(_mm256_max_epu16(zv, zs), zv), inside)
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

// Blends a row of source pixels over the frame in one of the two modes sprites are drawn
// with, for AVX2: (Cs - Cd) * As / 128 + Cd when SrcFirst, (Cd - Cs) * As / 128 + Cs if not,
// then tests and stores as blend_row does. The arithmetic is blend_row's on 16-bit channels,
// which holds only while every source alpha is at most 128 (the alphas textures are loaded
// with): it checks that first and returns false, having written nothing, if one is above.
template <bool SrcFirst>
__attribute__((target("avx2"))) bool sprite_row_avx2(const u32 *src, u32 *dst, u16 *zb, int n,
                                                     u16 z, bool test, bool write)
{
    const int whole = n & ~7;
    const __m256i a128 = _mm256_set1_epi32(128);
    __m256i over = _mm256_setzero_si256();
    for (int i = 0; i < whole; i += 8) {
        __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src + i));
        over = _mm256_or_si256(over, _mm256_cmpgt_epi32(_mm256_srli_epi32(sv, 24), a128));
    }
    if (!_mm256_testz_si256(over, over)) return false;
    for (int i = whole; i < n; i++)
        if ((src[i] >> 24) > 128) return false;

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
    if (whole < n) {
        constexpr int mode = blend_index(SrcFirst ? GS_BLEND_BACK2FRONT : 1);
        blend_rows[mode](src + whole, dst + whole, zb + whole, n - whole, 0, false, z, test, write);
    }
    return true;
}

bool have_avx2()
{
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}
#endif

// Point sampling: texel floor(u) of u = u1 + (p - x1) * (u2 - u1) / (x2 - x1), clamped to the
// texture (a NaN, from an infinite texture range, takes texel 0).
inline int texel_index(double p, double x1, double x2, double u1, double u2, int size)
{
    double f = std::floor(u1 + (p - x1) * (u2 - u1) / (x2 - x1));
    f = f >= 0 ? f : 0;
    f = f < double(size - 1) ? f : double(size - 1);
    return int(f);
}

GS_ROW_LOOP void texel_columns(int *__restrict cols, int n, int p0, double x1, double x2,
                               double u1, double u2, int size)
{
    for (int i = 0; i < n; i++) cols[i] = texel_index(double(p0 + i), x1, x2, u1, u2, size);
}

// ---- lazy fills ----

// Whether [x0, x1) meets one of row y's pending spans.
inline bool overlaps_pending(const Kit &k, int y, int x0, int x1)
{
    const Kit::PendingSpans &r = k.row_pending[size_t(y)];
    bool overlap = false;
    for (int i = 0; i < r.n; i++) overlap |= r.lo[i] < x1 && x0 < r.hi[i];
    return overlap;
}

// Writes a pending span's colour and depth into [lo, hi) of row y.
GS_ROW_LOOP void write_span(u32 *__restrict frame, u16 *__restrict depth, int lo, int hi,
                            u32 colour, u16 z)
{
    for (int i = lo; i < hi; i++) frame[i] = colour;
    for (int i = lo; i < hi; i++) depth[i] = z;
}

inline void write_pending(Kit &k, int y, int lo, int hi, u32 colour, u16 z)
{
    size_t at = size_t(y) * size_t(k.width);
    write_span(k.frame(k.draw) + at, k.depth() + at, lo, hi, colour, z);
}

#ifdef GS_AVX2_ROWS
// Writes all of a row's pending spans in one call, for AVX2: whole-vector stores, the last
// one of a span moved back to end with it (it stores some of the span's pixels again, with
// the same values); spans shorter than a vector go a pixel at a time.
__attribute__((target("avx2"))) void write_spans_avx2(u32 *frame, u16 *depth,
                                                      const Kit::PendingSpans &r)
{
    for (int i = 0; i < r.n; i++) {
        const int lo = r.lo[i], n = r.hi[i] - r.lo[i];
        u32 *f = frame + lo;
        u16 *d = depth + lo;
        const __m256i cv = _mm256_set1_epi32(int(r.colour[i]));
        const __m256i zv = _mm256_set1_epi16(short(r.z[i]));
        if (n >= 8) {
            for (int j = 0; j < n - 8; j += 8) _mm256_storeu_si256(reinterpret_cast<__m256i *>(f + j), cv);
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(f + n - 8), cv);
        } else {
            for (int j = 0; j < n; j++) f[j] = r.colour[i];
        }
        if (n >= 16) {
            for (int j = 0; j < n - 16; j += 16) _mm256_storeu_si256(reinterpret_cast<__m256i *>(d + j), zv);
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(d + n - 16), zv);
        } else if (n >= 8) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d), _mm256_castsi256_si128(zv));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d + n - 8), _mm256_castsi256_si128(zv));
        } else {
            for (int j = 0; j < n; j++) d[j] = r.z[i];
        }
    }
}
#endif

// Writes all of row y's pending spans.
inline void write_row(Kit &k, int y, const Kit::PendingSpans &r)
{
    size_t at = size_t(y) * size_t(k.width);
#ifdef GS_AVX2_ROWS
    if (vector_paths && have_avx2()) {
        write_spans_avx2(k.frame(k.draw) + at, k.depth() + at, r);
        return;
    }
#endif
    for (int i = 0; i < r.n; i++) write_span(k.frame(k.draw) + at, k.depth() + at, r.lo[i], r.hi[i], r.colour[i], r.z[i]);
}

// Spans an update of a row's pending spans had no room for, to be written to memory.
struct Spill {
    int n = 0;
    u16 lo[2] = {}, hi[2] = {}, z[2] = {};
    u32 colour[2] = {};
    void add(int l, int h, u32 c, u16 d)
    {
        lo[n] = u16(l), hi[n] = u16(h), colour[n] = c, z[n] = d, n++;
    }
};

// Takes [x0, x1) out of row y's pending spans. What lies under it is written first when
// `write` is set (something is about to read it), and simply forgotten otherwise (an opaque
// fill that passes everywhere and writes depth is about to replace it). What is left of a
// span on either side stays pending; the one piece that may find the record full is written
// at once, or handed to `spill` when there is one.
void take_pending(Kit &k, int y, int x0, int x1, bool write, Spill *spill = nullptr)
{
    Kit::PendingSpans &r = k.row_pending[size_t(y)];
    if (write && x0 <= 0 && x1 >= k.width) {
        // The whole row: every span is written and none is left.
        write_row(k, y, r);
        r.n = 0;
        r.tag = k.next_tag++;
        return;
    }
    // In place: each span leaves at most one piece in its own slot or an earlier one, and the
    // one span that [x0, x1) may cut in two leaves its right piece for the end.
    int w = 0;
    bool extra = false;
    u16 extra_lo = 0, extra_hi = 0, extra_z = 0;
    u32 extra_colour = 0;
    auto put = [&](int lo, int hi, u32 colour, u16 z) {
        r.lo[w] = u16(lo), r.hi[w] = u16(hi), r.colour[w] = colour, r.z[w] = z, w++;
    };
    const int n = r.n;
    for (int i = 0; i < n; i++) {
        const int lo = r.lo[i], hi = r.hi[i];
        const u32 colour = r.colour[i];
        const u16 z = r.z[i];
        int a = std::max(lo, x0), b = std::min(hi, x1);
        if (a >= b) {
            put(lo, hi, colour, z);
            continue;
        }
        if (write) write_pending(k, y, a, b, colour, z);
        if (lo < a && b < hi) {
            put(lo, a, colour, z);
            extra = true, extra_lo = u16(b), extra_hi = u16(hi), extra_colour = colour, extra_z = z;
        } else if (lo < a) {
            put(lo, a, colour, z);
        } else if (b < hi) {
            put(b, hi, colour, z);
        }
    }
    if (extra) {
        if (w < Kit::PENDING) put(extra_lo, extra_hi, extra_colour, extra_z);
        else if (spill) spill->add(extra_lo, extra_hi, extra_colour, extra_z);
        else write_pending(k, y, extra_lo, extra_hi, extra_colour, extra_z);
    }
    r.n = u8(w);
    r.tag = k.next_tag++;
}

// The last row a fill updated: its record's tag before, the record after, and what did not
// fit. The rows of a rectangle mostly hold the same spans, and then the same update applies.
struct FillMemo {
    bool valid = false;
    u64 in = 0;
    Kit::PendingSpans out;
    Spill spill;
};

// An opaque flat fill of [x0, x1) on row y that passes everywhere and writes its depth:
// it replaces what it covers as a pending span, or is written at once if the row's record
// has no room left.
void pend_fill(Kit &k, int y, int x0, int x1, u32 colour, u16 z, FillMemo &memo)
{
    Kit::PendingSpans &r = k.row_pending[size_t(y)];
    k.pending = true;
    if (memo.valid && r.tag == memo.in) {
        r = memo.out;
    } else {
        memo.in = r.tag;
        memo.spill.n = 0;
        if (r.n) take_pending(k, y, x0, x1, false, &memo.spill);
        if (r.n < Kit::PENDING) {
            r.lo[r.n] = u16(x0), r.hi[r.n] = u16(x1), r.colour[r.n] = colour, r.z[r.n] = z, r.n++;
        } else {
            memo.spill.add(x0, x1, colour, z);
        }
        r.tag = k.next_tag++;
        memo.out = r;
        memo.valid = true;
    }
    for (int i = 0; i < memo.spill.n; i++)
        write_pending(k, y, memo.spill.lo[i], memo.spill.hi[i], memo.spill.colour[i], memo.spill.z[i]);
}

// Whether a float is 0 or of a size between 1 and 4096, so that its difference with another
// such value or with a pixel number is exact in double.
inline bool exact_coordinate(float v)
{
    float a = std::fabs(v);
    return a == 0.0f || (a >= 1.0f && a <= 4096.0f);
}

#ifdef GS_AVX2_ROWS
// The texel columns of a glyph's pixels x0..x0+n-1 (n at most 16, the texture at most 32
// wide) as bytes, 0 from n on. They depend on the column only through p - x1, exact
// in double when the corners are exact coordinates, so a glyph at the same offset from the
// grid, width and texture range reuses a set: the glyphs of a text block sit at the same few
// dozen offsets.
const u8 *glyph_columns(Kit &k, const Command &c, int x0, int n)
{
    Kit::Columns *set = &k.col_scratch;
    if (exact_coordinate(c.x1) && exact_coordinate(c.x2)) {
        Kit::ColumnsKey key{double(x0) - double(c.x1), double(c.x2) - double(c.x1), c.u1, c.u2,
                            c.tex.width, u8(n), 1};
        u64 bits_x, bits_w;
        std::memcpy(&bits_x, &key.from_x1, 8);
        std::memcpy(&bits_w, &key.width, 8);
        u64 h = (bits_x ^ (bits_w * 0x9e3779b97f4a7c15ull) ^ u64(n)) * 0xff51afd7ed558ccdull;
        static_assert(Kit::COLUMN_SETS == 2 << 7, "two ways for each 7-bit hash");
        const size_t pair = size_t(h >> 57);
        Kit::Columns *way = &k.col_sets[2 * pair];
        for (int w = 0; w < 2; w++) {
            const Kit::ColumnsKey &had = way[w].key;
            // The u range is compared bit for bit, so a NaN there finds its own set again.
            if (had.valid && had.from_x1 == key.from_x1 && had.width == key.width &&
                std::memcmp(&had.u1, &key.u1, 4) == 0 && std::memcmp(&had.u2, &key.u2, 4) == 0 &&
                had.size == key.size && had.n == key.n) {
                k.col_recent[pair] = u8(w);
                return way[w].bytes;
            }
        }
        const int w = 1 - k.col_recent[pair];
        k.col_recent[pair] = u8(w);
        set = &way[w];
        set->key = key;
    }
    int cols[Kit::COLUMN_SET] = {};
    texel_columns(cols, n, x0, c.x1, c.x2, c.u1, c.u2, c.tex.width);
    for (int i = 0; i < Kit::COLUMN_SET; i++) set->bytes[i] = u8(cols[i]);
    return set->bytes;
}
#endif

// The texel columns of a textured sprite's pixels x0..x0+n-1, followed by zeros up to 16.
const int *columns(Kit &k, const Command &c, int x0, int n)
{
    texel_columns(k.col_u.data(), n, x0, c.x1, c.x2, c.u1, c.u2, c.tex.width);
    std::fill(k.col_u.begin() + n, k.col_u.begin() + std::max(n, GLYPH_ROW), 0);
    return k.col_u.data();
}

// The texel row of each screen row y0..y1-1 of a textured sprite into k.row_v, worked out
// together as the columns are (the same rule, so the same texels), instead of one rounding
// at a time inside the row loop. They depend on the row only through y - y1, exact in
// double, so sprites with the same offset, height and texture range (the glyphs of a line)
// share them. False when the sprite is taller than the table.
bool rows(Kit &k, const Command &c, int y0, int y1)
{
    if (size_t(y1 - y0) > k.row_v.size()) return false;
    Kit::RowsKey key{true, double(y0) - double(c.y1), double(c.y2) - double(c.y1),
                     double(c.v1), double(c.v2), c.tex.height, y1 - y0};
    const Kit::RowsKey &had = k.row_key;
    if (!(had.valid && had.from_y1 == key.from_y1 && had.height == key.height &&
          had.v1 == key.v1 && had.v2 == key.v2 && had.size == key.size && had.rows == key.rows)) {
        texel_columns(k.row_v.data(), y1 - y0, y0, c.y1, c.y2, c.v1, c.v2, c.tex.height);
        k.row_key = key;
    }
    return true;
}

// Whether a command is a glyph in the font's blend, which the fused glyph rows are for.
inline bool font_glyph(const Command &c)
{
    return c.op == Op::sprite_texture && c.glyph && c.blend && !c.per_pixel &&
           blend_index(c.alpha) == blend_index(GS_BLEND_BACK2FRONT);
}

#ifdef GS_AVX2_ROWS
// Whether the AVX2 glyph rows can draw pixels x0..x1-1: at most GLYPH_WIDE of them, and every
// 16-pixel piece they are drawn in inside the row.
bool fits_glyph_rows(const Kit &k, int x0, int x1)
{
    const int n = x1 - x0;
    return n <= GLYPH_WIDE && x0 + (n + GLYPH_ROW - 1) / GLYPH_ROW * GLYPH_ROW <= k.width;
}

// Whether a command is a glyph in the font's blend that the AVX2 rows take, and its columns.
bool avx2_glyph(const Kit &k, const Command &c, int &x0, int &x1)
{
    return vector_paths && font_glyph(c) && c.tex.data && c.tex.alpha && c.tex.width > 0 &&
           c.tex.width <= GLYPH_WIDE && c.tex.height > 0 && (c.colour >> 24) <= 128 &&
           have_avx2() && span(c.x1, c.x2, k.width, x0, x1) && fits_glyph_rows(k, x0, x1);
}

// Whether a command is a glyph that goes on the line `a` (one that avx2_glyph took) starts:
// the same rows, texel rows, texture size, colour and drawing state, so that all avx2_glyph
// still has to ask of it is where it lies across the screen.
bool same_line(const Kit &k, const Command &a, const Command &b, int &x0, int &x1)
{
    return b.op == Op::sprite_texture && b.glyph && b.blend == a.blend &&
           b.per_pixel == a.per_pixel && b.alpha == a.alpha && b.y1 == a.y1 && b.y2 == a.y2 &&
           b.v1 == a.v1 && b.v2 == a.v2 && b.tex.width == a.tex.width &&
           b.tex.height == a.tex.height && b.colour == a.colour && b.z == a.z &&
           b.depth_test == a.depth_test && b.depth_write == a.depth_write && b.tex.data &&
           b.tex.alpha && span(b.x1, b.x2, k.width, x0, x1) && fits_glyph_rows(k, x0, x1);
}

// Draws the glyphs of one line of text that start the queue at `q` through the AVX2 rows:
// the rows' set-up (texel rows, what is still owed under them, their depth bounds) is done
// once for the line rather than once a glyph. Returns how many commands it drew, 0 when the
// first is not such a glyph.
size_t glyph_line(Kit &k, const Command *q, size_t count)
{
    const Command &first = q[0];
    int x0, x1, y0, y1;
    if (!avx2_glyph(k, first, x0, x1) || !span(first.y1, first.y2, k.height, y0, y1) ||
        !rows(k, first, y0, y1))
        return 0;
    // The glyphs' first columns and widths, as the line is gathered.
    constexpr size_t MOST = 64;
    int from[MOST], width[MOST];
    from[0] = x0, width[0] = x1 - x0;
    int lo = x0, hi = x1;
    size_t m = 1;
    for (int a, b; m < std::min(count, MOST) && same_line(k, first, q[m], a, b); m++) {
        from[m] = a, width[m] = b - a;
        lo = std::min(lo, a), hi = std::max(hi, b);
    }
    // What is still owed under the line is written first (the rows read it), and the rows'
    // depth bounds are raised in the same pass (the AVX2 rows do not read them). Writing a
    // pending span early never changes the picture: it holds what those pixels are.
    const bool write = first.depth_write;
    const u16 z = first.z;
    // The depth test is skipped where no stored depth on the rows is above the glyphs' (the
    // glyphs of one line store the same depth, so that stays true along it).
    bool test = false;
    if (first.depth_test)
        for (int y = y0; y < y1; y++) test |= k.row_max[size_t(y)] > z;
    for (int y = y0; y < y1; y++) {
        if (k.pending && k.row_pending[size_t(y)].n && overlaps_pending(k, y, lo, hi))
            take_pending(k, y, 0, k.width, true);
        if (write) k.row_max[size_t(y)] = std::max(k.row_max[size_t(y)], z);
    }
    u32 *frame = k.frame(k.draw);
    u16 *depth = k.depth();
    const bool wide = first.tex.width > GLYPH_ROW;
    for (size_t i = 0; i < m; i++) {
        const Command &c = q[i];
        // In pieces of 16 pixels, each with its columns.
        for (int piece = from[i]; piece < from[i] + width[i]; piece += GLYPH_ROW) {
            const int n = std::min(GLYPH_ROW, from[i] + width[i] - piece);
            const u8 *cols = glyph_columns(k, c, piece, n);
            size_t at = size_t(y0) * size_t(k.width) + size_t(piece);
            (wide ? glyph_rows_avx2<true> : glyph_rows_avx2<false>)(
                frame + at, depth + at, size_t(k.width), y1 - y0, k.row_v.data(), c.tex.alpha,
                c.tex.width, cols, n, c.colour, z, test, write);
        }
    }
    return m;
}
#endif

}  // namespace

void settle(Kit &k)
{
    if (!k.pending) return;
    for (int y = 0; y < k.height; y++)
        if (k.row_pending[size_t(y)].n) take_pending(k, y, 0, k.width, true);
    k.pending = false;
}

u32 blend_pixel(u64 alpha, bool per_pixel, u32 src, u32 dst)
{
    u16 z = 0;
    blend_rows[size_t(blend_index(alpha))](&src, &dst, &z, 1, int(alpha >> 32 & 0xff), per_pixel,
                                           0, false, false);
    return dst;
}

void rasterize(Kit &k, const Command &c)
{
    int x0, x1, y0, y1;
    if (c.op == Op::clear) {
        x0 = 0, x1 = k.width, y0 = 0, y1 = k.height;
    } else if (!span(c.x1, c.x2, k.width, x0, x1) || !span(c.y1, c.y2, k.height, y0, y1)) {
        return;
    }
    int n = x1 - x0;
    u32 *frame = k.frame(k.draw);
    u16 *depth = k.depth();
    bool test = c.depth_test && c.op != Op::clear;
    bool write = c.depth_write || c.op == Op::clear;
    u16 z = c.op == Op::clear ? 0 : c.z;
    // Each row's greatest stored depth is kept as an upper bound: where it is not above z,
    // every pixel passes and the row is drawn without testing.
    auto may_fail = [&](int y) { return test && k.row_max[size_t(y)] > z; };
    auto stored = [&](int y) {
        u16 &m = k.row_max[size_t(y)];
        m = c.op == Op::clear ? 0 : std::max(m, z);
    };

    const int *cols = nullptr;   // a textured sprite's texel columns
    if (c.op != Op::sprite_texture) {
        u32 colour;
        bool flat = constant_output(c, colour);
        if (flat && c.op == Op::clear && lazy_fills) {
            // Every pixel becomes this colour at depth 0: kept as pending spans for now.
            const u64 tag = k.next_tag++;
            for (int y = 0; y < k.height; y++) {
                Kit::PendingSpans &r = k.row_pending[size_t(y)];
                r.tag = tag;
                r.n = 1, r.lo[0] = 0, r.hi[0] = u16(k.width), r.colour[0] = colour, r.z[0] = 0;
                stored(y);
            }
            k.pending = true;
            return;
        }
        if (flat) {
            FillMemo memo;
            for (int y = y0; y < y1; y++) {
                bool fails = may_fail(y);
                if (write && !fails && lazy_fills) {
                    pend_fill(k, y, x0, x1, colour, z, memo);
                    stored(y);
                    continue;
                }
                size_t at = size_t(y) * size_t(k.width) + size_t(x0);
                if (k.pending && overlaps_pending(k, y, x0, x1))
                    take_pending(k, y, x0, x1, true);
                fill_row(frame + at, depth + at, colour, n, z, fails, write);
                if (write) stored(y);
            }
            return;
        }
        if (c.op == Op::clear) settle(k);
        std::fill(k.row_src.begin(), k.row_src.begin() + n, c.colour);
    } else {
        if (!c.tex.data || c.tex.width <= 0 || c.tex.height <= 0) return;
        cols = columns(k, c, x0, n);
    }
    const int *texel_rows = k.row_v.data();
    const bool rows_ready = c.op == Op::sprite_texture && rows(k, c, y0, y1);

    // Glyphs in the font's blend that fit the fused loop take it, one call per row.
    if (font_glyph(c) && n <= GLYPH_ROW && x0 + GLYPH_ROW <= k.width && rows_ready) {
        for (int y = y0; y < y1; y++) {
            size_t at = size_t(y) * size_t(k.width) + size_t(x0);
            if (k.pending && overlaps_pending(k, y, x0, x1)) take_pending(k, y, 0, k.width, true);
            glyph_row(frame + at, depth + at,
                      c.tex.data + size_t(texel_rows[size_t(y - y0)]) * size_t(c.tex.width),
                      cols, n, c.colour, z, may_fail(y), write);
            if (write) stored(y);
        }
        return;
    }

    BlendRow blend = c.blend ? blend_rows[size_t(blend_index(c.alpha))] : nullptr;
    int fix = int(c.alpha >> 32 & 0xff);
#ifdef GS_AVX2_ROWS
    // The two modes sprites are drawn with have their own rows where the machine has AVX2.
    bool (*sprite_row)(const u32 *, u32 *, u16 *, int, u16, bool, bool) = nullptr;
    if (blend && !c.per_pixel && vector_paths && have_avx2()) {
        if (blend_index(c.alpha) == blend_index(GS_BLEND_BACK2FRONT)) sprite_row = sprite_row_avx2<true>;
        else if (blend_index(c.alpha) == blend_index(1)) sprite_row = sprite_row_avx2<false>;
    }
#endif
    int padded = (n + ROW_BLOCK - 1) / ROW_BLOCK * ROW_BLOCK;
    for (int y = y0; y < y1; y++) {
        size_t at = size_t(y) * size_t(k.width) + size_t(x0);
        // Anything but a flat fill reads what lies under it: the row's clear is written out
        // whole, once, rather than piece by piece under each glyph.
        if (k.pending && overlaps_pending(k, y, x0, x1)) take_pending(k, y, 0, k.width, true);
        if (c.op == Op::sprite_texture) {
            int v = rows_ready ? texel_rows[size_t(y - y0)]
                               : texel_index(y, c.y1, c.y2, c.v1, c.v2, c.tex.height);
            texel_row(k.row_src.data(), c.tex.data + size_t(v) * size_t(c.tex.width),
                      cols, n, c.colour, c.glyph);
        }
#ifdef GS_AVX2_ROWS
        if (sprite_row && sprite_row(k.row_src.data(), frame + at, depth + at, n, z, may_fail(y), write)) {
            if (write) stored(y);
            continue;
        }
#endif
        if (blend && n == padded) {
            // A whole number of blocks: blended where it lies.
            blend(k.row_src.data(), frame + at, depth + at, n, fix, c.per_pixel, z, may_fail(y), write);
        } else if (blend) {
            // Through scratch rows padded to whole blocks, so short rows (a glyph's 16
            // pixels) run on vectors too; the padding is blended but never stored.
            std::memcpy(k.row_dst.data(), frame + at, size_t(n) * 4);
            std::memcpy(k.row_z.data(), depth + at, size_t(n) * 2);
            blend(k.row_src.data(), k.row_dst.data(), k.row_z.data(), padded, fix, c.per_pixel,
                  z, may_fail(y), write);
            std::memcpy(frame + at, k.row_dst.data(), size_t(n) * 4);
            std::memcpy(depth + at, k.row_z.data(), size_t(n) * 2);
        } else {
            merge_row(frame + at, depth + at, k.row_src.data(), n, z, may_fail(y), write);
        }
        if (write) stored(y);
    }
}

void rasterize_queue(Kit &k, const std::vector<Command> &queue)
{
    const Command *q = queue.data();
    for (size_t i = 0, count = queue.size(); i < count;) {
#ifdef GS_AVX2_ROWS
        if (size_t m = glyph_line(k, q + i, count - i)) {
            i += m;
            continue;
        }
#endif
        rasterize(k, q[i]);
        i++;
    }
}

}  // namespace gs

namespace {

u16 depth_of(int iz) { return u16(std::clamp(iz, 0, 0xffff)); }

gs::Command base_command(GSGLOBAL *g, gs::Op op, u64 colour)
{
    gs::Kit *k = gs::kit(g);
    gs::Command c;
    c.op = op;
    c.blend = g->PrimAlphaEnable == GS_SETTING_ON;
    c.per_pixel = g->PABE ? 1 : 0;
    c.depth_write = g->ZBuffering == GS_SETTING_ON;
    c.depth_test = c.depth_write && k && k->depth_test;
    c.alpha = g->PrimAlpha;
    c.colour = u32(colour);
    return c;
}

}  // namespace

void gsKit_clear(GSGLOBAL *g, u64 color)
{
    if (!gs::kit(g)) return;
    // The whole screen at depth 0 with the depth test suspended; the colour still goes
    // through the blend mode, which is why the game clears with alpha 0 in mode 1.
    gs::enqueue(g, base_command(g, gs::Op::clear, color));
}

void gsKit_prim_sprite(GSGLOBAL *g, float x1, float y1, float x2, float y2, int iz, u64 color)
{
    if (!gs::kit(g)) return;
    gs::Command c = base_command(g, gs::Op::sprite, color);
    c.x1 = x1, c.y1 = y1, c.x2 = x2, c.y2 = y2;
    c.z = depth_of(iz);
    gs::enqueue(g, c);
}

void gsKit_prim_sprite_texture_3d(GSGLOBAL *g, const GSTEXTURE *texture, float x1, float y1,
                                  int iz1, float u1, float v1, float x2, float y2, int iz2,
                                  float u2, float v2, u64 color)
{
    (void)iz1;   // a sprite takes its depth from its second corner
    if (!gs::kit(g) || !texture) return;
    // A record that holds no image (a failed load) draws nothing.
    if (!texture->Mem || texture->Width == 0 || texture->Height == 0) return;
    // The texels are read with the size they were uploaded with (kept in the kit's own
    // fields), and only from this context's video memory, whatever the record now says.
    gs::Kit *k = gs::kit(g);
    u32 tw = texture->Reserved[0], th = texture->Reserved[1];
    const u8 *mem = static_cast<const u8 *>(texture->Mem);
    if (tw == 0 || th == 0 || mem < k->vram.data() ||
        u64(mem - k->vram.data()) + u64(tw) * th * 4 > k->vram.size())
        return;
    gs::Command c = base_command(g, gs::Op::sprite_texture, color);
    c.x1 = x1, c.y1 = y1, c.x2 = x2, c.y2 = y2;
    c.u1 = u1, c.v1 = v1, c.u2 = u2, c.v2 = v2;
    c.z = depth_of(iz2);
    c.tex.data = static_cast<const u32 *>(texture->Mem);
    c.tex.width = int(tw);
    c.tex.height = int(th);
    gs::enqueue(g, c);
}
