// SPDX-License-Identifier: MIT
// The window's controller: the keyboard and the first gamepad plugged in, together.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

#include "console/machine.h"
#include "host/core/tables/tap_latch.h"
#include "host/sdl/input/keys.h"

namespace host::sdl {

// The controller the console sees when no script drives it: the keyboard and the first gamepad
// plugged in, both at once. A button is down while either holds it; the gamepad's stick moves
// the console's stick, and while it is off centre the d-pad keys give way to it.
class Controller {
public:
    ~Controller();
    // Handles device and key events; call for every event.
    void handle(const SDL_Event &event);
    // The state now. A button pressed and let go since the last read (a tap shorter than a
    // frame) is down in this read, and up in the next.
    con::HostLink::Pad read();
    // Taps seen while the console could not read them (paused, not yet on) are not its.
    void drop_taps() { taps_.drop(); }
    // Whether the event comes from the gamepad in use.
    bool from_gamepad(const SDL_Event &event) const;
    // The key or gamepad button this event pressed presses no console button until let go.
    void swallow(const SDL_Event &event);
    // What the player should be told about the gamepad since the last call ("Gamepad: NAME"),
    // or empty.
    std::string take_note();
    KeyMap keys;

private:
    bool open_first();
    uint16_t gamepad_buttons() const;
    bool unplugged_ = false;       // the gamepad in use went, and nothing took its place yet
    SDL_GameController *gamepad_ = nullptr;
    SDL_JoystickID gamepad_id_ = -1;
    TapLatch taps_;                // console buttons pressed since the last read
    uint32_t pad_swallowed_ = 0;   // SDL gamepad buttons, by bit
    std::string note_;
};

}  // namespace host::sdl
