// SPDX-License-Identifier: MIT
// The projector view: where it puts the game's colours so that every text reads on a projector.
#pragma once

#include "host/colour/colour_assist.h"

namespace host {

// WCAG 2's relative luminance of an sRGB colour, 0 (black) to 1 (white).
double relative_luminance(Rgb c);
// WCAG 2's contrast ratio of two colours, 1 to 21.
double contrast_ratio(Rgb a, Rgb b);

// Where the projector view puts the band colours, on top of `kind`'s colour assist (none: the
// band colours themselves): every row of the legend at 4.5:1 or more against its black text.
const Rgb *projector_targets(ColourAssist kind);
// Where it puts the title's purple, which the score is written in on the flight's background.
Rgb projector_title();

}  // namespace host
