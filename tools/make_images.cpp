// SPDX-License-Identifier: MIT
// Paints the game's pictures: 35 turning gear frames, the ship, the cursor, the resistor, the icons.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tools/raster.h"
#include "tools/tool_io.h"

using namespace tools;

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr int SS = 4;                       // samples per pixel, each way
const V2 LIGHT = norm({-0.55, -0.85});      // towards the light: up and to the left

// One part of a cartoon picture: the fill, a dark line `line_w` wide inside its edge, and
// a bevel just inside the line lit by the outward normal.
struct Paint {
    Col fill;
    Col line;
    double line_w = 0.8;
    double bevel_w = 0;
    double bevel_k = 0.5;
};

Col paint(Col under, V2 p, double aa, const Sdf &f, const Paint &pt,
          const std::function<Col(V2, Col)> &shade = nullptr)
{
    const double sd = f(p);
    if (sd > aa) return under;
    Col body = shade ? shade(p, pt.fill) : pt.fill;
    if (pt.bevel_w > 0 && sd > -(pt.line_w + pt.bevel_w)) {
        V2 n = normal_of(f, p);
        double lit = dot(n, LIGHT);
        double t = smooth(-(pt.line_w + pt.bevel_w), -pt.line_w, sd);
        body = lerp(body, scale(body, 1 + pt.bevel_k * lit), t);
    }
    double fill_w = clamp01((-sd - pt.line_w) / aa + 0.5);
    Col c = lerp(pt.line, body, fill_w);
    return over(under, c, cover(sd, aa));
}

// ---- gear ----------------------------------------------------------------------------

constexpr int TEETH = 10;
constexpr int HOLES = 5;
constexpr int FRAMES = 35;
// The holes repeat every 72 degrees and the teeth every 36, so the 35 frames turn the gear
// by 72 degrees: the last frame leads back into the first without a jump.
constexpr double CYCLE = 2 * PI / HOLES;

std::vector<V2> gear_outline(double r_root, double r_tip)
{
    std::vector<V2> v;
    const double period = 2 * PI / TEETH;
    auto at = [&](double u, double r) {
        double a = u * period;
        v.push_back({r * std::cos(a), r * std::sin(a)});
    };
    for (int t = 0; t < TEETH; t++) {
        for (int i = 0; i <= 4; i++) at(t - 0.05 + 0.35 * i / 4.0, r_root);   // gap floor
        for (int i = 0; i <= 4; i++) at(t + 0.45 + 0.30 * i / 4.0, r_tip);    // tooth top
    }
    return v;
}

Col gear_pixel(V2 p, double aa, double angle, const std::vector<V2> &outline)
{
    const V2 c = {24, 24};
    const V2 w = p - c;
    const double phi = std::atan2(w.y, w.x);
    // Brushed metal: the sheen stays with the light while the gear turns under it.
    const double sheen = 0.78 + 0.22 * std::cos(2 * (phi - std::atan2(LIGHT.y, LIGHT.x) - PI / 4));
    Sdf body = [&](V2 q) {
        V2 g = rot(q - c, -angle);
        double d = sd_polygon(g, outline);
        for (int i = 0; i < HOLES; i++) {
            V2 hc = rot({11.2, 0}, (i + 0.5) * 2 * PI / HOLES);
            d = std::max(d, -sd_circle(g, hc, 3.3));
        }
        return d;
    };
    Col out{};
    const Col brass = rgb(0.86, 0.64, 0.30), dark = rgb(0.20, 0.11, 0.04);
    out = paint(out, p, aa, body, Paint{brass, dark, 0.85, 1.6, 0.55},
                [&](V2 q, Col base) {
                    double r = len(q - c);
                    Col col = scale(base, sheen);
                    // A recessed web between the rim and the hub, with a shadowed step.
                    if (r > 7.2 && r < 15.0) {
                        col = scale(col, 0.74);
                        double step_out = smooth(14.2, 15.0, r), step_in = 1 - smooth(7.2, 8.0, r);
                        V2 n = norm(q - c);
                        col = scale(col, 1 + 0.45 * step_out * dot(n * -1.0, LIGHT) +
                                             0.45 * step_in * dot(n, LIGHT));
                    }
                    // Tooth tops catch a little more light.
                    if (r > 19.5) col = scale(col, 1.08);
                    return col;
                });
    // The hub: a steel boss with a bolt.
    Sdf hub = [&](V2 q) { return sd_circle(q, c, 6.4); };
    out = paint(out, p, aa, hub, Paint{rgb(0.74, 0.77, 0.82), dark, 0.7, 1.4, 0.6},
                [&](V2, Col base) { return scale(base, sheen); });
    Sdf bolt = [&](V2 q) {
        V2 g = rot(q - c, -angle);
        // A hexagon, so the bolt shows the turn too.
        double d = -1e9;
        for (int i = 0; i < 6; i++) {
            V2 n = rot({1, 0}, i * PI / 3);
            d = std::max(d, dot(g, n) - 2.4);
        }
        return d;
    };
    out = paint(out, p, aa, bolt, Paint{rgb(0.42, 0.44, 0.50), rgb(0.10, 0.10, 0.12), 0.5, 0.9, 0.7});
    return out;
}

