// SPDX-License-Identifier: MIT
// Colour assist: the band colours' targets for each deficiency and the table that carries them.
#include "host/colour/colour_assist.h"

#include "host/colour/projector.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace host {

namespace {

constexpr Rgb BLACK{0, 0, 0}, BROWN{102, 50, 52}, RED{255, 0, 0}, ORANGE{255, 102, 0},
              YELLOW{255, 255, 0}, GREEN{52, 205, 50}, BLUE{102, 102, 255},
              VIOLET{205, 102, 255}, GREY{147, 147, 147}, WHITE{255, 255, 255},
              GOLD{205, 153, 50}, SILVER{205, 205, 205};

// Where each filter puts the band colours: what tools/colour_assist_targets.cpp finds, by a
// search over the colour cube that asks, of the colours as the Machado-Oliveira-Fernandes model
// of that dichromacy (full severity) sees them, a CIE 1976 difference of at least 24 between
// any two digit colours and 16 between gold or silver and any other band colour; and, for
// normal vision, every pair at least as far apart as before (up to 20), every colour as light
// as it was or lighter than L* 47 (so the rows' black text keeps its contrast), each as close
// to where it was as it can be, a change of hue costing most. A fixed error-redistribution
// matrix on every colour ("daltonising") reaches only 12, 10 and 15 on the digit colours
// while moving some of them much further (up to 89): it pushes every colour of the picture,
// where only these few need to move.
constexpr Rgb PROTAN[BAND_COLOURS] = {BLACK, BROWN, {255, 66, 45}, {255, 116, 28}, YELLOW,
                                      {58, 210, 54}, {80, 91, 250}, {213, 116, 255}, GREY,
                                      WHITE, {226, 174, 81}, SILVER};
constexpr Rgb DEUTAN[BAND_COLOURS] = {BLACK, BROWN, {224, 1, 0}, {255, 127, 9}, YELLOW,
                                      {106, 242, 96}, BLUE, VIOLET, GREY,
                                      WHITE, {206, 154, 53}, SILVER};
constexpr Rgb TRITAN[BAND_COLOURS] = {BLACK, BROWN, RED, ORANGE, {235, 224, 0},
                                      GREEN, BLUE, VIOLET, GREY,
                                      WHITE, GOLD, SILVER};

// Colours of the game's pictures that are not band colours and must not move: the repair
// panel, the background, the title, the resistor's body (the projector view moves the title).
constexpr Rgb TITLE{85, 26, 139};
constexpr Rgb KEPT[] = {{18, 125, 21}, {16, 16, 16}, TITLE, {232, 203, 154}};

// How far a band colour's move reaches into its neighbourhood, in steps of a channel.
constexpr double REACH = 48;

constexpr int STEP_BITS = 2;   // 64 cells a channel
constexpr int SIDE = 256 >> STEP_BITS;

constexpr uint32_t cell_of(uint32_t p)
{
    return ((p & 0xff) >> STEP_BITS) | (((p >> 8) & 0xff) >> STEP_BITS) << 6 |
           (((p >> 16) & 0xff) >> STEP_BITS) << 12;
}

uint32_t pack(int dr, int dg, int db)
{
    return uint32_t(uint8_t(int8_t(dr))) | uint32_t(uint8_t(int8_t(dg))) << 8 |
           uint32_t(uint8_t(int8_t(db))) << 16;
}

inline uint32_t shifted(uint32_t p, uint32_t d)
{
    auto channel = [&](int shift) {
        const int v = int((p >> shift) & 0xff) + int8_t(uint8_t(d >> shift));
        return uint32_t(std::clamp(v, 0, 255)) << shift;
    };
    return (p & 0xff000000u) | channel(0) | channel(8) | channel(16);
}

// Solves a * x = b in place for the three columns of b (Gaussian elimination, partial
// pivoting); the anchors' kernel matrix is symmetric positive definite, so it never fails.
void solve(std::vector<double> &a, std::vector<std::array<double, 3>> &b)
{
    const size_t n = b.size();
    for (size_t col = 0; col < n; ++col) {
        size_t pivot = col;
        for (size_t row = col + 1; row < n; ++row)
            if (std::fabs(a[row * n + col]) > std::fabs(a[pivot * n + col]))
                pivot = row;
        for (size_t k = 0; k < n; ++k)
            std::swap(a[col * n + k], a[pivot * n + k]);
        std::swap(b[col], b[pivot]);
        for (size_t row = col + 1; row < n; ++row) {
            const double f = a[row * n + col] / a[col * n + col];
            for (size_t k = col; k < n; ++k)
                a[row * n + k] -= f * a[col * n + k];
            for (int c = 0; c < 3; ++c)
                b[row][c] -= f * b[col][c];
        }
    }
    for (size_t col = n; col-- > 0;) {
        for (size_t k = col + 1; k < n; ++k)
            for (int c = 0; c < 3; ++c)
                b[col][c] -= a[col * n + k] * b[k][c];
        for (int c = 0; c < 3; ++c)
            b[col][c] /= a[col * n + col];
    }
}

}  // namespace

