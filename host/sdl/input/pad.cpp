// SPDX-License-Identifier: MIT
// The SDL host's controller: a gamepad (plugged in or out while the game runs) or the keyboard.
#include <cstdio>

#include "console/pad.h"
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

// -32768..32767 onto the console's 0..255, 128 at rest; no dead zone, no curve.
uint8_t stick(Sint16 value)
{
    return uint8_t((int(value) + 32768) >> 8);
}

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
        source_ = Source::gamepad;
        const char *name = SDL_GameControllerName(pad);
        std::fprintf(stderr, "voltwing: gamepad connected: %s\n", name ? name : "(unnamed)");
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
                source_ = Source::unplugged;
                std::fprintf(stderr, "voltwing: gamepad unplugged; plug one back in or press "
                                     "a key to play on the keyboard\n");
            }
        }
        break;
    case SDL_KEYDOWN:
        if (source_ == Source::unplugged && !event.key.repeat) {
            source_ = Source::keyboard;
            std::fprintf(stderr, "voltwing: playing on the keyboard\n");
        }
        break;
    default:
        break;
    }
}

bool Controller::from_gamepad(const SDL_Event &event) const
{
    return gamepad_ && (event.type == SDL_CONTROLLERBUTTONDOWN ||
                        event.type == SDL_CONTROLLERBUTTONUP) &&
           event.cbutton.which == gamepad_id_;
}

con::HostLink::Pad Controller::read() const
{
    con::HostLink::Pad pad;
    switch (source_) {
    case Source::unplugged:
        pad.connected = false;
        break;
    case Source::keyboard:
        pad.buttons = keys.buttons(SDL_GetKeyboardState(nullptr), SDL_GetModState());
        break;
    case Source::gamepad: {
        uint16_t held = 0;
        for (const PadButton &b : BUTTONS)
            if (SDL_GameControllerGetButton(gamepad_, b.button))
                held |= b.bit;
        // The triggers are analogue on a gamepad; the console's L2 and R2 are buttons.
        if (SDL_GameControllerGetAxis(gamepad_, SDL_CONTROLLER_AXIS_TRIGGERLEFT) > 16384)
            held |= PAD_L2;
        if (SDL_GameControllerGetAxis(gamepad_, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) > 16384)
            held |= PAD_R2;
        pad.buttons = held;
        pad.lx = stick(SDL_GameControllerGetAxis(gamepad_, SDL_CONTROLLER_AXIS_LEFTX));
        pad.ly = stick(SDL_GameControllerGetAxis(gamepad_, SDL_CONTROLLER_AXIS_LEFTY));
        break;
    }
    }
    return pad;
}

}  // namespace host::sdl
