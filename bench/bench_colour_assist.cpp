// SPDX-License-Identifier: MIT
// The colour-assist and projector filters' cost per frame, against a copy of it, in alternating slices.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/heavy_frame.h"
#include "bench/slices.h"
#include "console/control/gs.h"
#include "console/gs.h"
#include "host/colour/colour_assist.h"

namespace {

using Clock = std::chrono::steady_clock;
using bench::median;
using bench::slice_ns;

// The repair scene at its fullest, as the console shows it.
std::vector<uint32_t> heavy_picture(int &w, int &h)
{
    GSFONTM *font = nullptr;
    GSGLOBAL *g = heavy::display(&font);
    GSTEXTURE resistor{}, cursor{};
    const auto r = testsupport::rgba_png(64, 24, heavy::sprite_pixels(64, 24));
    const auto c = testsupport::rgba_png(32, 32, heavy::sprite_pixels(32, 32));
    if (gsKit_texture_png_mem(g, &resistor, r.data(), r.size()) != 0 ||
        gsKit_texture_png_mem(g, &cursor, c.data(), c.size()) != 0) {
        std::fprintf(stderr, "bench_colour_assist: cannot load the test textures\n");
        std::exit(1);
    }
    heavy::draw(g, font, resistor, cursor);
    w = g->Width;
    h = g->Height;
    // The pointer looks into the kit's draw buffer, so the pixels are copied out into a vector
    // that later drawing can't change. Widening w before the multiply keeps the count in size_t.
    const uint32_t *p = con::gs_draw_buffer(g);
    return std::vector<uint32_t>(p, p + size_t(w) * h);
}

// The worst case: no two neighbouring pixels alike, so every pixel is a look-up.
std::vector<uint32_t> noise_picture(size_t n)
{
    std::vector<uint32_t> px(n);
    // A xorshift generator: the seed must not be zero, since shifts and xors of zero give zero for
    // ever. Being fixed, it gives the same noise in every run.
    uint32_t x = 2463534242u;
    for (auto &p : px) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        // Only the stored pixel gets its top bit forced on; x itself goes on unchanged, so the
        // sequence isn't disturbed.
        p = x | 0x80000000u;
    }
    return px;
}

}  // namespace

int main(int argc, char **argv)
{
    // atoi turns text that isn't a number into 0, which the range check below then refuses.
    const int slices = argc > 1 ? std::atoi(argv[1]) : 40;
    if (slices < 1 || slices > 100000) {
        std::fprintf(stderr, "usage: bench_colour_assist [SLICES]  (1..100000, default 40)\n");
        return 2;
    }
    int w = 0, h = 0;
    const std::vector<uint32_t> heavy = heavy_picture(w, h);
    // Same length as the heavy picture, so one output buffer and one byte count serve both.
    const std::vector<uint32_t> noise = noise_picture(heavy.size());
    std::vector<uint32_t> out(heavy.size());
    const size_t bytes = heavy.size() * sizeof heavy[0];
    auto copy = [&](const std::vector<uint32_t> &in) {
        std::memcpy(out.data(), in.data(), bytes);
        // The empty asm claims to read the buffer, so the compiler can't drop a copy whose result
        // nobody uses.
        asm volatile("" : : "r"(out.data()) : "memory");
    };

    std::printf("picture %dx%d; every figure a median of %d slices, against a memcpy of it\n", w,
                h, slices);
    using host::ColourAssist;
    const std::pair<ColourAssist, bool> filters[] = {
        {ColourAssist::protan, false}, {ColourAssist::deutan, false}, {ColourAssist::tritan, false},
        {ColourAssist::none, true},    {ColourAssist::deutan, true}};
    for (const auto &[kind, projector] : filters) {
        // For example, {none, true} prints as "projector", {deutan, true} as "proj+" and the
        // filter's name, and {deutan, false} as the name alone.
        const std::string name = projector ? kind == ColourAssist::none
                                                 ? std::string("projector")
                                                 : std::string("proj+") + host::colour_assist_name(kind)
                                           : host::colour_assist_name(kind);
        // The build is timed once per filter, outside the slices, so it never counts towards the
        // cost per frame.
        const auto t0 = Clock::now();
        const host::ColourFilter filter(kind, projector);
        const double build_ms =
            std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        // The list holds pointers because its elements are copies, and whole pictures would be
        // copied otherwise.
        for (const auto &[what, in] : {std::pair<const char *, const std::vector<uint32_t> *>{
                                           "heavy frame", &heavy},
                                       {"every pixel new", &noise}}) {
            auto filtered = [&] {
                filter.apply(in->data(), out.data(), in->size());
                asm volatile("" : : "r"(out.data()) : "memory");
            };
            // Untimed rounds first, so that the first slice doesn't pay for cold caches.
            for (int i = 0; i < 20; i++)
                filtered(), copy(*in);
            std::vector<double> fs, cs;
            // Filter and copy take turns, so a slow spell of the machine falls on both and mostly
            // cancels in the ratio.
            for (int s = 0; s < slices; s++) {
                fs.push_back(slice_ns(25, filtered));
                cs.push_back(slice_ns(25, [&] { copy(*in); }));
            }
            // The ratio is taken between the two medians, so a few disturbed slices hardly move
            // it.
            const double f = median(fs), c = median(cs);
            std::printf("%-11s %-16s %8.0f ns/frame, memcpy %7.0f ns: %6.2f x\n", name.c_str(),
                        what, f, c, f / c);
        }
        std::printf("%-11s table built in %.1f ms\n", name.c_str(), build_ms);
    }
    return 0;
}
