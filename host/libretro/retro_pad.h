// SPDX-License-Identifier: MIT
// The frontend's RetroPad on port 0 as the console's controller: buttons, d-pad, left stick.
#pragma once

#include <cstdint>

#include "console/machine.h"

namespace host::retro {

// What the frontend says port 0 holds, as its input callback answers it.
struct RetroPadState {
    bool plugged = true;       // a pad (not "none") in port 0
    uint16_t buttons = 0;      // bit n: RETRO_DEVICE_ID_JOYPAD_n held
    int16_t lx = 0, ly = 0;    // the left analog stick, -32768..32767, 0 at rest
};

// The RetroPad's buttons on the console's (B = Cross, Y = Square, A = Circle, X = Triangle,
// Start, Select, the d-pad, L/R, L2/R2, L3/R3) and its left stick as the console's 0..255.
con::HostLink::Pad console_pad(const RetroPadState &state);

}  // namespace host::retro
