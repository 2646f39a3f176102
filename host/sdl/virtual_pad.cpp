// SPDX-License-Identifier: MIT
// The scripted virtual gamepad: SDL's virtual joystick, plugged and pressed at set frames.
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "host/sdl/sdl_host.h"

namespace host::sdl {

// Plays a script of timed lines on a joystick that SDL emulates. load() parses the file into
// lines_; step(), given the current frame, takes the due lines from next_ on in file order and
// hands each to run(), which plugs, unplugs or moves the device. A line that is not yet due holds
// back those behind it, even ones with a smaller frame number. A line that fails is reported and
// passed over, not tried again.
VirtualGamepad::~VirtualGamepad()
{
    if (joystick_)
        SDL_JoystickClose(joystick_);
}

bool VirtualGamepad::load(const std::string &path, std::string &error)
{
    std::ifstream in(path);
    if (!in) {
        error = path + ": cannot be read";
        return false;
    }
    std::string text;
    int number = 0;
    while (std::getline(in, text)) {
        ++number;
        std::istringstream words(text);
        std::string at;
        Line line;
        if (!(words >> at) || at[0] == '#')
            continue;
        // A leading '+' makes the number a wait in milliseconds after the last line run: "+500
        // press a" waits half a second, "500 press a" waits for frame 500.
        line.wall = at[0] == '+';
        char *end = nullptr;
        const char *digits = at.c_str() + (line.wall ? 1 : 0);
        line.at = std::strtoull(digits, &end, 10);
        // Missing words are no error yet: "120 plug" leaves the name empty, which the check below
        // refuses only for press, release and axis.
        words >> line.what >> line.name >> line.value;
        const bool named = line.what == "press" || line.what == "release" || line.what == "axis";
        // The first test catches a number without digits ("+"), the second one with a tail
        // ("12x").
        if (end == digits || *end || (line.what != "plug" && line.what != "unplug" && !named) ||
            (named && line.name.empty())) {
            error = path + ": line " + std::to_string(number) + ": not \"FRAME WHAT\"";
            return false;
        }
        lines_.push_back(line);
    }
    return true;
}

bool VirtualGamepad::run(const Line &line)
{
    if (line.what == "plug") {
        // Plugging twice succeeds and keeps the device already there.
        if (device_ >= 0)
            return true;
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        // Every button and axis of SDL's gamepad, in SDL's order, so SDL maps them one to one.
        desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
        desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
        desc.name = "Voltwing virtual gamepad";
        device_ = SDL_JoystickAttachVirtualEx(&desc);
        if (device_ < 0) {
            std::fprintf(stderr, "voltwing: virtual gamepad: %s\n", SDL_GetError());
            return false;
        }
        joystick_ = SDL_JoystickOpen(device_);
        // At rest the triggers are fully released, not half way.
        if (joystick_) {
            SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
            SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
        }
        return true;
    }
    if (line.what == "unplug") {
        if (joystick_)
            SDL_JoystickClose(joystick_);
        // Cleared so that later press or axis lines stop at the check below, and the destructor
        // does not close the handle again.
        joystick_ = nullptr;
        if (device_ >= 0)
            SDL_JoystickDetachVirtual(device_);
        device_ = -1;
        return true;
    }
    if (!joystick_)
        return false;
    if (line.what == "axis") {
        const SDL_GameControllerAxis axis = SDL_GameControllerGetAxisFromString(line.name.c_str());
        return axis != SDL_CONTROLLER_AXIS_INVALID &&
               SDL_JoystickSetVirtualAxis(joystick_, axis, Sint16(line.value)) == 0;
    }
    const SDL_GameControllerButton button =
        SDL_GameControllerGetButtonFromString(line.name.c_str());
    // "release" comes here too and sets the button to 0; an unknown button name fails before SDL
    // is asked.
    return button != SDL_CONTROLLER_BUTTON_INVALID &&
           SDL_JoystickSetVirtualButton(joystick_, button, line.what == "press") == 0;
}

bool VirtualGamepad::step(uint64_t frame)
{
    bool ran = false;
    while (next_ < lines_.size()) {
        const Line &line = lines_[next_];
        // A frame line is also due when its frame has passed, so skipped frames lose no line.
        if (line.wall ? SDL_GetTicks() - last_ms_ < line.at : frame < line.at)
            break;
        if (!run(line))
            std::fprintf(stderr, "voltwing: virtual gamepad: cannot %s %s\n", line.what.c_str(),
                         line.name.c_str());
        // Stamped after a failed line too, so a following '+' line counts from that attempt.
        last_ms_ = SDL_GetTicks();
        ran = true;
        ++next_;
    }
    return ran;
}

}  // namespace host::sdl
