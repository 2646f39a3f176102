// SPDX-License-Identifier: MIT
// The SDL host's controller: the keyboard and a gamepad (plugged in or out while the game runs).
#include <cstdio>
#include <cstdlib>

#include "console/pad.h"
#include "host/core/files/shown.h"
#include "host/core/tables/stick.h"
#include "host/sdl/input/pad.h"

namespace host::sdl {

namespace {

struct PadButton {
    SDL_GameControllerButton button;
    uint16_t bit;
};

// The usual layout: the face buttons by position (south is Cross, east Circle, ...).
constexpr PadButton BUTTONS[] = {
    {SDL_CONTROLLER_BUTTON_A, PAD_CROSS},
    {SDL_CONTROLLER_BUTTON_B, PAD_CIRCLE},
    {SDL_CONTROLLER_BUTTON_X, PAD_SQUARE},
    {SDL_CONTROLLER_BUTTON_Y, PAD_TRIANGLE},
    {SDL_CONTROLLER_BUTTON_BACK, PAD_SELECT},
    {SDL_CONTROLLER_BUTTON_START, PAD_START},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, PAD_UP},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, PAD_RIGHT},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, PAD_DOWN},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, PAD_LEFT},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, PAD_L1},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, PAD_R1},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, PAD_L3},
    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, PAD_R3},
};

}  // namespace

Controller::~Controller()
{
    if (gamepad_)
        SDL_GameControllerClose(gamepad_);
}

bool Controller::open_first()
{
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (!SDL_IsGameController(i))
            continue;
        SDL_GameController *pad = SDL_GameControllerOpen(i);
        if (!pad)
            continue;
        gamepad_ = pad;
        gamepad_id_ = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
        unplugged_ = false;
        pad_swallowed_ = 0;
        const char *name = SDL_GameControllerName(pad);
        // The name is the device's own, so it is shown as any outside text is: printable and cut.
        const std::string shown = name && *name ? host::shown(name, 40) : "(unnamed)";
        std::fprintf(stderr, "voltwing: gamepad connected: %s\n", shown.c_str());
        note_ = "Gamepad: " + shown;
        return true;
    }
    return false;
}

void Controller::handle(const SDL_Event &event)
{
    switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED:
        if (!gamepad_)
            open_first();
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        if (gamepad_ && event.cdevice.which == gamepad_id_) {
            SDL_GameControllerClose(gamepad_);
            gamepad_ = nullptr;
            gamepad_id_ = -1;
            if (!open_first()) {
                // As on the console: the controller is gone and the game waits for one.
                unplugged_ = true;
                std::fprintf(stderr, "voltwing: gamepad unplugged; plug one back in or press "
                                     "a key to play on the keyboard\n");
                note_ = "Gamepad unplugged: plug it back in or use the keyboard";
            }
        }
        break;
    case SDL_KEYDOWN: {
        if (event.key.repeat)
            break;
        if (unplugged_) {
            unplugged_ = false;
            std::fprintf(stderr, "voltwing: playing on the keyboard\n");
        }
        const SDL_Scancode key = event.key.keysym.scancode;
        uint16_t bit = KeyMap::button(keys.at(key));
        // Alt+Enter switches full screen; it is not the Start button.
        if (event.key.keysym.mod & KMOD_ALT)
            bit &= uint16_t(~PAD_START);
        taps_.press(bit);
        break;
    }
    case SDL_KEYUP:
        keys.swallow(event.key.keysym.scancode, false);
        break;
    case SDL_CONTROLLERBUTTONDOWN:
        if (from_gamepad(event))
            for (const PadButton &b : BUTTONS)
                if (b.button == event.cbutton.button)
                    taps_.press(b.bit);
        break;
    case SDL_CONTROLLERBUTTONUP:
        if (from_gamepad(event) && event.cbutton.button < 32)
            pad_swallowed_ &= ~(1u << event.cbutton.button);
        break;
    default:
        break;
    }
}

void Controller::swallow(const SDL_Event &event)
{
    if (event.type == SDL_KEYDOWN) {
        keys.swallow(event.key.keysym.scancode, true);
    } else if (from_gamepad(event) && event.cbutton.button < 32 &&
               SDL_GameControllerGetButton(gamepad_,
                                           SDL_GameControllerButton(event.cbutton.button))) {
        pad_swallowed_ |= 1u << event.cbutton.button;
    }
}

std::string Controller::take_note()
{
    std::string note;
    note.swap(note_);
    return note;
}

bool Controller::from_gamepad(const SDL_Event &event) const
{
    return gamepad_ && (event.type == SDL_CONTROLLERBUTTONDOWN ||
                        event.type == SDL_CONTROLLERBUTTONUP) &&
           event.cbutton.which == gamepad_id_;
}

uint16_t Controller::gamepad_buttons() const
{
    uint16_t held = 0;
    for (const PadButton &b : BUTTONS)
        if (!(pad_swallowed_ & (1u << b.button)) && SDL_GameControllerGetButton(gamepad_, b.button))
            held |= b.bit;
    // The triggers are analogue on a gamepad; the console's L2 and R2 are buttons.
    if (SDL_GameControllerGetAxis(gamepad_, SDL_CONTROLLER_AXIS_TRIGGERLEFT) > 16384)
        held |= PAD_L2;
    if (SDL_GameControllerGetAxis(gamepad_, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) > 16384)
        held |= PAD_R2;
    return held;
}

con::HostLink::Pad Controller::read()
{
    con::HostLink::Pad pad;
    if (unplugged_) {
        pad.connected = false;
        taps_.drop();
        return pad;
    }
    uint16_t held = keys.buttons(SDL_GetKeyboardState(nullptr), SDL_GetModState());
    if (gamepad_) {
        const Sint16 x = SDL_GameControllerGetAxis(gamepad_, SDL_CONTROLLER_AXIS_LEFTX);
        const Sint16 y = SDL_GameControllerGetAxis(gamepad_, SDL_CONTROLLER_AXIS_LEFTY);
        // A stick at rest reads a little off zero; past a quarter of its travel it is pushed.
        constexpr int PUSHED = 8192;
        if (std::abs(int(x)) > PUSHED || std::abs(int(y)) > PUSHED)
            held &= uint16_t(~(PAD_UP | PAD_DOWN | PAD_LEFT | PAD_RIGHT));
        held |= gamepad_buttons();
        pad.lx = stick_axis(x);
        pad.ly = stick_axis(y);
    }
    // A tap is a press of its own even when it was let go before this read.
    pad.buttons = taps_.read(held);
    return pad;
}

}  // namespace host::sdl
