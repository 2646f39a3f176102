// SPDX-License-Identifier: MIT
// Searches where the colour-assist filters put the band colours, and prints the tables.
//
// Built on request only (cmake --build build --target colour_assist_targets); run it again
// when the band colours change. For each deficiency it anneals the band colours in the sRGB
// cube towards: any two digit colours at least DIGITS apart as that dichromacy sees them
// (CIE 1976 ΔE, the full-severity simulation), gold and silver at least GOLD_SILVER from every
// band colour; for normal vision every pair as far apart as before (up to 20) and every colour
// as light as before or past L* 47 (black text sits on the rows); and each colour as close to
// where it was as it can be, a change of hue costing four times a change of lightness or
// chroma. Black and white (the text colours) never move. Moves too small to matter are put
// back afterwards.
#include <cmath>
#include <cstdio>
#include <random>

#include "host/colour/colour_assist.h"
#include "tests/support/colour_vision.h"

namespace {

using colourvision::delta_e;
using colourvision::Lab;
using colourvision::seen;
using host::Rgb;

constexpr int N = host::BAND_COLOURS, DIGIT_COLOURS = 10, BLACK = 0, WHITE = 9;
constexpr double DIGITS = 24, GOLD_SILVER = 16, NORMAL_KEPT = 20, LIGHT_KEPT = 50, HUE = 4;
constexpr int STEPS = 400000;

struct State {
    Rgb t[N];
    Lab normal[N], deficient[N];
};

Lab original[N];
host::ColourAssist kind;

double sq(double v) { return v * v; }

double cost(const State &s)
{
    double c = 0;
    for (int i = 0; i < N; ++i) {
        // The move, for normal vision: lightness, chroma, and hue counted four times.
        const double c1 = std::hypot(s.normal[i].a, s.normal[i].b);
        const double c0 = std::hypot(original[i].a, original[i].b);
        const double dh2 = std::max(0.0, sq(s.normal[i].a - original[i].a) +
                                             sq(s.normal[i].b - original[i].b) - sq(c1 - c0));
        c += (sq(s.normal[i].L - original[i].L) + sq(c1 - c0) + HUE * dh2) / 10;
        const double light = std::min(original[i].L, LIGHT_KEPT) - 3;
        c += 50 * (sq(std::max(0.0, light - s.normal[i].L)) +
                   sq(std::max(0.0, light - s.deficient[i].L)));
    }
    for (int i = 0; i < N; ++i)
        for (int j = i + 1; j < N; ++j) {
            const double goal = i < DIGIT_COLOURS && j < DIGIT_COLOURS ? DIGITS : GOLD_SILVER;
            c += 30 * sq(std::max(0.0, goal - delta_e(s.deficient[i], s.deficient[j])));
            const double kept = std::min(delta_e(original[i], original[j]), NORMAL_KEPT);
            c += 30 * sq(std::max(0.0, kept - delta_e(s.normal[i], s.normal[j])));
        }
    return c;
}

void place(State &s, int i, Rgb c)
{
    s.t[i] = c;
    s.normal[i] = seen(c);
    s.deficient[i] = seen(c, kind);
}

State search()
{
    std::mt19937 rng(12345);
    State s;
    for (int i = 0; i < N; ++i)
        place(s, i, host::band_colours[i]);
    double c = cost(s);
    State best = s;
    double best_cost = c;
    for (int step = 0; step < STEPS; ++step) {
        const double temperature = 20.0 * std::pow(0.001, double(step) / STEPS);
        int i;
        do
            i = int(rng() % N);
        while (i == BLACK || i == WHITE);
        const int channel = int(rng() % 3), by = int(rng() % 33) - 16;
        if (by == 0)
            continue;
        State next = s;
        Rgb t = next.t[i];
        uint8_t &v = channel == 0 ? t.r : channel == 1 ? t.g : t.b;
        v = uint8_t(std::clamp(int(v) + by, 0, 255));
        place(next, i, t);
        const double nc = cost(next);
        std::uniform_real_distribution<> chance(0, 1);
        if (nc < c || chance(rng) < std::exp((c - nc) / temperature)) {
            s = next;
            c = nc;
            if (c < best_cost) {
                best = s;
                best_cost = c;
            }
        }
    }
    // A colour moved by less than 1.5 goes back where it was, if the goals still hold as well.
    for (int i = 0; i < N; ++i) {
        if (delta_e(best.normal[i], original[i]) >= 1.5)
            continue;
        State back = best;
        place(back, i, host::band_colours[i]);
        if (cost(back) <= cost(best) + 1)
            best = back;
    }
    return best;
}

}  // namespace

int main()
{
    static const char *const names[N] = {"BLACK", "BROWN",  "RED",  "ORANGE", "YELLOW", "GREEN",
                                         "BLUE",  "VIOLET", "GREY", "WHITE",  "GOLD",   "SILVER"};
    for (int i = 0; i < N; ++i)
        original[i] = seen(host::band_colours[i]);
    for (host::ColourAssist k : {host::ColourAssist::protan, host::ColourAssist::deutan,
                                 host::ColourAssist::tritan}) {
        kind = k;
        const State s = search();
        std::printf("// %s: closest digit colours %.1f as those eyes see them\n",
                    host::colour_assist_name(k),
                    colourvision::closest_pair(s.t, DIGIT_COLOURS, k).delta_e);
        std::printf("{");
        for (int i = 0; i < N; ++i) {
            if (s.t[i] == host::band_colours[i])
                std::printf("%s%s", i ? ", " : "", names[i]);
            else
                std::printf("%s{%d, %d, %d}", i ? ", " : "", s.t[i].r, s.t[i].g, s.t[i].b);
        }
        std::printf("}\n");
    }
    return 0;
}
