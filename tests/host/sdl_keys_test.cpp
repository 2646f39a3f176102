// SPDX-License-Identifier: MIT
// The window host's key map: the default keys, rebinding by name, and what a key can press.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "console/pad.h"
#include "host/core/tables/default_keys.h"
#include "host/sdl/input/keys.h"

namespace {

using host::sdl::Action;
using host::sdl::KeyMap;

TEST(SdlKeys, RebindingReplacesAnActionsKeysAndTakesThemFromOthers)
{
    struct Case {
        const char *action, *keys;
        bool ok;
        Action check;        // whose keys to look at afterwards
        const char *after;   // KeyMap::describe of it
    };
    const Case cases[] = {
        {"cross", "M, Space", true, Action::cross, "Space, M"},
        {"cross", "m", true, Action::cross, "M"},   // names in any case
        {"pause", "Comma", true, Action::pause, "Comma"},
        {"select", "", true, Action::select, ""},
        {"select", " Left Shift ,Keypad Enter", true, Action::select, "Keypad Enter, Left Shift"},
        // A key named goes to its new action; what had it keeps its other keys.
        {"cross", "P", true, Action::pause, "Pause"},
        {"volume-up", "F1", true, Action::guide, ""},
        // A line with one bad name changes nothing.
        {"cross", "M, Nokey", false, Action::cross, "Space, X, J"},
        {"cross", "M,", false, Action::cross, "Space, X, J"},
        {"jump", "M", false, Action::cross, "Space, X, J"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.action) + " = " + c.keys);
        KeyMap keys;
        std::string why;
        EXPECT_EQ(keys.bind(c.action, c.keys, why), c.ok) << why;
        EXPECT_EQ(keys.describe(c.check), c.after);
        if (!c.ok) {
            EXPECT_FALSE(why.empty());
        }
    }
}

// An action the defaults give a key and the settings leave with none is named, whether its
// keys were unbound or all taken by another action; an action with no default key is not.
TEST(SdlKeys, AnActionLeftWithNoKeyIsNamed)
{
    struct Case {
        std::vector<std::pair<const char *, const char *>> binds;
        std::vector<Action> lost;
    } cases[] = {
        {{}, {}},
        {{{"start", ""}}, {Action::start}},
        {{{"cross", "Return, Keypad Enter"}}, {Action::start}},
        {{{"start", ""}, {"pause", ""}, {"l2", ""}}, {Action::start, Action::pause}},
        {{{"l2", "M"}}, {}},
    };
    for (const Case &c : cases) {
        KeyMap keys;
        std::string why;
        for (const auto &[action, names] : c.binds)
            ASSERT_TRUE(keys.bind(action, names, why)) << action << ": " << why;
        EXPECT_EQ(keys.lost(), c.lost);
    }
}

TEST(SdlKeys, HeldKeysPressTheirButtonsUnlessSwallowedOrAltEnter)
{
    KeyMap keys;
    Uint8 held[SDL_NUM_SCANCODES] = {};
    held[SDL_SCANCODE_SPACE] = held[SDL_SCANCODE_W] = 1;
    EXPECT_EQ(keys.buttons(held, KMOD_NONE), PAD_CROSS | PAD_UP);
    // Host keys press no console button.
    held[SDL_SCANCODE_P] = held[SDL_SCANCODE_F1] = 1;
    EXPECT_EQ(keys.buttons(held, KMOD_NONE), PAD_CROSS | PAD_UP);
    // The key that ended a pause presses nothing until it is let go.
    keys.swallow(SDL_SCANCODE_SPACE, true);
    EXPECT_EQ(keys.buttons(held, KMOD_NONE), PAD_UP);
    keys.swallow(SDL_SCANCODE_SPACE, false);
    // Alt+Enter is full screen, not Start.
    held[SDL_SCANCODE_RETURN] = 1;
    EXPECT_EQ(keys.buttons(held, KMOD_NONE), PAD_CROSS | PAD_UP | PAD_START);
    EXPECT_EQ(keys.buttons(held, KMOD_LALT), PAD_CROSS | PAD_UP);
    // After rebinding, the old key is nothing and the new one is the button.
    std::string why;
    ASSERT_TRUE(keys.bind("cross", "M", why)) << why;
    Uint8 m[SDL_NUM_SCANCODES] = {};
    m[SDL_SCANCODE_SPACE] = 1;
    EXPECT_EQ(keys.buttons(m, KMOD_NONE), 0);
    m[SDL_SCANCODE_M] = 1;
    EXPECT_EQ(keys.buttons(m, KMOD_NONE), PAD_CROSS);
}

}  // namespace

// The shared default keys (the page's too) are each a key SDL knows, doing an action the
// window has, and no key is given twice.
TEST(SdlKeys, EveryDefaultKeyIsAKnownKeyForAWindowAction)
{
    std::vector<int> seen;
    for (size_t i = 0; i < host::DEFAULT_KEY_COUNT; ++i) {
        const host::DefaultKey &d = host::DEFAULT_KEYS[i];
        SCOPED_TRACE(d.code);
        Action a = Action::none;
        EXPECT_TRUE(KeyMap::find(d.action, a)) << d.action;
        EXPECT_FALSE(KeyMap::key_name(SDL_Scancode(d.usb)).empty());
        EXPECT_EQ(std::count(seen.begin(), seen.end(), d.usb), 0);
        seen.push_back(d.usb);
        EXPECT_EQ(KeyMap().at(SDL_Scancode(d.usb)), a);
    }
    EXPECT_EQ(KeyMap().describe(Action::up), "Up, W");
    EXPECT_EQ(KeyMap().describe(Action::select), "Backspace, Tab");
}
