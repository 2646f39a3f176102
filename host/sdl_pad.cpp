// The SDL host's controller: a gamepad (plugged in or out while the game runs) or the keyboard.
#include <cstdio>

#include "console/pad.h"
#include "host/sdl_host.h"

namespace host::sdl {

namespace {

// Turns keyboard or gamepad state into the console's button bits and stick bytes.
// Controller::handle() moves source_ between keyboard, gamepad and unplugged as events arrive, and
// read() polls SDL for whichever source is current. source_ is gamepad exactly while gamepad_
// holds an open handle, which open_first() sets and which a removal event or the destructor
// closes.
struct KeyButton {
    SDL_Scancode key;
    uint16_t button;
};

// Keep in step with the key table of --help.
constexpr KeyButton KEYS[] = {
    {SDL_SCANCODE_UP, PAD_UP},         {SDL_SCANCODE_W, PAD_UP},
    {SDL_SCANCODE_RIGHT, PAD_RIGHT},   {SDL_SCANCODE_D, PAD_RIGHT},
    {SDL_SCANCODE_DOWN, PAD_DOWN},     {SDL_SCANCODE_S, PAD_DOWN},
    {SDL_SCANCODE_LEFT, PAD_LEFT},     {SDL_SCANCODE_A, PAD_LEFT},
    {SDL_SCANCODE_SPACE, PAD_CROSS},   {SDL_SCANCODE_X, PAD_CROSS},
    {SDL_SCANCODE_J, PAD_CROSS},       {SDL_SCANCODE_K, PAD_CIRCLE},
    {SDL_SCANCODE_L, PAD_SQUARE},      {SDL_SCANCODE_I, PAD_TRIANGLE},
    {SDL_SCANCODE_RETURN, PAD_START},  {SDL_SCANCODE_KP_ENTER, PAD_START},
    {SDL_SCANCODE_BACKSPACE, PAD_SELECT}, {SDL_SCANCODE_TAB, PAD_SELECT},
    {SDL_SCANCODE_Q, PAD_L1},          {SDL_SCANCODE_E, PAD_R1},
};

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
    // The sum lies in 0..65535 and the shift keeps its high byte: -32768 gives 0, -1 gives 127, 0
    // gives 128 and 32767 gives 255.
    return uint8_t((int(value) + 32768) >> 8);
}

}  // namespace

uint16_t keyboard_buttons(const Uint8 *keys, SDL_Keymod mods)
{
    uint16_t held = 0;
    // Keys that share a button are ORed, so with W and Up both down, letting go of one still holds
    // PAD_UP.
    for (const KeyButton &k : KEYS)
        if (keys[k.key])
            held |= k.button;
    // Alt+Enter switches full screen; it is not the Start button.
    if (mods & KMOD_ALT)
        held &= uint16_t(~PAD_START);
    return held;
}

Controller::~Controller()
{
    if (gamepad_)
        SDL_GameControllerClose(gamepad_);
}

// Call this only while gamepad_ is null, or the handle it held is lost unclosed. On failure the
// members stay as they were, so the caller decides what source_ becomes.
bool Controller::open_first()
{
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (!SDL_IsGameController(i))
            continue;
        SDL_GameController *pad = SDL_GameControllerOpen(i);
        if (!pad)
            continue;
        gamepad_ = pad;
        // Removal events carry the instance id; the index i is only a position in the device list
        // and can shift as devices come and go.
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
        // A pad plugged in while another is in use is left alone. The search starts again from
        // index 0, so it may open a different pad from the one in the event.
        if (!gamepad_)
            open_first();
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        if (gamepad_ && event.cdevice.which == gamepad_id_) {
            SDL_GameControllerClose(gamepad_);
            gamepad_ = nullptr;
            gamepad_id_ = -1;
            // Another pad still plugged in takes over at once, without passing through the
            // unplugged state.
            if (!open_first()) {
                // As on the console: the controller is gone and the game waits for one.
                source_ = Source::unplugged;
                std::fprintf(stderr, "voltwing: gamepad unplugged; plug one back in or press "
                                     "a key to play on the keyboard\n");
            }
        }
        break;
    case SDL_KEYDOWN:
        // Repeats are ignored, so a key already held when the pad went away does not switch to the
        // keyboard; any fresh press does, mapped or not.
        if (source_ == Source::unplugged && !event.key.repeat) {
            source_ = Source::keyboard;
            std::fprintf(stderr, "voltwing: playing on the keyboard\n");
        }
        break;
    default:
        break;
    }
}

con::HostLink::Pad Controller::read() const
{
    // Fields a case does not set keep Pad's defaults: the keyboard sets no sticks.
    con::HostLink::Pad pad;
    switch (source_) {
    case Source::unplugged:
        pad.connected = false;
        break;
    case Source::keyboard:
        pad.buttons = keyboard_buttons(SDL_GetKeyboardState(nullptr), SDL_GetModState());
        break;
    case Source::gamepad: {
        uint16_t held = 0;
        for (const PadButton &b : BUTTONS)
            if (SDL_GameControllerGetButton(gamepad_, b.button))
                held |= b.bit;
        // The triggers are analogue on a gamepad; the console's L2 and R2 are buttons.
        if (SDL_GameControllerGetAxis(gamepad_, SDL_CONTROLLER_AXIS_TRIGGERLEFT) > 16384)
            held |= PAD_L2;
        // Pressed means strictly past about half of the 0..32767 travel: 16384 is still up, 16385
        // is down.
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