std::vector<uint8_t> gear_frame(int frame, int w = 48, int h = 48, double zoom = 1)
{
    const double angle = -CYCLE * frame / FRAMES;   // turns anticlockwise, rolling leftwards
    static const std::vector<V2> outline = gear_outline(18.0, 22.6);
    return render(w, h, SS, [&](V2 p, double aa) { return gear_pixel(p * (1 / zoom), aa / zoom, angle, outline); });
}

// ---- ship ----------------------------------------------------------------------------

const std::vector<V2> HULL = {{8.5, 21}, {18, 17.5}, {32, 15.5}, {45, 18}, {54, 23}, {59.5, 27},
                              {54, 31}, {42, 34}, {22, 35}, {11, 34}, {7.5, 31}, {7, 24}};
const std::vector<V2> FIN = {{9, 22}, {3, 6.5}, {9.5, 5.5}, {24, 18.5}};
const std::vector<V2> WING = {{19, 30}, {41, 31}, {31, 43.5}, {16, 43.5}};
const std::vector<V2> BOLT = {{15, 25.2}, {29, 23.6}, {27.6, 25.8}, {47, 24.2}, {31, 28.8},
                              {32.4, 26.8}, {15, 27.6}};

Col ship_pixel(V2 p, double aa)
{
    Col out{};
    const Col ink = rgb(0.04, 0.06, 0.16);
    // Exhaust glow leaving the nozzle.
    {
        double d = sd_ellipse(p, {2.8, 27}, {3.2, 2.6});
        if (d < 1.5) {
            double k = clamp01(1 - (d + 2.6) / 4.1);
            Col flame = lerp(rgb(1.0, 0.55, 0.12), rgb(1.0, 1.0, 0.85), k);
            out = over(out, rgb(flame.r, flame.g, flame.b, 0.6 + 0.4 * k), cover(d - 1.0, aa));
        }
    }
    out = paint(out, p, aa, [](V2 q) { return sd_box(q, {6.6, 27}, {2.2, 3.6}, 1.0); },
                Paint{rgb(0.42, 0.45, 0.52), ink, 0.7, 1.0, 0.6});
    out = paint(out, p, aa, [](V2 q) { return sd_polygon(q, FIN); },
                Paint{rgb(0.16, 0.36, 0.80), ink, 0.8, 1.3, 0.55},
                [](V2 q, Col base) { return scale(base, 1.15 - 0.02 * (q.y - 6)); });
    // Canopy glass, half sunk into the hull.
    out = paint(out, p, aa, [](V2 q) { return sd_ellipse(q, {38, 17}, {9.5, 6.5}); },
                Paint{rgb(0.35, 0.85, 1.0), ink, 0.8, 0, 0}, [](V2 q, Col base) {
                    double t = clamp01((q.y - 13) / 8);
                    Col g = lerp(rgb(0.75, 0.97, 1.0), scale(base, 0.55), t);
                    // A glint across the glass.
                    double s = std::fabs((q.x - 36) + 0.9 * (q.y - 13.5));
                    return lerp(g, rgb(1, 1, 1), clamp01(1.2 - s) * (q.y < 16.5 ? 1 : 0));
                });
    out = paint(out, p, aa, [](V2 q) { return sd_polygon(q, HULL); },
                Paint{rgb(0.88, 0.91, 0.97), ink, 0.9, 1.5, 0.45}, [](V2 q, Col base) {
                    // Rounder-looking hull: bright along the top, shaded underneath.
                    double t = clamp01((q.y - 16) / 19);
                    Col c = scale(base, 1.08 - 0.55 * t * t);
                    // Panel seams.
                    if (std::fabs(q.x - 24) < 0.35 || std::fabs(q.x - 47.5) < 0.35) c = scale(c, 0.8);
                    return c;
                });
    // Cannon along the nose, level with where the bullets leave (24 px below the top).
    out = paint(out, p, aa, [](V2 q) { return sd_box(q, {53.5, 27.5}, {9.9, 1.6}, 0.8); },
                Paint{rgb(0.50, 0.53, 0.62), ink, 0.6, 0.8, 0.7});
    out = paint(out, p, aa, [](V2 q) { return sd_box(q, {47, 27.5}, {2.2, 2.6}, 0.8); },
                Paint{rgb(0.38, 0.40, 0.48), ink, 0.6, 0.8, 0.7});
    out = paint(out, p, aa, [](V2 q) { return sd_polygon(q, BOLT); },
                Paint{rgb(1.0, 0.84, 0.12), rgb(0.55, 0.30, 0.02), 0.45, 0, 0});
    out = paint(out, p, aa, [](V2 q) { return sd_polygon(q, WING); },
                Paint{rgb(0.18, 0.40, 0.86), ink, 0.85, 1.4, 0.55}, [](V2 q, Col base) {
                    double t = clamp01((q.y - 30) / 14);
                    return scale(base, 1.2 - 0.45 * t);
                });
    // Wing-tip light.
    out = paint(out, p, aa, [](V2 q) { return sd_circle(q, {19.5, 41}, 1.3); },
                Paint{rgb(1.0, 0.3, 0.25), rgb(0.5, 0.05, 0.05), 0.3, 0, 0});
    return out;
}

