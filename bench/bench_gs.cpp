// SPDX-License-Identifier: MIT
// Rasterizer benchmark: the game's heaviest frame (the repair scene) through the graphics kit,
// against filling the same colour and depth buffers, measured in alternating slices.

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
#include "console/gs/kit.h"

namespace {

using bench::median;
using bench::slice_ns;

u64 rgba(int r, int g, int b, int a) { return GS_SETREG_RGBAQ(r, g, b, a, 0); }

struct Scene {
    GSGLOBAL *g = nullptr;
    GSFONTM *font = nullptr;
    GSTEXTURE resistor{}, cursor{};

    Scene()
    {
        g = heavy::display(&font);
        std::vector<unsigned char> r = testsupport::rgba_png(64, 24, heavy::sprite_pixels(64, 24)),
                                   c = testsupport::rgba_png(32, 32, heavy::sprite_pixels(32, 32));
        if (gsKit_texture_png_mem(g, &resistor, r.data(), r.size()) != 0 ||
            gsKit_texture_png_mem(g, &cursor, c.data(), c.size()) != 0) {
            fprintf(stderr, "bench_gs: cannot load the test textures\n");
            std::exit(1);
        }
    }

    // One frame of the repair scene at its fullest, queued and rasterized.
    void frame() { heavy::draw(g, font, resistor, cursor); }

    u32 checksum() const
    {
        const u32 *p = con::gs_draw_buffer(g);
        u32 h = 2166136261u;
        for (int i = 0; i < g->Width * g->Height; i++) h = (h ^ p[i]) * 16777619u;
        return h;
    }
};

}  // namespace

int main(int argc, char **argv)
{
    // bench_gs [SLICES] [--rows avx2|sse2|portable]: the widest rows the machine has, or the
    // path named (which must be there: a figure for a path not measured would mislead).
    int slices = 40;
    gs::RowPath rows = gs::best_row_path();
    const char *const names[] = {"portable", "sse2", "avx2"};
    bool ok = true;
    for (int i = 1; i < argc && ok; i++) {
        std::string arg = argv[i];
        if (arg == "--rows" && i + 1 < argc) {
            std::string want = argv[++i];
            int found = -1;
            for (int p = 0; p < 3; p++)
                if (want == names[p]) found = p;
            ok = found >= 0 && gs::RowPath(found) <= gs::best_row_path();
            if (found >= 0 && !ok)
                fprintf(stderr, "bench_gs: this build or machine has no %s rows\n", want.c_str());
            if (ok) rows = gs::RowPath(found);
        } else {
            char *end = nullptr;
            long n = std::strtol(arg.c_str(), &end, 10);
            ok = !arg.empty() && *end == 0 && n >= 1 && n <= 100000;
            slices = int(n);
        }
    }
    if (!ok) {
        fprintf(stderr, "usage: bench_gs [SLICES] [--rows avx2|sse2|portable]  (SLICES 1..100000, default 40)\n");
        return 2;
    }
    gs::row_path = rows;
    Scene scene;
    const int w = scene.g->Width, h = scene.g->Height;
    std::vector<u32> colour(size_t(w) * h);
    std::vector<u16> depth(size_t(w) * h);
    const u32 fill = u32(rgba(16, 16, 16, 0));
    auto baseline = [&] {
        std::fill(colour.begin(), colour.end(), fill);
        std::memset(depth.data(), 0, depth.size() * 2);
        asm volatile("" : : "r"(colour.data()), "r"(depth.data()) : "memory");
    };

    for (int i = 0; i < 20; i++) scene.frame(), baseline();   // warm caches and the glyph cache
    std::vector<double> frames, fills;
    for (int s = 0; s < slices; s++) {
        frames.push_back(slice_ns(25, [&] { scene.frame(); }));
        fills.push_back(slice_ns(25, baseline));
    }
    double f = median(frames), b = median(fills);
    printf("rows             %s\n", names[int(rows)]);
    printf("heavy frame      %10.0f ns/frame (median of %d slices)\n", f, slices);
    printf("fill baseline    %10.0f ns/frame (%dx%d colour + depth)\n", b, w, h);
    printf("ratio            %10.2f x\n", f / b);
    printf("picture checksum 0x%08x\n", scene.checksum());
    return 0;
}
