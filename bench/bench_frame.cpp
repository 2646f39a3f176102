// SPDX-License-Identifier: MIT
// The heavy frame through the graphics kit, pixman and SDL2's software renderer, beside a fill and
// a copy of the buffers, in turns; the pictures are compared first and written side by side.
#include <SDL.h>
#include <pixman.h>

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
constexpr int W = 640, H = 448;

u64 rgba(int r, int g, int b, int a) { return GS_SETREG_RGBAQ(r, g, b, a, 0); }

// ---- the frame, as a list of primitives every renderer draws ----

struct Rect {
    int x1, y1, x2, y2;
    u64 colour;
};

// A sprite image (straight alpha, 0xAABBGGRR) drawn 1:1 at (x, y).
struct Image {
    int w = 0, h = 0;
    std::vector<u32> px;
};

Image sprite_image(int w, int h)
{
    Image im;
    im.w = w, im.h = h;
    im.px = heavy::sprite_pixels(w, h);
    return im;
}

std::vector<unsigned char> to_png(const Image &im) { return testsupport::rgba_png(im.w, im.h, im.px); }

// One glyph as it lands on the screen: its coverage (0..255) over the cell it covers.
struct Glyph {
    int x, y, w, h;
    std::vector<u8> cover;
};

struct Text {
    float x, y;
    int z;
    const char *s;
};

const char *const LINE = heavy::kLine;
const char *const BLOCK = heavy::kBlock;

// ---- the graphics kit ----

struct Gs {
    GSGLOBAL *g = nullptr;
    GSFONTM *font = nullptr;
    GSTEXTURE resistor{}, cursor{};

    Gs(const Image &res, const Image &cur)
    {
        g = heavy::display(&font);
        std::vector<unsigned char> r = to_png(res), c = to_png(cur);
        if (gsKit_texture_png_mem(g, &resistor, r.data(), r.size()) != 0 ||
            gsKit_texture_png_mem(g, &cursor, c.data(), c.size()) != 0) {
            fprintf(stderr, "bench_frame: cannot load the test textures\n");
            exit(1);
        }
    }

    void opaque() { heavy::opaque(g); }
    void run()
    {
        gsKit_queue_exec(g);
        gsKit_queue_reset(g->Per_Queue);
    }

    void frame() { heavy::draw(g, font, resistor, cursor); }

    // Where the kit puts one glyph of a print, and how much it covers: drawn alone in white
    // on black, the cell is where depth was written and red is the coverage. Spaces and
    // new lines before it make the pen walk exactly as in the real print.
    Glyph glyph_at(const Text &t, size_t index)
    {
        std::string s(t.s, index + 1);
        for (size_t i = 0; i < index; i++)
            if (s[i] != '\n') s[i] = ' ';
        opaque();
        gsKit_clear(g, rgba(0, 0, 0, 0));
        gsKit_fontm_print_scaled(g, font, t.x, t.y, 2, 0.6f, rgba(255, 255, 255, 128), s.c_str());
        run();
        const u32 *c = con::gs_draw_buffer(g);
        const u16 *z = con::gs_depth_buffer(g);
        int x0 = W, y0 = H, x1 = 0, y1 = 0;
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++)
                if (z[y * W + x]) x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x + 1), y1 = std::max(y1, y + 1);
        Glyph out{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0), {}};
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) out.cover.push_back(u8(c[y * W + x] & 0xff));
        return out;
    }
};

// ---- what every other renderer is given: the same primitives, prepared ----

struct Frame {
    u64 clear = rgba(16, 16, 16, 0);
    std::vector<Rect> under;                  // panels and legend rows, before the text
    std::vector<Glyph> glyphs;
    struct Sprite {
        const Image *im;
        int x, y;
        std::vector<Rect> stripes;            // opaque, drawn over it
    };
    std::vector<Sprite> sprites;
};

Frame describe(Gs &gs, const Image &res, const Image &cur)
{
    Frame f;
    f.under.push_back({10, 10, 320, 438, rgba(18, 125, 21, 128)});
    f.under.push_back({330, 10, 630, 438, rgba(0, 0, 0, 128)});
    // Rows that start below the screen draw nothing; the one across its edge is clipped.
    for (int i = 0; i < 12 && 26 + 40 * i < H; i++)
        f.under.push_back({332, 26 + 40 * i, 628, std::min(H, 26 + 40 * i + 38), rgba(20 * i, 255 - 20 * i, 128, 128)});
    std::vector<Text> texts;
    for (int l = 0; l < 13; l++) texts.push_back({338, float(18 + 32 * l), 2, LINE});
    texts.push_back({22, 15, 1, BLOCK});
    for (const Text &t : texts)
        for (size_t i = 0; t.s[i]; i++)
            if (t.s[i] > ' ' && t.s[i] <= '~') f.glyphs.push_back(gs.glyph_at(t, i));
    for (int k = 0; k < 4; k++) {
        Frame::Sprite s{&res, 128, 150 + 64 * k, {}};
        for (int j = 0; j < 3; j++)
            s.stripes.push_back({128 + 36 + 8 * j, s.y + 5, 128 + 40 + 8 * j, s.y + 20, rgba(255, 102, 0, 128)});
        f.sprites.push_back(s);
    }
    f.sprites.push_back({&cur, 300, 200, {}});
    return f;
}

