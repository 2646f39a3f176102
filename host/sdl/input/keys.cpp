// SPDX-License-Identifier: MIT
// The window host's key map: which key is which console button or host action, and rebinding.
#include <algorithm>
#include <iterator>

#include "console/pad.h"
#include "host/core/tables/default_keys.h"
#include "host/sdl/input/keys.h"

namespace host::sdl {

namespace {

struct ActionInfo {
    const char *name;      // as in the settings file, after "key."
    const char *label;     // as in the key guide
    uint16_t button;       // the console button, or 0 for a host action
    const char *pad;       // the gamepad button that does the same, for the key guide
};

// In key-guide order. The gamepad column is fixed: the layout SDL gives every gamepad.
constexpr ActionInfo ACTIONS[] = {
    {"start", "Start", PAD_START, "Start"},
    {"select", "Select", PAD_SELECT, "Back"},
    {"cross", "Cross", PAD_CROSS, "A (south)"},
    {"circle", "Circle", PAD_CIRCLE, "B (east)"},
    {"square", "Square", PAD_SQUARE, "X (west)"},
    {"triangle", "Triangle", PAD_TRIANGLE, "Y (north)"},
    {"up", "Up", PAD_UP, "D-pad up"},
    {"down", "Down", PAD_DOWN, "D-pad down"},
    {"left", "Left", PAD_LEFT, "D-pad left"},
    {"right", "Right", PAD_RIGHT, "D-pad right"},
    {"l1", "L1", PAD_L1, "Left shoulder"},
    {"r1", "R1", PAD_R1, "Right shoulder"},
    {"l2", "L2", PAD_L2, "Left trigger"},
    {"r2", "R2", PAD_R2, "Right trigger"},
    {"l3", "L3", PAD_L3, "L stick click"},
    {"r3", "R3", PAD_R3, "R stick click"},
    {"pause", "Pause", 0, "Guide"},
    {"guide", "Key guide", 0, ""},
    {"volume-down", "Volume down", 0, ""},
    {"volume-up", "Volume up", 0, ""},
    {"fullscreen", "Full screen", 0, ""},
    {"screenshot", "Screenshot", 0, ""},
    {"colour-assist", "Colour assist", 0, ""},
    {"projector", "Projector", 0, ""},
};
static_assert(std::size(ACTIONS) == size_t(Action::count));

// SDL's scan codes are the keys' USB usage numbers, which the shared table gives.
static_assert(SDL_SCANCODE_A == 0x04 && SDL_SCANCODE_RETURN == 0x28 && SDL_SCANCODE_F1 == 0x3A &&
              SDL_SCANCODE_UP == 0x52 && SDL_SCANCODE_KP_ENTER == 0x58);

struct Default {
    SDL_Scancode key;
    Action action;
};

// The default keys (host/core/tables/default_keys.cpp, the page's too) by place on the
// keyboard, so the keys sit where the table says on any layout.
const std::vector<Default> &defaults()
{
    static const std::vector<Default> keys = [] {
        std::vector<Default> out;
        for (size_t i = 0; i < DEFAULT_KEY_COUNT; ++i) {
            Action a = Action::none;
            if (KeyMap::find(DEFAULT_KEYS[i].action, a))
                out.push_back({SDL_Scancode(DEFAULT_KEYS[i].usb), a});
        }
        return out;
    }();
    return keys;
}

// SDL names the comma key ",", which the settings use between names.
constexpr const char *COMMA = "Comma";

std::string trim(const std::string &s)
{
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos)
        return {};
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

}  // namespace

KeyMap::KeyMap()
{
    for (Action &a : map_)
        a = Action::none;
    for (const Default &d : defaults())
        map_[d.key] = d.action;
}

const char *KeyMap::name(Action a) { return ACTIONS[size_t(a)].name; }

std::vector<Action> KeyMap::lost() const
{
    std::vector<Action> out;
    for (size_t i = 0; i < size_t(Action::count); ++i) {
        const Action a = Action(i);
        const bool had = std::any_of(defaults().begin(), defaults().end(),
                                     [a](const Default &d) { return d.action == a; });
        if (had && keys(a).empty())
            out.push_back(a);
    }
    return out;
}
const char *KeyMap::label(Action a) { return ACTIONS[size_t(a)].label; }
const char *KeyMap::pad_label(Action a) { return ACTIONS[size_t(a)].pad; }
uint16_t KeyMap::button(Action a) { return a == Action::none ? 0 : ACTIONS[size_t(a)].button; }

bool KeyMap::find(const std::string &name, Action &out)
{
    for (size_t i = 0; i < std::size(ACTIONS); ++i)
        if (name == ACTIONS[i].name) {
            out = Action(i);
            return true;
        }
    return false;
}

std::string KeyMap::key_name(SDL_Scancode key)
{
    if (key == SDL_SCANCODE_COMMA)
        return COMMA;
    const char *n = SDL_GetScancodeName(key);
    return n ? n : "";
}

bool KeyMap::bind(const std::string &action_name, const std::string &keys, std::string &why)
{
    Action action;
    if (!find(action_name, action)) {
        why = "no action \"" + action_name + "\"";
        return false;
    }
    // All the names first: a line with one bad name changes nothing.
    std::vector<SDL_Scancode> codes;
    size_t pos = 0;
    const std::string list = trim(keys);
    while (!list.empty() && pos <= list.size()) {
        size_t comma = list.find(',', pos);
        if (comma == std::string::npos)
            comma = list.size();
        const std::string word = trim(list.substr(pos, comma - pos));
        pos = comma + 1;
        SDL_Scancode code = SDL_SCANCODE_UNKNOWN;
        if (SDL_strcasecmp(word.c_str(), COMMA) == 0)
            code = SDL_SCANCODE_COMMA;
        else if (!word.empty())
            code = SDL_GetScancodeFromName(word.c_str());
        if (code == SDL_SCANCODE_UNKNOWN) {
            why = "\"" + word + "\" is not a key name";
            return false;
        }
        codes.push_back(code);
    }
    // The line replaces the action's keys; a key it takes is taken from whatever had it.
    for (Action &a : map_)
        if (a == action)
            a = Action::none;
    for (SDL_Scancode code : codes)
        map_[code] = action;
    return true;
}

std::vector<SDL_Scancode> KeyMap::keys(Action action) const
{
    std::vector<SDL_Scancode> out;
    // The defaults' order first (the arrows before W A S D), then any others.
    for (const Default &d : defaults())
        if (map_[d.key] == action)
            out.push_back(d.key);
    for (int code = 0; code < SDL_NUM_SCANCODES; ++code)
        if (map_[code] == action &&
            std::find(out.begin(), out.end(), SDL_Scancode(code)) == out.end())
            out.push_back(SDL_Scancode(code));
    return out;
}

std::string KeyMap::describe(Action action) const
{
    std::string text;
    for (SDL_Scancode key : keys(action)) {
        if (!text.empty())
            text += ", ";
        text += key_name(key);
    }
    return text;
}

uint16_t KeyMap::buttons(const Uint8 *held, SDL_Keymod mods) const
{
    uint16_t out = 0;
    for (int code = 0; code < SDL_NUM_SCANCODES; ++code)
        if (held[code] && !swallowed_[code])
            out |= button(map_[code]);
    // Alt+Enter switches full screen; it is not the Start button.
    if (mods & KMOD_ALT)
        out &= uint16_t(~PAD_START);
    return out;
}

void KeyMap::swallow(SDL_Scancode key, bool on)
{
    if (key >= 0 && key < SDL_NUM_SCANCODES)
        swallowed_[key] = on;
}

}  // namespace host::sdl
