// SPDX-License-Identifier: MIT
// The window host: the console in an SDL2 window, with sound, a gamepad or the keyboard, in real time.
#pragma once

#include <memory>
#include <string>

#include "console/machine.h"

namespace host {

class Run;

// Opens the window, the sound and the controller for this run (its prepare() done); null with
// a one-line reason when it cannot. It writes nothing: the run opens its outputs afterwards,
// so a window that cannot open leaves every file as it was.
std::unique_ptr<con::HostLink> make_sdl(Run &run, std::string &error);

}  // namespace host
