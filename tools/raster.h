// SPDX-License-Identifier: MIT
// A tiny supersampling painter for the image makers: distance shapes, shading, straight RGBA out.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace tools {

struct V2 {
    double x = 0, y = 0;
};
inline V2 operator+(V2 a, V2 b) { return {a.x + b.x, a.y + b.y}; }
inline V2 operator-(V2 a, V2 b) { return {a.x - b.x, a.y - b.y}; }
inline V2 operator*(V2 a, double s) { return {a.x * s, a.y * s}; }
inline double dot(V2 a, V2 b) { return a.x * b.x + a.y * b.y; }
inline double len(V2 a) { return std::sqrt(dot(a, a)); }
inline V2 norm(V2 a)
{
    double l = len(a);
    return l > 1e-9 ? a * (1.0 / l) : V2{0, 0};
}
inline V2 rot(V2 a, double ang)
{
    double c = std::cos(ang), s = std::sin(ang);
    return {a.x * c - a.y * s, a.x * s + a.y * c};
}

inline double clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }
inline double mix(double a, double b, double t) { return a + (b - a) * t; }
inline double smooth(double e0, double e1, double x)
{
    double t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

// Straight (not premultiplied) colour, channels 0..1.
struct Col {
    double r = 0, g = 0, b = 0, a = 0;
};
inline Col rgb(double r, double g, double b, double a = 1) { return {r, g, b, a}; }
inline Col scale(Col c, double k) { return {c.r * k, c.g * k, c.b * k, c.a}; }
inline Col lerp(Col a, Col b, double t)
{
    return {mix(a.r, b.r, t), mix(a.g, b.g, t), mix(a.b, b.b, t), mix(a.a, b.a, t)};
}
// Paints `top` with coverage `cov` over `under`.
inline Col over(Col under, Col top, double cov = 1)
{
    double ta = clamp01(top.a * cov);
    double a = ta + under.a * (1 - ta);
    if (a <= 0) return {};
    auto ch = [&](double t, double u) { return (t * ta + u * under.a * (1 - ta)) / a; };
    return {ch(top.r, under.r), ch(top.g, under.g), ch(top.b, under.b), a};
}

// Signed distances (negative inside), in pixels.
inline double sd_circle(V2 p, V2 c, double r) { return len(p - c) - r; }
inline double sd_box(V2 p, V2 c, V2 half, double round = 0)
{
    V2 d = {std::fabs(p.x - c.x) - half.x + round, std::fabs(p.y - c.y) - half.y + round};
    V2 o = {std::max(d.x, 0.0), std::max(d.y, 0.0)};
    return len(o) + std::min(std::max(d.x, d.y), 0.0) - round;
}
inline double sd_segment(V2 p, V2 a, V2 b, double r)
{
    V2 pa = p - a, ba = b - a;
    double h = clamp01(dot(pa, ba) / dot(ba, ba));
    return len(pa - ba * h) - r;
}
inline double sd_ellipse(V2 p, V2 c, V2 r)
{
    // Close enough near the edge, which is all the painter needs.
    V2 q = {(p.x - c.x) / r.x, (p.y - c.y) / r.y};
    double k = len(q);
    return (k - 1) * std::min(r.x, r.y);
}
inline double sd_polygon(V2 p, const std::vector<V2> &v)
{
    double d = dot(p - v[0], p - v[0]);
    double s = 1;
    for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i, i++) {
        V2 e = v[j] - v[i], w = p - v[i];
        V2 b = w - e * clamp01(dot(w, e) / dot(e, e));
        d = std::min(d, dot(b, b));
        bool c1 = p.y >= v[i].y, c2 = p.y < v[j].y, c3 = e.x * w.y > e.y * w.x;
        if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
    }
    return s * std::sqrt(d);
}

using Sdf = std::function<double(V2)>;
// Outward normal of a distance field.
inline V2 normal_of(const Sdf &f, V2 p)
{
    const double h = 0.2;
    return norm({f({p.x + h, p.y}) - f({p.x - h, p.y}), f({p.x, p.y + h}) - f({p.x, p.y - h})});
}

// Renders a scene into 8-bit RGBA: `ss` x `ss` samples per pixel, averaged premultiplied, so
// edges over transparency come out anti-aliased without dark fringes. `aa` is the width of
// one sample, handed to the scene so it can soften its edges within a sample.
inline std::vector<uint8_t> render(int w, int h, int ss, const std::function<Col(V2, double)> &scene)
{
    std::vector<uint8_t> out(size_t(w) * h * 4);
    const double aa = 1.0 / ss;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            double r = 0, g = 0, b = 0, a = 0;
            for (int j = 0; j < ss; j++)
                for (int i = 0; i < ss; i++) {
                    Col c = scene({x + (i + 0.5) * aa, y + (j + 0.5) * aa}, aa);
                    double ca = clamp01(c.a);
                    r += clamp01(c.r) * ca;
                    g += clamp01(c.g) * ca;
                    b += clamp01(c.b) * ca;
                    a += ca;
                }
            uint8_t *px = &out[(size_t(y) * w + x) * 4];
            const double n = double(ss) * ss;
            if (a > 0) {
                px[0] = uint8_t(std::lround(255 * clamp01(r / a)));
                px[1] = uint8_t(std::lround(255 * clamp01(g / a)));
                px[2] = uint8_t(std::lround(255 * clamp01(b / a)));
            }
            px[3] = uint8_t(std::lround(255 * clamp01(a / n)));
        }
    return out;
}

// Coverage of a shape at a sample: a soft step one sample wide across the edge.
inline double cover(double sd, double aa) { return clamp01(0.5 - sd / aa); }

}  // namespace tools
