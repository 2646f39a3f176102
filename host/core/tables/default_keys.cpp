// SPDX-License-Identifier: MIT
// The default keys: the one table the window's key map and the page's settings start from.
#include "host/core/tables/default_keys.h"

#include <iterator>

namespace host {

const DefaultKey DEFAULT_KEYS[] = {
    {0x52, "ArrowUp", "up"},         {0x1A, "KeyW", "up"},
    {0x4F, "ArrowRight", "right"},   {0x07, "KeyD", "right"},
    {0x51, "ArrowDown", "down"},     {0x16, "KeyS", "down"},
    {0x50, "ArrowLeft", "left"},     {0x04, "KeyA", "left"},
    {0x2C, "Space", "cross"},        {0x1B, "KeyX", "cross"},
    {0x0D, "KeyJ", "cross"},         {0x0E, "KeyK", "circle"},
    {0x0F, "KeyL", "square"},        {0x0C, "KeyI", "triangle"},
    {0x28, "Enter", "start"},        {0x58, "NumpadEnter", "start"},
    {0x2A, "Backspace", "select"},
    // (The page keeps Tab for moving the focus, as its keyboard users need.)
    {0x2B, "Tab", "select"},
    {0x14, "KeyQ", "l1"},            {0x08, "KeyE", "r1"},
    {0x13, "KeyP", "pause"},         {0x48, "Pause", "pause"},
    {0x3A, "F1", "guide"},
    {0x2D, "Minus", "volume-down"},  {0x56, "NumpadSubtract", "volume-down"},
    {0x2E, "Equal", "volume-up"},    {0x57, "NumpadAdd", "volume-up"},
    {0x44, "F11", "fullscreen"},     {0x45, "F12", "screenshot"},
    {0x3C, "F3", "colour-assist"},   {0x3D, "F4", "projector"},
};
const size_t DEFAULT_KEY_COUNT = std::size(DEFAULT_KEYS);

}  // namespace host
