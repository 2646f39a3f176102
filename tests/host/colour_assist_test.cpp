// SPDX-License-Identifier: MIT
// The colour-assist filters: the band colours told apart through each deficiency, the rest kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "game/context.h"
#include "host/colour/colour_assist.h"
#include "support/colour_vision.h"

namespace {

using host::ColourAssist;
using host::ColourFilter;
using host::Rgb;
using colourvision::BAND_NAMES;
using colourvision::closest_pair;
using colourvision::rgb_of;
using colourvision::delta_e;
using colourvision::seen;

constexpr int DIGITS = 10;
const ColourAssist FILTERS[] = {ColourAssist::protan, ColourAssist::deutan,
                                ColourAssist::tritan};

std::vector<Rgb> filtered_bands(const ColourFilter &filter)
{
    std::vector<Rgb> out;
    for (Rgb c : host::band_colours)
        out.push_back(filter.map(c));
    return out;
}

TEST(ColourAssist, IsTunedToTheGamesOwnBandColours)
{
    const u64 *bands[12];
    fillBandColours(paletteTable, bands);
    for (int i = 0; i < host::BAND_COLOURS; ++i)
        EXPECT_EQ(rgb_of(*bands[i]), host::band_colours[i]) << BAND_NAMES[i];
}

// The measurement: through each deficiency's simulation, the two digit colours that look most
// alike, without the filter and with it; and gold and silver against every band colour.
TEST(ColourAssist, EachFilterSetsTheDigitColoursAtLeast20ApartForItsDeficiency)
{
    for (ColourAssist kind : FILTERS) {
        const ColourFilter filter(kind);
        const std::vector<Rgb> shown = filtered_bands(filter);
        const auto before = closest_pair(host::band_colours, DIGITS, kind);
        const auto after = closest_pair(shown.data(), DIGITS, kind);
        const auto all12 = closest_pair(shown.data(), host::BAND_COLOURS, kind);
        std::printf("%s: digits closest %s/%s %.1f unfiltered, %s/%s %.1f filtered; with gold "
                    "and silver %s/%s %.1f\n",
                    host::colour_assist_name(kind), BAND_NAMES[before.first],
                    BAND_NAMES[before.second], before.delta_e, BAND_NAMES[after.first],
                    BAND_NAMES[after.second], after.delta_e, BAND_NAMES[all12.first],
                    BAND_NAMES[all12.second], all12.delta_e);
        EXPECT_LT(before.delta_e, 20) << host::colour_assist_name(kind) << ": nothing to fix";
        EXPECT_GE(after.delta_e, 20) << host::colour_assist_name(kind);
        EXPECT_GE(all12.delta_e, 15) << host::colour_assist_name(kind);
        // Every band colour lands on its target, not near it: the table is exact there.
        for (int i = 0; i < host::BAND_COLOURS; ++i)
            EXPECT_EQ(shown[size_t(i)], host::band_targets(kind)[i])
                << host::colour_assist_name(kind) << " " << BAND_NAMES[i];
    }
}

// For a viewer with normal vision the filtered colours stay as far apart as before (the
// closest pair is white and silver, 17.6), stay light under the rows' black text (as light as
// before, or lighter than L* 45),
// and the panel, black and white do not move, so the white text on the panel reads the same.
TEST(ColourAssist, NormalVisionKeepsTheBandsApartAndThePanelAndTextAsTheyWere)
{
    const Rgb kept[] = {rgb_of(paletteTable.colPanel), rgb_of(paletteTable.colWhite),
                        rgb_of(paletteTable.colBlack), rgb_of(paletteTable.colBackground),
                        rgb_of(paletteTable.colTitle)};
    const double normal = closest_pair(host::band_colours, host::BAND_COLOURS,
                                       ColourAssist::none).delta_e;
    for (ColourAssist kind : FILTERS) {
        const ColourFilter filter(kind);
        const char *name = host::colour_assist_name(kind);
        for (Rgb c : kept)
            EXPECT_EQ(filter.map(c), c) << name;
        const std::vector<Rgb> shown = filtered_bands(filter);
        EXPECT_GE(closest_pair(shown.data(), host::BAND_COLOURS, ColourAssist::none).delta_e,
                  normal - 0.5)
            << name;
        for (int i = 0; i < host::BAND_COLOURS; ++i) {
            EXPECT_GE(seen(shown[size_t(i)]).L, std::min(seen(host::band_colours[i]).L, 45.0))
                << name << " " << BAND_NAMES[i] << " darkens under its black text";
            EXPECT_LE(delta_e(shown[size_t(i)], host::band_colours[i]), 25)
                << name << " " << BAND_NAMES[i] << " no longer looks like itself";
        }
    }
}

// Away from the band colours the picture is untouched, and nowhere does a step of one in a
// channel become a jump: blends and gradients (text edges, the textures) stay smooth.
TEST(ColourAssist, FarColoursStayAndNeighbouringColoursStayNeighbours)
{
    for (ColourAssist kind : FILTERS) {
        const ColourFilter filter(kind);
        const char *name = host::colour_assist_name(kind);
        int far_moved = 0, worst_jump = 0;
        for (int r = 0; r < 256; r += 3)
            for (int g = 0; g < 256; g += 3)
                for (int b = 0; b < 256; b += 3) {
                    const Rgb c{uint8_t(r), uint8_t(g), uint8_t(b)};
                    const Rgb m = filter.map(c);
                    double nearest_moved = 1e9;
                    for (int i = 0; i < host::BAND_COLOURS; ++i) {
                        const Rgb a = host::band_colours[i];
                        if (host::band_targets(kind)[i] == a)
                            continue;
                        const double d = std::hypot(r - a.r, g - a.g, b - a.b);
                        nearest_moved = std::min(nearest_moved, d);
                    }
                    if (nearest_moved > 200 && !(m == c))
                        ++far_moved;
                    for (int ch = 0; ch < 3; ++ch) {
                        Rgb n = c;
                        uint8_t &v = ch == 0 ? n.r : ch == 1 ? n.g : n.b;
                        if (v == 255)
                            continue;
                        ++v;
                        const Rgb mn = filter.map(n);
                        worst_jump = std::max({worst_jump, std::abs(mn.r - m.r),
                                               std::abs(mn.g - m.g), std::abs(mn.b - m.b)});
                    }
                }
        EXPECT_EQ(far_moved, 0) << name;
        EXPECT_LE(worst_jump, 4) << name;
    }
}

TEST(ColourAssist, ApplyKeepsTheFourthByteAndWorksInPlace)
{
    const ColourFilter filter(ColourAssist::deutan);
    // Runs of one colour, a change of alpha alone, and a colour that is there only once.
    std::vector<uint32_t> picture = {0x800000ffu, 0x800000ffu, 0x000000ffu, 0x80ffffffu,
                                     0x8032cd34u, 0x8032cd34u, 0x00000000u};
    std::vector<uint32_t> copy(picture.size());
    filter.apply(picture.data(), copy.data(), picture.size());
    for (size_t i = 0; i < picture.size(); ++i) {
        const uint32_t p = picture[i];
        const Rgb m = filter.map(Rgb{uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16)});
        const uint32_t want = (p & 0xff000000u) | m.r | uint32_t(m.g) << 8 |
                              uint32_t(m.b) << 16;
        EXPECT_EQ(copy[i], want) << "pixel " << i;
    }
    filter.apply(picture.data(), picture.data(), picture.size());
    EXPECT_EQ(picture, copy);