// ---- cursor --------------------------------------------------------------------------

// The arrow's tip is the hot spot: the game treats the picture's top-left corner as the
// pointer's position, so the tip sits exactly there.
const std::vector<V2> ARROW = {{0, 0}, {0, 25}, {6.2, 19.4}, {10.6, 29}, {15.4, 26.8},
                               {11.2, 17.6}, {19, 17.6}};

Col cursor_pixel(V2 p, double aa)
{
    Col out{};
    // A soft drop shadow to lift the arrow off any background.
    {
        double d = sd_polygon(p - V2{1.6, 1.8}, ARROW);
        out = over(out, rgb(0, 0, 0, 0.35), clamp01(0.5 - d / 1.6));
    }
    out = paint(out, p, aa, [](V2 q) { return sd_polygon(q, ARROW); },
                Paint{rgb(1, 1, 1), rgb(0.05, 0.06, 0.14), 1.3, 1.3, 0.25}, [](V2 q, Col) {
                    double t = clamp01((q.y + q.x * 0.3) / 28);
                    return lerp(rgb(1.0, 1.0, 1.0), rgb(0.62, 0.86, 1.0), t);
                });
    return out;
}

// ---- resistor ------------------------------------------------------------------------

// The game paints the three bands at x 36-40, 44-48 and 52-56, y 5 to 20: the body's
// narrow middle spans x 30-62 and y 3.5-20.5, so every band lies on the body.
Col resistor_pixel(V2 p, double aa)
{
    Col out{};
    const Col ink = rgb(0.30, 0.20, 0.10);
    auto lead = [](V2 q) {
        return std::min(sd_box(q, {10, 12}, {10.5, 1.15}), sd_box(q, {82, 12}, {10.5, 1.15}));
    };
    out = paint(out, p, aa, lead, Paint{rgb(0.72, 0.74, 0.78), rgb(0.28, 0.29, 0.32), 0.35, 0, 0},
                [](V2 q, Col base) { return scale(base, 1.25 - 0.45 * clamp01((q.y - 10.8) / 2.4)); });
    auto body = [](V2 q) {
        double caps = std::min(sd_box(q, {26.5, 12}, {8.5, 10.8}, 5.5), sd_box(q, {65.5, 12}, {8.5, 10.8}, 5.5));
        double mid = sd_box(q, {46, 12}, {17, 8.5}, 1.0);
        return std::min(caps, mid);
    };
    out = paint(out, p, aa, body, Paint{rgb(0.90, 0.79, 0.60), ink, 0.75, 0, 0}, [](V2 q, Col base) {
        // A cylinder lit from above: the top highlight, the underside in shade.
        double in_mid = smooth(28, 32, q.x) * (1 - smooth(60, 64, q.x));
        double half = mix(10.8, 8.5, in_mid);
        double v = clamp01(((q.y - 12) / half + 1) / 2);   // 0 at the top edge, 1 at the bottom
        double k = 1.12 - 0.5 * v * v;
        double hl = std::exp(-std::pow((v - 0.22) / 0.08, 2));
        return lerp(scale(base, k), rgb(1, 0.98, 0.92), 0.55 * hl);
    });
    return out;
}

// ---- output --------------------------------------------------------------------------

