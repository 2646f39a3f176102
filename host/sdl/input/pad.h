// SPDX-License-Identifier: MIT
// The window's controller: the first gamepad plugged in, else the keyboard.
#pragma once

#include <SDL.h>

#include "console/machine.h"
#include "host/sdl/input/keys.h"

namespace host::sdl {

// The controller the console sees when no script drives it: the first gamepad plugged in,
// else the keyboard.
class Controller {
public:
    ~Controller();
    // Handles device and key events; call for every event.
    void handle(const SDL_Event &event);
    // The state now, from the device in use.
    con::HostLink::Pad read() const;
    // Whether the event comes from the gamepad in use.
    bool from_gamepad(const SDL_Event &event) const;
    KeyMap keys;

private:
    enum class Source { keyboard, gamepad, unplugged };
    bool open_first();
    Source source_ = Source::keyboard;
    SDL_GameController *gamepad_ = nullptr;
    SDL_JoystickID gamepad_id_ = -1;
};

}  // namespace host::sdl
