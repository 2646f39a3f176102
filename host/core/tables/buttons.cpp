// SPDX-License-Identifier: MIT
// The console's buttons by name: the one table the script, the window's keys and the page read.
#include "host/core/tables/buttons.h"

#include "console/pad.h"

namespace host {

const ButtonName BUTTON_NAMES[16] = {
    {"select", PAD_SELECT}, {"start", PAD_START}, {"up", PAD_UP}, {"right", PAD_RIGHT},
    {"down", PAD_DOWN}, {"left", PAD_LEFT}, {"triangle", PAD_TRIANGLE}, {"circle", PAD_CIRCLE},
    {"cross", PAD_CROSS}, {"square", PAD_SQUARE}, {"l1", PAD_L1}, {"l2", PAD_L2},
    {"r1", PAD_R1}, {"r2", PAD_R2}, {"l3", PAD_L3}, {"r3", PAD_R3},
};

uint16_t button_bit(const std::string &name)
{
    for (const ButtonName &b : BUTTON_NAMES)
        if (name == b.name)
            return b.bit;
    return 0;
}

}  // namespace host