// ---- pixman: one call per primitive ----

pixman_color_t pcolour(u64 c)
{
    auto ch = [&](int s) { return uint16_t(((c >> s) & 0xff) * 0x101); };
    return {ch(0), ch(8), ch(16), 0xffff};
}

struct Pixman {
    std::vector<u32> buf = std::vector<u32>(size_t(W) * H);
    pixman_image_t *dst = nullptr, *white = nullptr;
    std::vector<pixman_image_t *> masks, sprites;
    std::vector<std::vector<u32>> premult;
    const Frame &f;

    explicit Pixman(const Frame &fr) : f(fr)
    {
        dst = pixman_image_create_bits(PIXMAN_a8b8g8r8, W, H, buf.data(), W * 4);
        pixman_color_t w{0xffff, 0xffff, 0xffff, 0xffff};
        white = pixman_image_create_solid_fill(&w);
        for (const Glyph &g : f.glyphs) {
            int stride = (g.w + 3) & ~3;
            auto *bits = static_cast<u32 *>(calloc(size_t(stride) * g.h / 4 + 1, 4));
            for (int y = 0; y < g.h; y++)
                memcpy(reinterpret_cast<u8 *>(bits) + y * stride, &g.cover[size_t(y) * g.w], size_t(g.w));
            masks.push_back(pixman_image_create_bits(PIXMAN_a8, g.w, g.h, bits, stride));
        }
        for (const Frame::Sprite &s : f.sprites) {
            std::vector<u32> p(s.im->px.size());
            for (size_t i = 0; i < p.size(); i++) {
                u32 v = s.im->px[i], a = v >> 24;
                auto pm = [&](int sh) { return (((v >> sh) & 0xff) * a + 127) / 255; };
                p[i] = pm(0) | pm(8) << 8 | pm(16) << 16 | a << 24;
            }
            premult.push_back(std::move(p));
            sprites.push_back(pixman_image_create_bits(PIXMAN_a8b8g8r8, s.im->w, s.im->h,
                                                       premult.back().data(), s.im->w * 4));
        }
    }

    void fill(const Rect &r)
    {
        pixman_color_t c = pcolour(r.colour);
        pixman_rectangle16_t box{int16_t(r.x1), int16_t(r.y1), uint16_t(r.x2 - r.x1), uint16_t(r.y2 - r.y1)};
        pixman_image_fill_rectangles(PIXMAN_OP_SRC, dst, &c, 1, &box);
    }

    void frame()
    {
        fill({0, 0, W, H, f.clear});
        for (const Rect &r : f.under) fill(r);
        for (size_t i = 0; i < f.glyphs.size(); i++) {
            const Glyph &g = f.glyphs[i];
            pixman_image_composite32(PIXMAN_OP_OVER, white, masks[i], dst, 0, 0, 0, 0, g.x, g.y, g.w, g.h);
        }
        for (size_t i = 0; i < f.sprites.size(); i++) {
            const Frame::Sprite &s = f.sprites[i];
            pixman_image_composite32(PIXMAN_OP_OVER, sprites[i], nullptr, dst, 0, 0, 0, 0, s.x, s.y,
                                     s.im->w, s.im->h);
            for (const Rect &r : s.stripes) fill(r);
        }
    }
};

// ---- SDL2's software renderer on a surface ----

struct Sdl {
    SDL_Surface *surface = nullptr;
    SDL_Renderer *r = nullptr;
    std::vector<SDL_Texture *> glyphs, sprites;
    const Frame &f;

    explicit Sdl(const Frame &fr) : f(fr)
    {
        surface = SDL_CreateRGBSurfaceWithFormat(0, W, H, 32, SDL_PIXELFORMAT_ABGR8888);
        r = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
        if (!r) {
            fprintf(stderr, "bench_frame: no SDL software renderer: %s\n", SDL_GetError());
            exit(1);
        }
        for (const Glyph &g : f.glyphs) {
            std::vector<u32> px(size_t(g.w) * g.h);
            for (size_t i = 0; i < px.size(); i++) px[i] = 0x00ffffffu | u32(g.cover[i]) << 24;
            glyphs.push_back(texture(px.data(), g.w, g.h));
        }
        for (const Frame::Sprite &s : f.sprites) sprites.push_back(texture(s.im->px.data(), s.im->w, s.im->h));
    }

