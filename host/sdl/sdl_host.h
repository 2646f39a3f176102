// SPDX-License-Identifier: MIT
// The SDL host's pieces shared between its files: the audio device, the controller, PNG files.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "console/machine.h"
#include "host/sdl/ring.h"

namespace host::sdl {

// What a key can do: a console button, or one of the host's own actions.
enum class Action : uint8_t {
    start, select, cross, circle, square, triangle, up, down, left, right,
    l1, r1, l2, r2, l3, r3,
    pause, guide, volume_down, volume_up, fullscreen, screenshot, colour_assist,
    count,
    none = count,
};

// Which key does what. Scan codes, so a key is found by its place on the keyboard; each key
// does one thing, and an action may have several keys.
class KeyMap {
public:
    KeyMap();   // the default keys
    static const char *name(Action a);        // as the settings file says it ("volume-up")
    static const char *label(Action a);       // as the key guide says it ("Volume up")
    static const char *pad_label(Action a);   // the gamepad's button for it, or ""
    static uint16_t button(Action a);         // its console button bit, 0 for a host action
    static bool find(const std::string &name, Action &out);
    static std::string key_name(SDL_Scancode key);
    // Gives an action the keys of a comma-separated list of key names (empty: no key), taking
    // each from what had it before. False, with why and nothing changed, on a bad name.
    bool bind(const std::string &action, const std::string &keys, std::string &why);
    Action at(SDL_Scancode key) const { return key < SDL_NUM_SCANCODES ? map_[key] : Action::none; }
    std::vector<SDL_Scancode> keys(Action action) const;
    std::string describe(Action action) const;   // "Space, X, J"; empty when unbound
    // The console buttons the held keys press.
    uint16_t buttons(const Uint8 *held, SDL_Keymod mods) const;
    // A key that resumed the game does not press its button until it is let go.
    void swallow(SDL_Scancode key, bool on);

private:
    Action map_[SDL_NUM_SCANCODES];
    bool swallowed_[SDL_NUM_SCANCODES] = {};
};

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
    // Stops and restarts the device; what waits in the ring waits with it.
    void pause(bool paused);
    // The host's output volume, 0 to 100 per cent, applied as the device takes the sound.
    void set_volume(int percent);
    bool playing() const { return device_ != 0; }
    uint64_t underruns() { return ring_.underruns(); }
    // What already waited for the device when a block came, on average and at most (frames),
    // after the first second: how much later than its mixing a block starts to be played.
    double mean_ahead() const { return pushes_ ? double(ahead_sum_) / double(pushes_) : 0; }
    size_t max_ahead() const { return ahead_max_; }
    uint64_t dropped() { return ring_.dropped(); }

private:
    static void callback(void *self, Uint8 *stream, int len);
    SDL_AudioDeviceID device_ = 0;
    AudioRing ring_;
    static constexpr uint64_t STATS_FROM_FRAMES = 44100;
    uint64_t pushed_ = 0;
    uint64_t pushes_ = 0, ahead_sum_ = 0;
    size_t ahead_max_ = 0;
    std::atomic<int> gain_{GAIN_ONE};   // GAIN_ONE is full volume
    static constexpr int GAIN_ONE = 1 << 16;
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
    // Whether the event comes from the gamepad in use.
    bool from_gamepad(const SDL_Event &event) const;
    KeyMap keys;

private:
    enum class Source { keyboard, gamepad, unplugged };
    bool open_first();
    Source source_ = Source::keyboard;
    SDL_GameController *gamepad_ = nullptr;
    SDL_JoystickID gamepad_id_ = -1;
};

// The host's drawing over the presented picture (never over the console's own picture).
class Overlay {
public:
    Overlay() = default;
    Overlay(const Overlay &) = delete;
    Overlay &operator=(const Overlay &) = delete;
    ~Overlay();
    void open(SDL_Renderer *renderer);
    struct View {
        bool paused = false;   // dimmed, "Paused" and the key guide
        bool guide = false;    // the key guide over the running game
        int volume = -1;       // the volume box, in per cent; -1: none
        const char *note = nullptr;   // a line at the top (the colour-assist filter), or none
    };
    // Draws over `picture`, the window's rectangle where the console's picture is.
    void draw(const SDL_Rect &picture, const KeyMap &keys, const View &view);

private:
    void fill(double x, double y, double w, double h, Uint8 r, Uint8 g, Uint8 b, Uint8 a);
    void text(double x, double y, double cell, const std::string &s, Uint8 r, Uint8 g, Uint8 b);
    static double width(double cell, const std::string &s);
    void guide(double top, const KeyMap &keys);
    SDL_Renderer *renderer_ = nullptr;
    SDL_Texture *font_ = nullptr;
    int origin_x_ = 0, origin_y_ = 0;
    double scale_ = 1;   // window pixels per console pixel
};

// A gamepad that exists only in this process (SDL's virtual joystick), plugged, pressed and
// pulled out by a script: how the end-to-end tests drive the gamepad path. Each line is
// "FRAME WHAT" (at that vertical sync) or "+MS WHAT" (that many milliseconds of wall time after
// the line before, which also runs while the game is paused). WHAT is plug, unplug,
// press BUTTON, release BUTTON or axis AXIS VALUE, with SDL's gamepad names (a, b, guide,
// dpup, leftx, ...). Set by VOLTWING_VIRTUAL_GAMEPAD=FILE.
class VirtualGamepad {
public:
    ~VirtualGamepad();
    bool load(const std::string &path, std::string &error);
    // Carries out the lines that are due; true when one was.
    bool step(uint64_t frame);

private:
    struct Line {
        bool wall = false;      // "+MS": after the line before, by the wall clock
        uint64_t at = 0;        // the frame, or the milliseconds
        std::string what, name;
        int value = 0;
    };
    bool run(const Line &line);
    std::vector<Line> lines_;
    size_t next_ = 0;
    uint32_t last_ms_ = 0;      // SDL_GetTicks() when the last line ran
    int device_ = -1;           // the attached device's index
    SDL_Joystick *joystick_ = nullptr;
};

// Whether the renderer's OpenGL is drawn by the processor (Mesa's llvmpipe, softpipe or
// swrast) rather than by a graphics chip.
bool drawn_by_processor(SDL_Renderer *renderer);

// Reads an RGBA PNG of at most max_side x max_side pixels; false with a reason otherwise.
bool read_png_rgba(const std::string &path, int max_side, std::vector<uint32_t> &pixels,
                   int &width, int &height, std::string &error);

}  // namespace host::sdl
