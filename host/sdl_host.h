// The SDL host's pieces shared between its files: the audio device, the controller, PNG files.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/machine.h"
#include "host/sdl_ring.h"

namespace host::sdl {

// The audio device: 44,100 Hz, 16-bit stereo, a small buffer fed from the ring.
class Audio {
public:
    Audio();
    ~Audio();
    Audio(const Audio &) = delete;
    Audio &operator=(const Audio &) = delete;
    // Opens the default device; false (after one line on stderr) when there is none.
    bool open();
    void close();
    void push(const int16_t *stereo, size_t frames);
    bool playing() const { return device_ != 0; }
    uint64_t underruns() { return ring_.underruns(); }
    uint64_t dropped() { return ring_.dropped(); }

private:
    static void callback(void *self, Uint8 *stream, int len);
    SDL_AudioDeviceID device_ = 0;
    AudioRing ring_;
};

// The controller the console sees when no script drives it: the first gamepad plugged in,
// else the keyboard.
class Controller {
public:
    ~Controller();
    // Handles device and key events; call for every event.
    void handle(const SDL_Event &event);
    // The state now, from the device in use.
    con::HostLink::Pad read() const;

private:
    enum class Source { keyboard, gamepad, unplugged };
    bool open_first();
    Source source_ = Source::keyboard;
    SDL_GameController *gamepad_ = nullptr;
    SDL_JoystickID gamepad_id_ = -1;
};

// Button bits from the keyboard's state (scan codes, so the keys sit where the table says
// on any layout).
uint16_t keyboard_buttons(const Uint8 *keys, SDL_Keymod mods);

// Reads an RGBA PNG of at most max_side x max_side pixels; false with a reason otherwise.
bool read_png_rgba(const std::string &path, int max_side, std::vector<uint32_t> &pixels,
                   int &width, int &height, std::string &error);

}  // namespace host::sdl
