// SPDX-License-Identifier: MIT
// The window's opening checks: refused before SDL starts where no display is named, and named.
#include "host/sdl/opening.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "host/core/files/shown.h"

namespace host::sdl {

namespace {

bool env_set(const char *name)
{
    const char *v = std::getenv(name);
    return v && *v;
}

std::string display_error(bool driver_asked)
{
    if (driver_asked)
        return std::string("cannot open a window (") + SDL_GetError() + "); try --headless";
    // Kept to the display the environment names (see start), the failure is that display's.
    const char *x11 = std::getenv("DISPLAY"), *wayland = std::getenv("WAYLAND_DISPLAY");
    // The name as the environment gave it, cut as every value echoed is.
    if (x11 && *x11)
        return "cannot open display \"" + shown(x11, 40, true) + "\"; try --headless";
    return "cannot open the Wayland display \"" + shown(wayland ? wayland : "", 40, true) +
           "\"; try --headless";
}

}  // namespace

bool driver_shows_nothing()
{
    const char *driver = SDL_GetCurrentVideoDriver();
    return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

bool check_display(std::string &error)
{
    // With no display SDL falls back on drivers that show nothing, and the game would play
    // unseen. Those drivers are for tests, so they are used only when asked for by name (as
    // any other driver may be, for a display that is not X11 or Wayland). Refused before SDL
    // starts, which would only add its own complaints about the missing display.
    if (!env_set("SDL_VIDEODRIVER") && !env_set("DISPLAY") && !env_set("WAYLAND_DISPLAY")) {
        error = "cannot open a window: no display (neither DISPLAY nor WAYLAND_DISPLAY is "
                "set); try --headless";
        return false;
    }
    return true;
}

Library::~Library()
{
    if (up_)
        SDL_Quit();
}

bool Library::start(std::string &error)
{
    const bool driver_asked = env_set("SDL_VIDEODRIVER");
    // Asked for nothing, SDL tries the display the environment names and then every other
    // driver it has, and the one that failed is never named (only a later driver's
    // complaints are). Kept to what the environment names, a failure is that display's.
    if (!driver_asked)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, !env_set("WAYLAND_DISPLAY") ? "x11"
                                          : env_set("DISPLAY")        ? "wayland,x11"
                                                                      : "wayland");
    // Nearest-neighbour: the console's pixels stay crisp at any size.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    // SDL's own renderer puts its picture straight into the window (shared memory on X11),
    // not through an OpenGL texture, which without a graphics driver is drawn by the processor.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    // The stop signals are the run's (host::catch_stop_signals), not turned into SDL's quit.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = display_error(driver_asked);
        return false;
    }
    up_ = true;
    // A display that would not open leaves SDL on one of those drivers all the same.
    const char *driver = SDL_GetCurrentVideoDriver();
    if (driver_shows_nothing() && !driver_asked) {
        error = std::string("cannot open a window: no display, only SDL's '") + driver +
                "' driver, which shows nothing; try --headless";
        return false;
    }
    return true;
}

}  // namespace host::sdl
