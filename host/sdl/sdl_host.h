// SPDX-License-Identifier: MIT
// The window host: the console in an SDL2 window, with sound, a gamepad or the keyboard, in real time.
#pragma once

#include <memory>
#include <string>

#include "console/machine.h"
#include "host/core/host.h"

namespace host {

// Opens the window, the sound and the controller for these options; null with a one-line
// reason when it cannot.
std::unique_ptr<con::HostLink> make_sdl(const Options &options, std::string &error);

}  // namespace host