const Rgb band_colours[BAND_COLOURS] = {BLACK,  BROWN,  RED,  ORANGE, YELLOW, GREEN,
                                        BLUE,   VIOLET, GREY, WHITE,  GOLD,   SILVER};

const char *colour_assist_name(ColourAssist kind)
{
    switch (kind) {
    case ColourAssist::protan: return "protan";
    case ColourAssist::deutan: return "deutan";
    case ColourAssist::tritan: return "tritan";
    case ColourAssist::none: break;
    }
    return "none";
}

const char *colour_assist_label(ColourAssist kind)
{
    switch (kind) {
    case ColourAssist::protan: return "Colour assist: protan (red-blind)";
    case ColourAssist::deutan: return "Colour assist: deutan (green-blind)";
    case ColourAssist::tritan: return "Colour assist: tritan (blue-blind)";
    case ColourAssist::none: break;
    }
    return "Colour assist: off";
}

bool parse_colour_assist(std::string_view name, ColourAssist &kind)
{
    for (ColourAssist k : {ColourAssist::none, ColourAssist::protan, ColourAssist::deutan,
                           ColourAssist::tritan})
        if (name == colour_assist_name(k)) {
            kind = k;
            return true;
        }
    return false;
}

ColourAssist next_colour_assist(ColourAssist kind)
{
    switch (kind) {
    case ColourAssist::none: return ColourAssist::protan;
    case ColourAssist::protan: return ColourAssist::deutan;
    case ColourAssist::deutan: return ColourAssist::tritan;
    case ColourAssist::tritan: break;
    }
    return ColourAssist::none;
}

const Rgb *band_targets(ColourAssist kind)
{
    switch (kind) {
    case ColourAssist::protan: return PROTAN;
    case ColourAssist::deutan: return DEUTAN;
    case ColourAssist::tritan: return TRITAN;
    case ColourAssist::none: break;
    }
    return band_colours;
}

