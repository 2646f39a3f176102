// SPDX-License-Identifier: MIT
// The projector view: every text of the game at 4.5:1, the band colours named and kept apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "game/context.h"
#include "host/colour/colour_assist.h"
#include "host/colour/projector.h"
#include "support/colour_vision.h"

namespace {

using host::ColourAssist;
using host::ColourFilter;
using host::Rgb;
using namespace colourvision;

constexpr int DIGITS = 10;
const ColourAssist KINDS[] = {ColourAssist::none, ColourAssist::protan, ColourAssist::deutan,
                              ColourAssist::tritan};

// Every text the game writes, in its colour, on what is behind it.
struct Text {
    const char *name;
    u64 Palette::*ink, Palette::*behind;
};
const Text TEXTS[] = {
    {"score, loading", &Palette::colTitle, &Palette::colBackground},
    {"loading screen", &Palette::colTitle, &Palette::colBlack},
    {"bench message, oxygen, labels", &Palette::colWhite, &Palette::colPanel},
    {"explanation, game over", &Palette::colWhite, &Palette::colBackground},
    {"legend header, row 0", &Palette::colWhite, &Palette::colBlack},
    {"legend row 1", &Palette::colBlack, &Palette::colBrown},
    {"legend row 2", &Palette::colBlack, &Palette::colRed},
    {"legend row 3", &Palette::colBlack, &Palette::colOrange},
    {"legend row 4", &Palette::colBlack, &Palette::colYellow},
    {"legend row 5", &Palette::colBlack, &Palette::colGreen},
    {"legend row 6", &Palette::colBlack, &Palette::colBlue},
    {"legend row 7", &Palette::colBlack, &Palette::colViolet},
    {"legend row 8", &Palette::colBlack, &Palette::colGrey},
    {"legend row 9", &Palette::colBlack, &Palette::colWhite},
    {"legend gold row", &Palette::colBlack, &Palette::colGold},
    {"legend silver row", &Palette::colBlack, &Palette::colSilver},
};

std::vector<Rgb> shown_bands(const ColourFilter &filter)
{
    std::vector<Rgb> out;
    for (Rgb c : host::band_colours)
        out.push_back(filter.map(c));
    return out;
}

double hue(Rgb c)
{
    const auto lab = seen(c);
    return std::atan2(lab.b, lab.a) * 180 / M_PI;
}

// The measurement: each text's contrast in the plain picture and in the projector view, alone
// and with each colour assist.
TEST(Projector, EveryTextOfTheGameStandsAtLeast4Point5ToOne)
{
    for (ColourAssist kind : KINDS) {
        const ColourFilter plain(kind), projector(kind, true);
        const char *name = host::colour_assist_name(kind);
        for (const Text &t : TEXTS) {
            const Rgb ink = rgb_of(paletteTable.*t.ink), behind = rgb_of(paletteTable.*t.behind);
            const double before = host::contrast_ratio(plain.map(ink), plain.map(behind));
            const double after = host::contrast_ratio(projector.map(ink), projector.map(behind));
            if (before < 4.5 || kind == ColourAssist::none)
                std::printf("%-6s %-30s %5.2f:1 -> %5.2f:1\n", name, t.name, before, after);
            EXPECT_GE(after, 4.5) << name << ": " << t.name;
        }
    }
}

// Apart as much as before: to normal eyes the closest digit colours are at least as far apart
// as without the projector view (red and orange, 27.0; with a colour assist, that filter's
// closest pair); through each deficiency, with its colour assist, still 20 or more.
TEST(Projector, KeepsTheDigitColoursApart)
{
    for (ColourAssist kind : KINDS) {
        const ColourFilter plain(kind), projector(kind, true);
        const char *name = host::colour_assist_name(kind);
        const std::vector<Rgb> before = shown_bands(plain), after = shown_bands(projector);
        const auto normal_before = closest_pair(before.data(), DIGITS, ColourAssist::none);
        const auto normal_after = closest_pair(after.data(), DIGITS, ColourAssist::none);
        std::printf("%-6s normal eyes: closest digits %s/%s %.1f -> %s/%s %.1f\n", name,
                    BAND_NAMES[normal_before.first], BAND_NAMES[normal_before.second],
                    normal_before.delta_e, BAND_NAMES[normal_after.first],
                    BAND_NAMES[normal_after.second], normal_after.delta_e);
        EXPECT_GE(normal_after.delta_e, normal_before.delta_e - 1e-9) << name;
        if (kind == ColourAssist::none)
            continue;
        const double seen_before = closest_pair(before.data(), DIGITS, kind).delta_e;
        const double seen_after = closest_pair(after.data(), DIGITS, kind).delta_e;
        std::printf("%-6s through %s: closest digits %.1f -> %.1f\n", name, name, seen_before,
                    seen_after);
        EXPECT_GE(seen_after, 20) << name;
    }
}

// Named truly: each band colour in the projector view is still nearer the game's own colour of
// that name than any other band colour, and a coloured one keeps its hue within 25 degrees.
// The rest of the picture stays: black, white, the panel and the background, and colours far
// from those that move; blends (text edges) stay smooth.
TEST(Projector, BandColoursKeepTheirNamesAndTheRestOfThePictureStays)
{
    for (ColourAssist kind : KINDS) {
        const ColourFilter projector(kind, true);
        const char *name = host::colour_assist_name(kind);
        const std::vector<Rgb> after = shown_bands(projector);
        for (int i = 0; i < host::BAND_COLOURS; ++i) {
            int nearest = 0;
            for (int j = 1; j < host::BAND_COLOURS; ++j)
                if (delta_e(after[size_t(i)], host::band_colours[j]) <
                    delta_e(after[size_t(i)], host::band_colours[nearest]))
                    nearest = j;
            EXPECT_EQ(nearest, i) << name << ": " << BAND_NAMES[i] << " looks "
                                  << BAND_NAMES[nearest];
            const auto lab = seen(host::band_colours[i]);
            if (std::hypot(lab.a, lab.b) > 10) {
                const double turn = std::fmod(hue(after[size_t(i)]) - hue(host::band_colours[i]) +
                                                  540, 360) - 180;
                EXPECT_LE(std::fabs(turn), 25) << name << ": " << BAND_NAMES[i];
            }
        }
        for (u64 Palette::*kept : {&Palette::colWhite, &Palette::colBlack, &Palette::colPanel,
                                   &Palette::colBackground})
            EXPECT_EQ(projector.map(rgb_of(paletteTable.*kept)), rgb_of(paletteTable.*kept))
                << name;
        int worst_jump = 0;
        for (int r = 0; r < 255; r += 5)
            for (int g = 0; g < 255; g += 5)
                for (int b = 0; b < 255; b += 5) {
                    const Rgb c{uint8_t(r), uint8_t(g), uint8_t(b)}, m = projector.map(c);
                    for (Rgb n : {Rgb{uint8_t(r + 1), uint8_t(g), uint8_t(b)},
                                  Rgb{uint8_t(r), uint8_t(g + 1), uint8_t(b)},
                                  Rgb{uint8_t(r), uint8_t(g), uint8_t(b + 1)}}) {
                        const Rgb mn = projector.map(n);
                        worst_jump = std::max({worst_jump, std::abs(mn.r - m.r),
                                               std::abs(mn.g - m.g), std::abs(mn.b - m.b)});
                    }
                }
        EXPECT_LE(worst_jump, 6) << name;
    }
}

// The choice a host keeps: no filter while both are off; the projector view on its own or on
// top of a colour assist, each switch keeping the other.
TEST(Projector, TheChoiceCombinesItWithTheColourAssist)
{
    host::ColourAssistChoice choice;
    EXPECT_EQ(choice.filter(), nullptr);
    choice.set_projector(true);
    ASSERT_NE(choice.filter(), nullptr);
    EXPECT_TRUE(choice.filter()->projector());
    EXPECT_EQ(choice.filter()->kind(), ColourAssist::none);
    EXPECT_EQ(choice.cycle(), ColourAssist::protan);
    ASSERT_NE(choice.filter(), nullptr);
    EXPECT_TRUE(choice.filter()->projector());
    EXPECT_EQ(choice.filter()->kind(), ColourAssist::protan);
    choice.set_projector(false);
    ASSERT_NE(choice.filter(), nullptr);
    EXPECT_FALSE(choice.filter()->projector());
    EXPECT_EQ(choice.filter()->map(host::band_colours[1]), host::band_colours[1]);
    choice.set(ColourAssist::none);
    EXPECT_EQ(choice.filter(), nullptr);
    EXPECT_TRUE(host::ColourAssistChoice(ColourAssist::none, true).filter() != nullptr);
}

}  // namespace
