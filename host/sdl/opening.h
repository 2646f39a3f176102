// SPDX-License-Identifier: MIT
// The window's opening checks: a display to show it on, and SDL started on that display alone.
#pragma once

#include <string>

namespace host::sdl {

// SDL itself, up from start() until this is destroyed (after everything that holds an SDL
// thing: declare it first).
class Library {
public:
    Library() = default;
    Library(const Library &) = delete;
    Library &operator=(const Library &) = delete;
    ~Library();
    // SDL's video and events, kept to the display the environment names (or the driver
    // SDL_VIDEODRIVER asks for by name); false with why, naming that display, when it does
    // not open or when only a driver that shows nothing is left.
    bool start(std::string &error);

private:
    bool up_ = false;
};

// Whether the environment names any display (DISPLAY, WAYLAND_DISPLAY) or a video driver by
// name; false with why (and a word for --headless) when it names none.
bool check_display(std::string &error);

// Whether SDL's video driver is one that shows nothing (dummy, offscreen), as the tests ask for.
bool driver_shows_nothing();

}  // namespace host::sdl
