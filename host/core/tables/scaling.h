// SPDX-License-Identifier: MIT
// The scale modes and the sharp rule: how the window and the page fit the picture to their room.
#pragma once

#include <string>

namespace host {

enum class ScaleMode { sharp, whole, smooth };

// The modes by the names the window's settings file and the page's record give them, in the
// order the page offers them; sharp is the default.
struct ScaleModeName {
    ScaleMode mode;
    const char *name;
};
extern const ScaleModeName SCALE_MODE_NAMES[3];
// Names older settings used: the window called whole scales "square".
extern const ScaleModeName SCALE_MODE_OLD_NAMES[1];

// The mode of a name, new or old; false for a name that is none.
bool find_scale_mode(const std::string &name, ScaleMode &mode);
const char *scale_mode_name(ScaleMode mode);

// Whole-number scales are kept while they fill at least this share of the limiting side (the
// side the picture fills when it is as large as fits).
constexpr double WHOLE_FILL = 0.85;

// How the picture is scaled, given `fit`: the largest scale at which it fits its room, keeping
// its shape (the room over the picture, on the limiting side).
struct Scaling {
    double scale = 1;    // room pixels per console pixel
    int prescale = 1;    // sharp: first drawn at this whole scale (nearest), then smoothly down
    bool smooth = false; // a smooth step to `scale`, else nearest
};
// sharp: a whole scale where it fills WHOLE_FILL of the limiting side, else the sharp scale:
//   fit, from the next whole scale up (smoothly shrunk when the room is smaller than the picture);
// whole: the largest whole scale that fits, or the picture shrunk to fit, never smoothed;
// smooth: fit, smoothly.
Scaling choose_scaling(ScaleMode mode, double fit);

}  // namespace host
