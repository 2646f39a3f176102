// SPDX-License-Identifier: MIT
// The console's buttons by the names scripts, settings and the page give them.
#pragma once

#include <cstdint>
#include <string>

namespace host {

struct ButtonName {
    const char *name;
    uint16_t bit;   // the controller library's bit (console/pad.h)
};

// Every button, in the order a recorded script line lists them.
extern const ButtonName BUTTON_NAMES[16];

// The button of a name, or 0 for a name that is none.
uint16_t button_bit(const std::string &name);

}  // namespace host
