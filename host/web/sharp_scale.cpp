// SPDX-License-Identifier: MIT
// The page's sharp scale in one pass: each console pixel a crisp block, soft only where two meet, only the rows that changed.
//
// What it draws is the console's picture scaled by a whole number (nearest) and then smoothly
// (bilinear) down to the size shown, in one pass: each shown pixel takes at most two console
// pixels a side, weighted as the bilinear step would. The page puts the result on its canvas
// at the size shown, so the browser neither scales nor draws it twice. The console's picture is
// only read.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// One side's taps: the console pixel each shown pixel starts from, and the weight (0..256) of
// the next one.
struct Taps {
    std::vector<int> from;
    std::vector<uint32_t> weight;
};

// Shown pixel i's centre read back through the bilinear step into the picture prescaled by
// `prescale` (clamped at the ends as the browser clamps), then to console pixels.
Taps taps_for(int source, int shown, int prescale)
{
    Taps t;
    t.from.resize(size_t(shown));
    t.weight.resize(size_t(shown));
    const double step = double(source) * prescale / shown;
    const int last = source * prescale - 1;
    for (int i = 0; i < shown; ++i) {
        const double u = (i + 0.5) * step - 0.5;
        int j0 = u <= 0 ? 0 : int(u);
        const double f = u <= 0 ? 0 : u - j0;
        if (j0 > last)
            j0 = last;
        const int j1 = j0 < last ? j0 + 1 : last;
        const int c0 = j0 / prescale, c1 = j1 / prescale;
        t.from[size_t(i)] = c0;
        t.weight[size_t(i)] = c0 == c1 ? 0 : uint32_t(f * 256 + 0.5);
    }
    return t;
}

// a and b mixed, b by w of 256, each channel (the alpha of two opaque pixels stays opaque).
inline uint32_t mix(uint32_t a, uint32_t b, uint32_t w)
{
    if (w == 0 || a == b)
        return a;
    const uint32_t v = 256 - w;
    const uint32_t rb = ((a & 0x00FF00FFu) * v + (b & 0x00FF00FFu) * w) >> 8;
    const uint32_t ag = ((a >> 8) & 0x00FF00FFu) * v + ((b >> 8) & 0x00FF00FFu) * w;
    return (rb & 0x00FF00FFu) | (ag & 0xFF00FF00u);
}

struct Scaler {
    int width = 0, height = 0, shown_width = 0, shown_height = 0, prescale = 0;
    Taps across, down;
    std::vector<uint32_t> rows;   // each console row scaled across, shown_width pixels
    std::vector<uint32_t> out;    // the picture shown
    int top = 0, bottom = 0;      // the shown rows the last scale changed

    bool fits(int w, int h, int sw, int sh, int k) const
    {
        return w == width && h == height && sw == shown_width && sh == shown_height && k == prescale;
    }
    void resize(int w, int h, int sw, int sh, int k)
    {
        width = w, height = h, shown_width = sw, shown_height = sh, prescale = k;
        across = taps_for(w, sw, k);
        down = taps_for(h, sh, k);
        rows.assign(size_t(h) * sw, 0);
        out.assign(size_t(sw) * sh, 0);
    }
    void scale_row(const uint32_t *picture, int y)
    {
        const uint32_t *in = picture + size_t(y) * width;
        uint32_t *row = rows.data() + size_t(y) * shown_width;
        for (int x = 0; x < shown_width; ++x) {
            const int c = across.from[size_t(x)];
            const uint32_t w = across.weight[size_t(x)];
            row[x] = w ? mix(in[c], in[c + 1], w) : in[c];
        }
    }
    // Console rows [first, last) changed: scales them across, then every shown row that reads them.
    void scale(const uint32_t *picture, int first, int last)
    {
        for (int y = first; y < last; ++y)
            scale_row(picture, y);
        top = shown_height, bottom = 0;
        for (int y = 0; y < shown_height; ++y) {
            const int c = down.from[size_t(y)];
            const uint32_t w = down.weight[size_t(y)];
            const int c1 = w ? c + 1 : c;
            if (c1 < first || c >= last)
                continue;
            if (top > y)
                top = y;
            bottom = y + 1;
            const uint32_t *a = rows.data() + size_t(c) * shown_width;
            uint32_t *o = out.data() + size_t(y) * shown_width;
            if (!w) {
                std::memcpy(o, a, size_t(shown_width) * 4);
                continue;
            }
            const uint32_t *b = a + shown_width;
            for (int x = 0; x < shown_width; ++x)
                o[x] = mix(a[x], b[x], w);
        }
        if (top > bottom)
            top = bottom = 0;
    }
};

Scaler scaler;

}  // namespace

// The page's call: the console's opaque picture (width x height) scaled to shown_width x
// shown_height through the whole-number prescale, console rows [first, last) having changed
// (all of them after a change of size). Returns the picture shown, or null when the sizes make
// no sense or the picture shown is larger than 4096 x 4096 pixels' worth (the page then lets the
// browser scale it); voltwing_sharp_top() and voltwing_sharp_bottom() then say which shown rows
// changed.
extern "C" EMSCRIPTEN_KEEPALIVE const uint32_t *voltwing_sharp_scale(const uint32_t *picture, int width,
                                                                        int height, int shown_width,
                                                                        int shown_height, int prescale,
                                                                        int first, int last)
{
    if (!picture || width < 1 || height < 1 || shown_width < 1 || shown_height < 1 || prescale < 1 ||
        shown_width > width * prescale || shown_height > height * prescale ||
        int64_t(shown_width) * shown_height > int64_t(4096) * 4096)
        return nullptr;
    if (!scaler.fits(width, height, shown_width, shown_height, prescale)) {
        scaler.resize(width, height, shown_width, shown_height, prescale);
        first = 0, last = height;
    }
    first = first < 0 ? 0 : first;
    last = last > height ? height : last;
    if (first < last)
        scaler.scale(picture, first, last);
    else
        scaler.top = scaler.bottom = 0;
    return scaler.out.data();
}

extern "C" EMSCRIPTEN_KEEPALIVE int voltwing_sharp_top() { return scaler.top; }
extern "C" EMSCRIPTEN_KEEPALIVE int voltwing_sharp_bottom() { return scaler.bottom; }
