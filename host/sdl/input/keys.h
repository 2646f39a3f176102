// SPDX-License-Identifier: MIT
// The window's keys: what each key does, the default map and rebinding.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

namespace host::sdl {

// What a key can do: a console button, or one of the host's own actions.
enum class Action : uint8_t {
    start, select, cross, circle, square, triangle, up, down, left, right,
    l1, r1, l2, r2, l3, r3,
    pause, guide, volume_down, volume_up, fullscreen, screenshot, colour_assist, projector,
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
    // The actions that have a key by default and none now (the settings took them all).
    std::vector<Action> lost() const;
    std::string describe(Action action) const;   // "Space, X, J"; empty when unbound
    // The console buttons the held keys press.
    uint16_t buttons(const Uint8 *held, SDL_Keymod mods) const;
    // A key that resumed the game does not press its button until it is let go.
    void swallow(SDL_Scancode key, bool on);

private:
    Action map_[SDL_NUM_SCANCODES];
    bool swallowed_[SDL_NUM_SCANCODES] = {};
};

}  // namespace host::sdl
