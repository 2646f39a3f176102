// SPDX-License-Identifier: MIT
// The window host's controls as a player reads them: --help and the man page list these.
#pragma once

#include <span>

namespace host {

struct Control {
    const char *keys;   // what the player presses
    const char *does;   // what it is on the console's controller, or what the host does
};

// The keyboard, in the order --help lists it.
std::span<const Control> keyboard_controls();
// A gamepad's buttons, by their position on the pad.
std::span<const Control> gamepad_controls();
// How the game itself is played, as one paragraph.
const char *how_to_play();

}  // namespace host