    SDL_Texture *texture(const u32 *px, int w, int h)
    {
        SDL_Surface *s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<u32 *>(px), w, h, 32, w * 4,
                                                            SDL_PIXELFORMAT_ABGR8888);
        SDL_Texture *t = SDL_CreateTextureFromSurface(r, s);
        SDL_FreeSurface(s);
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        return t;
    }

    void fill(const Rect &rc)
    {
        SDL_SetRenderDrawColor(r, u8(rc.colour), u8(rc.colour >> 8), u8(rc.colour >> 16), 255);
        SDL_Rect box{rc.x1, rc.y1, rc.x2 - rc.x1, rc.y2 - rc.y1};
        SDL_RenderFillRect(r, &box);
    }

    void frame()
    {
        SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
        fill({0, 0, W, H, f.clear});
        for (const Rect &rc : f.under) fill(rc);
        for (size_t i = 0; i < f.glyphs.size(); i++) {
            const Glyph &g = f.glyphs[i];
            SDL_Rect d{g.x, g.y, g.w, g.h};
            SDL_RenderCopy(r, glyphs[i], nullptr, &d);
        }
        for (size_t i = 0; i < f.sprites.size(); i++) {
            const Frame::Sprite &s = f.sprites[i];
            SDL_Rect d{s.x, s.y, s.im->w, s.im->h};
            SDL_RenderCopy(r, sprites[i], nullptr, &d);
            for (const Rect &rc : s.stripes) fill(rc);
        }
        SDL_RenderFlush(r);
    }

    const u32 *pixels() const { return static_cast<const u32 *>(surface->pixels); }
};

// ---- comparing and timing ----

struct Diff {
    int pixels = 0, worst = 0;
};

Diff compare(const u32 *a, const u32 *b)
{
    Diff d;
    for (int i = 0; i < W * H; i++) {
        int worst = 0;
        for (int s = 0; s < 24; s += 8)
            worst = std::max(worst, std::abs(int((a[i] >> s) & 0xff) - int((b[i] >> s) & 0xff)));
        d.pixels += worst != 0;
        d.worst = std::max(d.worst, worst);
    }
    return d;
}

}  // namespace