// Pixels of a picture, nearest-neighbour enlarged over a dark sky, for the documentation.
std::vector<uint8_t> enlarge_over_sky(const std::vector<uint8_t> &src, int w, int h, int k)
{
    std::vector<uint8_t> out(size_t(w) * k * h * k * 4);
    for (int y = 0; y < h * k; y++)
        for (int x = 0; x < w * k; x++) {
            const uint8_t *s = &src[(size_t(y / k) * w + x / k) * 4];
            uint8_t *d = &out[(size_t(y) * w * k + x) * 4];
            const double a = s[3] / 255.0;
            const double sky[3] = {14, 20, 40};
            for (int i = 0; i < 3; i++) d[i] = uint8_t(std::lround(s[i] * a + sky[i] * (1 - a)));
            d[3] = 255;
        }
    return out;
}

bool write_previews(const std::string &dir)
{
    const int k = 4;
    // Gear: seven frames side by side, every fifth.
    std::vector<uint8_t> strip(size_t(48 * 7) * 48 * 4);
    for (int i = 0; i < 7; i++) {
        std::vector<uint8_t> f = gear_frame(i * 5);
        for (int y = 0; y < 48; y++)
            std::memcpy(&strip[(size_t(y) * 48 * 7 + i * 48) * 4], &f[size_t(y) * 48 * 4], 48 * 4);
    }
    bool ok = write_png(dir + "/gear.png", 48 * 7 * k, 48 * k, enlarge_over_sky(strip, 48 * 7, 48, k));
    ok = write_png(dir + "/ship.png", 64 * k, 48 * k, enlarge_over_sky(render(64, 48, SS, ship_pixel), 64, 48, k)) && ok;
    ok = write_png(dir + "/cursor.png", 32 * k, 32 * k, enlarge_over_sky(render(32, 32, SS, cursor_pixel), 32, 32, k)) && ok;
    // Resistor: as painted, and below it with bands where the game draws them (here
    // brown, black, red: 1 kilohm).
    std::vector<uint8_t> res = render(92, 24, SS, resistor_pixel);
    std::vector<uint8_t> pair(res);
    pair.insert(pair.end(), res.begin(), res.end());
    const uint8_t bands[3][3] = {{120, 70, 20}, {10, 10, 10}, {220, 30, 30}};
    for (int b = 0; b < 3; b++)
        for (int y = 5; y < 20; y++)
            for (int x = 36 + 8 * b; x < 40 + 8 * b; x++) {
                uint8_t *px = &pair[(size_t(24 + y) * 92 + x) * 4];
                px[0] = bands[b][0], px[1] = bands[b][1], px[2] = bands[b][2], px[3] = 255;
            }
    ok = write_png(dir + "/resistor.png", 92 * k, 48 * k, enlarge_over_sky(pair, 92, 48, k)) && ok;
    return ok;
}

bool write_assets(const std::string &root)
{
    bool ok = true;
    // The frames are independent: paint them on every core to keep the build quick.
    std::vector<std::vector<uint8_t>> frames(FRAMES);
    {
        unsigned n = std::thread::hardware_concurrency();
        n = n < 1 ? 1 : n > 16 ? 16 : n;
        std::vector<std::thread> workers;
        for (unsigned t = 0; t < n; t++)
            workers.emplace_back([&frames, t, n] {
                for (int i = int(t); i < FRAMES; i += int(n)) frames[i] = gear_frame(i);
            });
        for (auto &w : workers) w.join();
    }
    for (int i = 0; i < FRAMES; i++) {
        char path[64];
        std::snprintf(path, sizeof path, "/assets/gear/%d.png", 43 + i);
        ok = write_png(root + path, 48, 48, frames[i]) && ok;
    }
    ok = write_png(root + "/assets/ship/ship.png", 64, 48, render(64, 48, SS, ship_pixel)) && ok;
    ok = write_png(root + "/assets/ui/cursor.png", 32, 32, render(32, 32, SS, cursor_pixel)) && ok;
    ok = write_png(root + "/assets/resistor/resistor.png", 92, 24, render(92, 24, SS, resistor_pixel)) && ok;
    // Icons: the ship, painted afresh at each size (not scaled from the small picture), centred.
    for (int size : {16, 32, 48, 64, 128, 192, 256, 512}) {
        const double zoom = size / 64.0;
        // Big icons have small pixels: fewer samples each keep the build quick.
        auto icon = render(size, size, size >= 128 ? 2 : SS, [&](V2 p, double aa) {
            V2 q = p * (1 / zoom) - V2{0, 7.5};   // the 64 x 48 ship centred in a 64 x 64 square
            return ship_pixel(q, aa / zoom);
        });
        char path[64];
        std::snprintf(path, sizeof path, "/assets/icons/voltwing-%d.png", size);
        ok = write_png(root + path, size, size, icon) && ok;
    }
    return ok;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--preview") == 0)
        return write_previews(argv[2]) ? 0 : 1;
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: make_images DATA_DIR | make_images --preview DIR\n");
        return 2;
    }
    return write_assets(argv[1]) ? 0 : 1;
}
