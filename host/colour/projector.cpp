// SPDX-License-Identifier: MIT
// The projector view's colours: the legend's brown, the score's purple, and the contrast they reach.
#include "host/colour/projector.h"

#include <cmath>

namespace host {

namespace {

// The legend's brown row, lighter: the game's brown is 2.1:1 against the row's black text. This
// one is 4.8:1 and still brown (L*a*b* hue 43 degrees, between the game's red-brown at 22 and
// orange at 52, chroma 32 where the game's is 25), and nearer the game's brown than any other
// band colour. Found by a search over the colour cube that asked, of the digit colours, a CIE
// 1976 difference of at least 27 from every other one (the closest pair of the game's own,
// red and orange, is 27.0), and, through each colour-vision deficiency with that colour
// assist's colours, at least 22.
constexpr Rgb BROWN{168, 104, 84};
// The title's purple at the same hue and chroma, lighter: 4.8:1 against the flight's
// background, where the game's is 1.7:1.
constexpr Rgb TITLE{162, 99, 217};

// The colour assist's colours with the projector's brown, and where one of them is below 4.5:1
// against black (protan's blue at 4.2, deutan's red at 4.2), the nearest colour that reaches
// it, found by the same search, which keeps it 23.7 or more from the others through that
// deficiency and no nearer than before to normal eyes.
constexpr Rgb BLACK{0, 0, 0}, GREY{147, 147, 147}, WHITE{255, 255, 255}, SILVER{205, 205, 205};
constexpr Rgb NONE[BAND_COLOURS] = {BLACK, BROWN, {255, 0, 0}, {255, 102, 0}, {255, 255, 0},
                                    {52, 205, 50}, {102, 102, 255}, {205, 102, 255}, GREY,
                                    WHITE, {205, 153, 50}, SILVER};
constexpr Rgb PROTAN[BAND_COLOURS] = {BLACK, BROWN, {255, 66, 45}, {255, 116, 28},
                                      {255, 255, 0}, {58, 210, 54}, {140, 79, 250},
                                      {213, 116, 255}, GREY, WHITE, {226, 174, 81}, SILVER};
constexpr Rgb DEUTAN[BAND_COLOURS] = {BLACK, BROWN, {230, 33, 36}, {255, 127, 9},
                                      {255, 255, 0}, {106, 242, 96}, {102, 102, 255},
                                      {205, 102, 255}, GREY, WHITE, {206, 154, 53}, SILVER};
constexpr Rgb TRITAN[BAND_COLOURS] = {BLACK, BROWN, {255, 0, 0}, {255, 102, 0},
                                      {235, 224, 0}, {52, 205, 50}, {102, 102, 255},
                                      {205, 102, 255}, GREY, WHITE, {205, 153, 50}, SILVER};

double linear(uint8_t c)
{
    const double v = c / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

}  // namespace

double relative_luminance(Rgb c)
{
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

double contrast_ratio(Rgb a, Rgb b)
{
    const double la = relative_luminance(a), lb = relative_luminance(b);
    return la > lb ? (la + 0.05) / (lb + 0.05) : (lb + 0.05) / (la + 0.05);
}

const Rgb *projector_targets(ColourAssist kind)
{
    switch (kind) {
    case ColourAssist::protan: return PROTAN;
    case ColourAssist::deutan: return DEUTAN;
    case ColourAssist::tritan: return TRITAN;
    case ColourAssist::none: break;
    }
    return NONE;
}

Rgb projector_title() { return TITLE; }

}  // namespace host
