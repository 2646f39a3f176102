// SPDX-License-Identifier: MIT
// How a colour looks to a dichromat, and how far apart two colours look: for tests and bench.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "host/colour/colour_assist.h"

namespace colourvision {

// The band colours' names, in the order of host::band_colours.
inline const char *const BAND_NAMES[host::BAND_COLOURS] = {"black", "brown", "red",  "orange",
                                                           "yellow", "green", "blue", "violet",
                                                           "grey",  "white", "gold", "silver"};

// The colour of a graphics-kit colour word (R, G, B in its low bytes).
inline host::Rgb rgb_of(uint64_t colour)
{
    return host::Rgb{uint8_t(colour & 0xff), uint8_t((colour >> 8) & 0xff),
                     uint8_t((colour >> 16) & 0xff)};
}

struct Lab {
    double L, a, b;
};

inline double to_linear(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

inline double to_encoded(double c)
{
    c = std::clamp(c, 0.0, 1.0);
    return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
}

// Full-severity dichromacy (Machado, Oliveira and Fernandes 2009), on linear-light RGB.
using Matrix = std::array<std::array<double, 3>, 3>;
inline const Matrix &dichromacy(host::ColourAssist kind)
{
    static const Matrix identity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    static const Matrix protan{{{0.152286, 1.052583, -0.204868},
                                {0.114503, 0.786281, 0.099216},
                                {-0.003882, -0.048116, 1.051998}}};
    static const Matrix deutan{{{0.367322, 0.860646, -0.227968},
                                {0.280085, 0.672501, 0.047413},
                                {-0.011820, 0.042940, 0.968881}}};
    static const Matrix tritan{{{1.255528, -0.076749, -0.178779},
                                {-0.078411, 0.930809, 0.147602},
                                {0.004733, 0.691367, 0.303900}}};
    switch (kind) {
    case host::ColourAssist::protan: return protan;
    case host::ColourAssist::deutan: return deutan;
    case host::ColourAssist::tritan: return tritan;
    default: return identity;
    }
}

// CIE L*a*b* (D65) of an sRGB colour as `kind` of vision sees it (none: normal vision).
inline Lab seen(host::Rgb c, host::ColourAssist kind = host::ColourAssist::none)
{
    const double lin[3] = {to_linear(c.r / 255.0), to_linear(c.g / 255.0),
                           to_linear(c.b / 255.0)};
    const Matrix &m = dichromacy(kind);
    double s[3];
    for (int i = 0; i < 3; ++i)
        s[i] = std::clamp(m[i][0] * lin[0] + m[i][1] * lin[1] + m[i][2] * lin[2], 0.0, 1.0);
    const double X = 0.4124564 * s[0] + 0.3575761 * s[1] + 0.1804375 * s[2];
    const double Y = 0.2126729 * s[0] + 0.7151522 * s[1] + 0.0721750 * s[2];
    const double Z = 0.0193339 * s[0] + 0.1191920 * s[1] + 0.9503041 * s[2];
    auto f = [](double t) {
        return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116;
    };
    const double fx = f(X / 0.95047), fy = f(Y / 1.0), fz = f(Z / 1.08883);
    return Lab{116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

// CIE 1976 colour difference.
inline double delta_e(const Lab &p, const Lab &q)
{
    return std::sqrt((p.L - q.L) * (p.L - q.L) + (p.a - q.a) * (p.a - q.a) +
                     (p.b - q.b) * (p.b - q.b));
}

inline double delta_e(host::Rgb p, host::Rgb q, host::ColourAssist kind = host::ColourAssist::none)
{
    return delta_e(seen(p, kind), seen(q, kind));
}

struct ClosestPair {
    double delta_e = 1e9;
    int first = -1, second = -1;
};

// The two of `n` colours that look most alike to `kind` of vision.
inline ClosestPair closest_pair(const host::Rgb *colours, int n, host::ColourAssist kind)
{
    ClosestPair best;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if (const double d = delta_e(colours[i], colours[j], kind); d < best.delta_e)
                best = ClosestPair{d, i, j};
    return best;
}

}  // namespace colourvision
