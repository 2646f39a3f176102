// SPDX-License-Identifier: MIT
// The window host: the console in an SDL2 window, with sound, a gamepad or the keyboard, in real time.
#pragma once

#include <memory>
#include <string>

#include "console/machine.h"
#include "host/core/host.h"

namespace host {

class Run;

// The window's host link, with what only the window has to end after power-off, and its
// own work between two frames (the pause), which host::run_stepped is handed beside it.
class WindowLink : public con::HostLink, public Stepping {
public:
    // Keeps the settings, closes the sound device and writes the window's figures.
    virtual void finish() = 0;
    // The player closed the window (or a signal stopped it) at its start card: the run never
    // starts, and opens no output.
    virtual bool left_before_start() const = 0;
};

// Opens the window, the sound and the controller for this run (its prepare() done); null with
// a one-line reason when it cannot. It writes nothing: the run opens its outputs afterwards,
// so a window that cannot open leaves every file as it was.
std::unique_ptr<WindowLink> make_sdl(Run &run, std::string &error);

}  // namespace host
