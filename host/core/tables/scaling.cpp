// SPDX-License-Identifier: MIT
// The scale modes and the sharp rule, one for the window and the page (which takes it as its tables).
#include "host/core/tables/scaling.h"

#include <algorithm>
#include <cmath>

namespace host {

const ScaleModeName SCALE_MODE_NAMES[3] = {
    {ScaleMode::sharp, "sharp"}, {ScaleMode::whole, "whole"}, {ScaleMode::smooth, "smooth"}};
const ScaleModeName SCALE_MODE_OLD_NAMES[1] = {{ScaleMode::whole, "square"}};

bool find_scale_mode(const std::string &name, ScaleMode &mode)
{
    auto in = [&](const auto &names) {
        for (const ScaleModeName &m : names)
            if (name == m.name) {
                mode = m.mode;
                return true;
            }
        return false;
    };
    return in(SCALE_MODE_NAMES) || in(SCALE_MODE_OLD_NAMES);
}

const char *scale_mode_name(ScaleMode mode)
{
    for (const ScaleModeName &m : SCALE_MODE_NAMES)
        if (m.mode == mode)
            return m.name;
    return "sharp";
}

Scaling choose_scaling(ScaleMode mode, double fit)
{
    if (mode == ScaleMode::smooth)
        return Scaling{fit, 1, true};
    const double whole = std::floor(fit);
    if (whole >= 1 && (mode == ScaleMode::whole || whole / fit >= WHOLE_FILL))
        return Scaling{whole, 1, false};
    if (mode == ScaleMode::whole)
        return Scaling{fit, 1, false};   // smaller than the picture: shrunk to fit
    return Scaling{fit, std::max(1, int(std::ceil(fit))), true};
}

}  // namespace host