int main(int argc, char **argv)
{
    // --picture DIR: only the side-by-side picture and the comparison, no timing (the build
    // makes the picture this way).
    const bool picture_only = argc > 1 && strcmp(argv[1], "--picture") == 0;
    int slices = picture_only ? 0 : argc > 1 ? atoi(argv[1]) : 60;
    if (picture_only ? argc != 3 : slices < 1 || slices > 100000) {
        fprintf(stderr, "usage: bench_frame [SLICES [PICTURE_DIR]]  (slices 1..100000, default 60)\n"
                        "       bench_frame --picture PICTURE_DIR\n");
        return 2;
    }
    const char *dir = argc > 2 ? argv[2] : VOLTWING_BENCH_OUT;
    Image res = sprite_image(64, 24), cur = sprite_image(32, 32);
    Gs gs(res, cur);
    Frame frame = describe(gs, res, cur);
    Pixman px(frame);
    Sdl sdl(frame);

    // The pictures first, so every row below is known to draw the same thing.
    gs.frame();
    px.frame();
    sdl.frame();
    std::vector<u32> gpic(con::gs_draw_buffer(gs.g), con::gs_draw_buffer(gs.g) + W * H);
    Diff dp = compare(gpic.data(), px.buf.data()), ds = compare(gpic.data(), sdl.pixels());
    std::vector<u32> side(size_t(W) * 2 * H);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            side[size_t(y) * 2 * W + x] = gpic[size_t(y) * W + x] | 0xff000000u;
            side[size_t(y) * 2 * W + W + x] = px.buf[size_t(y) * W + x] | 0xff000000u;
        }
    std::string path = std::string(dir) + "/heavy_frame_gs_pixman.png";
    if (!testsupport::write_rgba_png(path, 2 * W, H, side)) {
        fprintf(stderr, "bench_frame: cannot write %s\n", path.c_str());
        if (picture_only)
            return 1;
    }
    if (picture_only) {
        printf("heavy frame: pixman differs from console/gs in %d pixels (largest channel step %d),\n"
               "SDL2 in %d pixels (largest %d); side by side in %s\n",
               dp.pixels, dp.worst, ds.pixels, ds.worst, path.c_str());
        return 0;
    }

    std::vector<u32> colour(size_t(W) * H), copy(size_t(W) * H);
    std::vector<u16> depth(size_t(W) * H);
    const u32 fill = u32(frame.clear);
    auto bound = [&] {
        std::fill(colour.begin(), colour.end(), fill);
        memset(depth.data(), 0, depth.size() * 2);
        asm volatile("" : : "r"(colour.data()), "r"(depth.data()) : "memory");
    };
    auto copy_colour = [&] {
        memcpy(copy.data(), gpic.data(), copy.size() * 4);
        asm volatile("" : : "r"(copy.data()) : "memory");
    };

    // The kit on its widest rows (AVX2 on most PCs), on its 128-bit rows (what a machine
    // without AVX2 and the browser run) and on its portable rows alone, where the build and
    // the machine have them.
    const gs::RowPath widest = gs::best_row_path();
    enum { BOUND, COPY, GS, GS_128, GS_PORTABLE, PIXMAN, SDL, BOUND_SDL, ROWS };
    struct Row {
        const char *name;
        std::vector<double> ns;
    } rows[ROWS] = {{"memset colour+depth (bound)", {}}, {"memcpy colour", {}},
                    {"console/gs", {}}, {"console/gs, 128-bit rows", {}},
                    {"console/gs, portable rows", {}}, {"pixman", {}}, {"SDL2 software", {}},
                    {"bound, beside SDL2", {}}};
    auto gs_on = [&](gs::RowPath path) {
        return [&gs, path] {
            gs::row_path = path;
            gs.frame();
        };
    };
    auto run_row = [&](int which) {
        double ns = which == BOUND || which == BOUND_SDL ? slice_ns(20, bound)
                    : which == COPY                      ? slice_ns(20, copy_colour)
                    : which == GS                        ? slice_ns(20, gs_on(widest))
                    : which == GS_128                    ? slice_ns(20, gs_on(gs::RowPath::sse2))
                    : which == GS_PORTABLE ? slice_ns(20, gs_on(gs::RowPath::portable))
                    : which == PIXMAN      ? slice_ns(20, [&] { px.frame(); })
                                           : slice_ns(20, [&] { sdl.frame(); });
        gs::row_path = widest;
        rows[which].ns.push_back(ns);
    };
    const bool has_128 = widest >= gs::RowPath::sse2;
    for (int i = 0; i < 10; i++) gs.frame(), px.frame(), sdl.frame(), bound(), copy_colour();
    // SDL's renderer slows a fill that follows it to about twice its time on this kind of
    // machine (memory it maps and returns each frame), which would flatter every ratio; so it
    // takes turns with a bound of its own, and the others with theirs.
    const int turns[] = {BOUND, COPY, GS, GS_128, GS_PORTABLE, PIXMAN};
    for (int s = 0; s < slices; s++) {
        // A different row leads each slice, so no renderer always follows the same one.
        for (int k = 0; k < 6; k++) {
            int which = turns[(s + k) % 6];
            if (which != GS_128 || has_128) run_row(which);
        }
        for (int k = 0; k < 2; k++) run_row((s + k) % 2 ? SDL : BOUND_SDL);
    }
    const double b = median(rows[BOUND].ns), bs = median(rows[BOUND_SDL].ns);
    printf("heavy frame, %dx%d: %zu glyphs, %zu sprites; median of %d slices of 20 frames\n", W, H,
           frame.glyphs.size(), frame.sprites.size(), slices);
    for (int i = 0; i < ROWS; i++) {
        if (rows[i].ns.empty()) continue;
        double base = i == SDL || i == BOUND_SDL ? bs : b;
        printf("  %-28s %9.0f ns/frame  %6.2f x bound\n", rows[i].name, median(rows[i].ns),
               median(rows[i].ns) / base);
    }
    printf("  pictures: pixman differs from console/gs in %d pixels (largest channel step %d),\n"
           "            SDL2 in %d pixels (largest %d); side by side in %s\n",
           dp.pixels, dp.worst, ds.pixels, ds.worst, path.c_str());
    // The memcpy reads the colour buffer as well as writing it, so it never takes much less
    // than the bound; when it seems to, the bound's slices met a busy machine (on a shared one
    // its fill now and then runs at half speed) and every ratio in the run looks better than it
    // is. Such a run judges no goal.
    const double copy_ratio = median(rows[COPY].ns) / b;
    const bool bound_slow = copy_ratio < 0.8;
    if (bound_slow)
        printf("  warning: the bound measured slow beside the memcpy (%.2f x bound): this run's\n"
               "           ratios flatter every renderer; run it again on a quieter machine\n",
               copy_ratio);
    auto verdict = [bound_slow](bool met) { return bound_slow ? "not judged" : met ? "met" : "NOT met"; };
    const double g = median(rows[GS].ns), p = median(rows[PIXMAN].ns);
    printf("  goal: console/gs <= 2 x bound and >= 1.6 x faster than pixman (%.2f x): %s\n", p / g,
           verdict(g <= 2 * b && p >= 1.6 * g));
    if (has_128)
        printf("  goal: console/gs on 128-bit rows <= 3 x bound: %s\n",
               verdict(median(rows[GS_128].ns) <= 3 * b));
    return 0;
}