ColourFilter::ColourFilter(ColourAssist kind, bool projector) : kind_(kind), projector_(projector)
{
    if (kind == ColourAssist::none && !projector)
        return;
    const Rgb *targets = projector ? projector_targets(kind) : band_targets(kind);
    std::vector<Rgb> at;
    std::vector<std::array<double, 3>> move;
    for (int i = 0; i < BAND_COLOURS; ++i) {
        at.push_back(band_colours[i]);
        move.push_back({double(targets[i].r - band_colours[i].r),
                        double(targets[i].g - band_colours[i].g),
                        double(targets[i].b - band_colours[i].b)});
    }
    for (Rgb kept : KEPT) {
        const Rgb to = projector && kept == TITLE ? projector_title() : kept;
        at.push_back(kept);
        move.push_back({double(to.r - kept.r), double(to.g - kept.g), double(to.b - kept.b)});
    }

    // The displacement is a sum of Gaussian bumps, one at each anchor, weighted so that it is
    // each anchor's own move exactly there; it fades to nothing away from them all.
    const size_t n = at.size();
    const double k = -1 / (2 * REACH * REACH);
    auto sq = [](double v) { return v * v; };
    std::vector<double> kernel(n * n);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j)
            kernel[i * n + j] = std::exp(k * (sq(at[i].r - at[j].r) + sq(at[i].g - at[j].g) +
                                              sq(at[i].b - at[j].b)));
    std::vector<std::array<double, 3>> weight = move;
    solve(kernel, weight);

    // The bumps separate by channel: one row of factors per anchor and channel, at the
    // middle of each cell.
    std::vector<double> fr(n * SIDE), fg(n * SIDE), fb(n * SIDE);
    for (size_t i = 0; i < n; ++i)
        for (int s = 0; s < SIDE; ++s) {
            const double mid = (s << STEP_BITS) + ((1 << STEP_BITS) - 1) / 2.0;
            fr[i * SIDE + s] = std::exp(k * sq(mid - at[i].r));
            fg[i * SIDE + s] = std::exp(k * sq(mid - at[i].g));
            fb[i * SIDE + s] = std::exp(k * sq(mid - at[i].b));
        }
    cells_ = std::make_unique<uint32_t[]>(size_t(SIDE) * SIDE * SIDE);
    std::vector<double> gb(n);
    for (int b = 0; b < SIDE; ++b)
        for (int g = 0; g < SIDE; ++g) {
            for (size_t i = 0; i < n; ++i)
                gb[i] = fg[i * SIDE + g] * fb[i * SIDE + b];
            for (int r = 0; r < SIDE; ++r) {
                double d[3] = {0, 0, 0};
                for (size_t i = 0; i < n; ++i) {
                    const double w = gb[i] * fr[i * SIDE + r];
                    for (int c = 0; c < 3; ++c)
                        d[c] += w * weight[i][c];
                }
                auto step = [](double v) { return int(std::clamp(std::lround(v), -127L, 127L)); };
                cells_[size_t(r) | size_t(g) << 6 | size_t(b) << 12] =
                    pack(step(d[0]), step(d[1]), step(d[2]));
            }
        }
    // An anchor's own cell carries its move exactly, so that its colour lands on the target.
    for (size_t i = 0; i < n; ++i) {
        const uint32_t p = uint32_t(at[i].r) | uint32_t(at[i].g) << 8 | uint32_t(at[i].b) << 16;
        cells_[cell_of(p)] = pack(int(move[i][0]), int(move[i][1]), int(move[i][2]));
    }
}

void ColourFilter::apply(const uint32_t *in, uint32_t *out, size_t count) const
{
    if (!cells_) {
        if (in != out)
            std::memcpy(out, in, count * sizeof *in);
        return;
    }
    // Pictures are mostly runs of one colour: a colour like the last one costs no look-up.
    uint32_t last_in = ~(count ? in[0] : 0u), last_out = 0;
    const uint32_t *cells = cells_.get();
    for (size_t i = 0; i < count; ++i) {
        const uint32_t p = in[i];
        if (p != last_in) {
            last_in = p;
            last_out = shifted(p, cells[cell_of(p)]);
        }
        out[i] = last_out;
    }
}

Rgb ColourFilter::map(Rgb c) const
{
    uint32_t p = uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16;
    apply(&p, &p, 1);
    return Rgb{uint8_t(p & 0xff), uint8_t((p >> 8) & 0xff), uint8_t((p >> 16) & 0xff)};
}

const char *projector_label(bool on)
{
    return on ? "Projector view: on" : "Projector view: off";
}

void ColourAssistChoice::build()
{
    auto &filter = filters_[size_t(kind_)][projector_];
    if ((kind_ != ColourAssist::none || projector_) && !filter)
        filter = std::make_unique<ColourFilter>(kind_, projector_);
}

void ColourAssistChoice::set(ColourAssist kind)
{
    kind_ = kind;
    build();
}

void ColourAssistChoice::set_projector(bool on)
{
    projector_ = on;
    build();
}

ColourAssist ColourAssistChoice::cycle()
{
    set(next_colour_assist(kind_));
    return kind_;
}

}  // namespace host
