// SPDX-License-Identifier: MIT
// The keys the window and the page start with, each by its place on the keyboard.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

struct DefaultKey {
    uint16_t usb;        // the key's USB usage number (keyboard page), which SDL's scan codes are
    const char *code;    // the browser's name for the same key (KeyboardEvent.code)
    const char *action;  // a console button's name (tables/buttons.h) or a host action's, as
                         // the window's settings file names it ("volume-up")
};

// In the order a key guide lists an action's keys: the arrows before W A S D.
extern const DefaultKey DEFAULT_KEYS[];
extern const size_t DEFAULT_KEY_COUNT;

}  // namespace host
