// SPDX-License-Identifier: MIT
// The tap latch: a button pressed and let go between two reads of the controller is still seen.
#pragma once

#include <cstdint>

namespace host {

// Buttons pressed since the last read. A tap shorter than a frame is down in the next read and
// up in the one after, as the window's keys and gamepad and the page's keys and touch need.
class TapLatch {
public:
    void press(uint16_t buttons) { tapped_ |= buttons; }
    // Taps seen while the console could not read them (paused, not yet on) are not its.
    void drop() { tapped_ = 0; }
    // What a read sees: the buttons held now and those tapped since the last read.
    uint16_t read(uint16_t held)
    {
        const uint16_t seen = uint16_t(held | tapped_);
        tapped_ = 0;
        return seen;
    }

private:
    uint16_t tapped_ = 0;
};

}  // namespace host
