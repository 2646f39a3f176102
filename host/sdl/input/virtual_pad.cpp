// SPDX-License-Identifier: MIT
// The scripted virtual gamepad: SDL's virtual joystick, plugged and pressed at set frames.
#include <cinttypes>
#include <cstdio>

#include "host/core/files/input_file.h"
#include "host/core/script.h"
#include "host/sdl/input/virtual_pad.h"

namespace host::sdl {

// Plays a timed script on an SDL virtual joystick. load turns the text into a list of lines, with
// parse_action checking each one, so a bad word is refused before any line runs. step then takes
// the current frame on each call and hands the lines that are due, in file order, to run, which
// attaches, drives or detaches the device. Progress lives in next_ and last_ms_ between calls, and
// a press, release or axis line needs an earlier plug that left joystick_ open.
VirtualGamepad::~VirtualGamepad()
{
    if (joystick_)
        SDL_JoystickClose(joystick_);
}

namespace {

// Checks the words after a line's time: WHAT and what it names, each in range, nothing more.
bool parse_action(const std::vector<std::string> &words, std::string &what, std::string &name,
                  int &value, std::string &why)
{
    what = words.size() > 1 ? words[1] : "";
    // The count includes the time word, so "10 press a" wants 3 and "10 axis leftx 500" wants 4; 0
    // marks an unknown WHAT. The message below subtracts the time and WHAT again: "10 press" is
    // told it takes 1 word, not 0.
    const size_t want = what == "plug" || what == "unplug"      ? 2
                        : what == "press" || what == "release" ? 3
                        : what == "axis"                       ? 4
                                                               : 0;
    if (want == 0) {
        why = "not \"FRAME WHAT\" (WHAT is plug, unplug, press, release or axis)";
        return false;
    }
    if (words.size() != want) {
        why = "\"" + what + "\" takes " + std::to_string(want - 2) + " word(s) after it, not " +
              std::to_string(words.size() - 2);
        return false;
    }
    name = want > 2 ? words[2] : "";
    if (what == "axis") {
        int64_t v = 0;
        if (SDL_GameControllerGetAxisFromString(name.c_str()) == SDL_CONTROLLER_AXIS_INVALID) {
            why = "no axis \"" + printable(name) + "\"";
            return false;
        }
        if (!parse_int(words[3], -32768, 32767, v)) {
            why = "an axis value is a whole number from -32768 to 32767, not \"" +
                  printable(words[3]) + "\"";
            return false;
        }
        value = int(v);
    } else if (want == 3 &&
               SDL_GameControllerGetButtonFromString(name.c_str()) == SDL_CONTROLLER_BUTTON_INVALID) {
        why = "no button \"" + printable(name) + "\"";
        return false;
    }
    return true;
}

}  // namespace

bool VirtualGamepad::load(const std::string &path, std::string &error)
{
    std::string text;
    if (!read_text_file(path, SCRIPT_MAX_BYTES, text, error))
        return false;
    auto take = [&](int, const std::vector<std::string> &words, std::string &why) {
        Line line;
        // A leading + selects wall time and is cut off before parsing, so "+250" gives wall true
        // and at 250, while "250" means frame 250. Both forms share the same upper limit.
        line.wall = words[0][0] == '+';
        if (!parse_frame(words[0].substr(line.wall ? 1 : 0), line.at)) {
            why = "a line starts with a frame or +MS, a whole number up to " +
                  std::to_string(SCRIPT_FRAME_MAX) + ", not \"" + printable(words[0]) + "\"";
            return false;
        }
        if (!parse_action(words, line.what, line.name, line.value, why))
            return false;
        lines_.push_back(line);
        return true;
    };
    if (!for_each_script_line(text, take, error)) {
        // Lines before the bad one are already stored; dropping them keeps half a script from
        // being played.
        lines_.clear();
        error = path + ": " + error;
        return false;
    }
    return true;
}

// Returns false when the line could not be carried out. Plugging in twice, or unplugging with
// nothing attached, changes nothing and counts as success.
bool VirtualGamepad::run(const Line &line)
{
    if (line.what == "plug") {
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
        // The handle is closed before its device is detached, and both members are reset so that a
        // later plug starts afresh.
        if (joystick_)
            SDL_JoystickClose(joystick_);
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
        // The cast loses nothing, since parse_action kept the value within -32768 to 32767.
        return axis != SDL_CONTROLLER_AXIS_INVALID &&
               SDL_JoystickSetVirtualAxis(joystick_, axis, Sint16(line.value)) == 0;
    }
    const SDL_GameControllerButton button =
        SDL_GameControllerGetButtonFromString(line.name.c_str());
    return button != SDL_CONTROLLER_BUTTON_INVALID &&
           SDL_JoystickSetVirtualButton(joystick_, button, line.what == "press") == 0;
}

// Several lines can run in one call, but a line that is not due holds back all those after it.
// With "100 press a" then "+50 release a", step(100) presses and stops; the release goes out in
// the first call at least 50 ms later, whatever the frame.
bool VirtualGamepad::step(uint64_t frame)
{
    bool ran = false;
    while (next_ < lines_.size()) {
        const Line &line = lines_[next_];
        // The unsigned 32-bit subtraction stays right when the tick counter wraps. Before any line
        // has run last_ms_ is 0, so an opening +MS line counts from SDL's tick zero.
        if (line.wall ? SDL_GetTicks() - last_ms_ < line.at : frame < line.at)
            break;
        // A line that fails is reported and passed over, not tried again; it still restarts the
        // wall-time count and makes step return true.
        if (!run(line))
            std::fprintf(stderr, "voltwing: virtual gamepad: cannot %s %s\n", line.what.c_str(),
                         line.name.c_str());
        last_ms_ = SDL_GetTicks();
        ran = true;
        ++next_;
    }
    return ran;
}

}  // namespace host::sdl
