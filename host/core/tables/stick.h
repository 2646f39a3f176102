// SPDX-License-Identifier: MIT
// The stick's axis rule: a device's axis onto the console's 0..255, 128 at rest.
#pragma once

#include <cmath>
#include <cstdint>

namespace host {

// -32768..32767 (SDL's and the RetroPad's axes) onto 0..255: 256 steps of 256, rest (0) at
// 128; no dead zone, no curve.
constexpr uint8_t stick_axis(int value)
{
    return uint8_t((value < -32768 ? 0 : value > 32767 ? 65535 : value + 32768) >> 8);
}

// The same from an axis given as a share from -1 to 1 (the browser's gamepads): the share of
// 32768 steps it reaches; anything else (not a number) is at rest.
inline uint8_t stick_axis_share(double share)
{
    if (!std::isfinite(share))
        return 128;
    return stick_axis(int(std::floor(std::fmax(-1.0, std::fmin(1.0, share)) * 32768)));
}

}  // namespace host