    const ColourFilter none(ColourAssist::none);
    std::vector<uint32_t> same(copy.size());
    none.apply(copy.data(), same.data(), copy.size());
    EXPECT_EQ(same, copy);
}

TEST(ColourAssist, NamesParseBackAndF3GoesRoundAllFour)
{
    ColourAssist kind = ColourAssist::none;
    std::vector<std::string> seen_names;
    for (int i = 0; i < 4; ++i) {
        ColourAssist parsed = ColourAssist::tritan;
        ASSERT_TRUE(host::parse_colour_assist(host::colour_assist_name(kind), parsed));
        EXPECT_EQ(parsed, kind);
        seen_names.push_back(host::colour_assist_name(kind));
        kind = host::next_colour_assist(kind);
    }
    EXPECT_EQ(kind, ColourAssist::none);
    EXPECT_EQ(seen_names, (std::vector<std::string>{"none", "protan", "deutan", "tritan"}));
    for (const char *bad : {"", "Protan", "deutan ", "off", "protanopia", "tritan\n"}) {
        ColourAssist parsed = ColourAssist::deutan;
        EXPECT_FALSE(host::parse_colour_assist(bad, parsed)) << '"' << bad << '"';
        EXPECT_EQ(parsed, ColourAssist::deutan) << "changed by a failed parse";
    }
}

}  // namespace
