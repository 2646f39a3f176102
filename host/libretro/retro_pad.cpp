// SPDX-License-Identifier: MIT
// The RetroPad's buttons and left stick mapped onto the console's controller.
#include "host/libretro/retro_pad.h"

#include <libretro.h>

#include "console/pad.h"
#include "host/core/tables/stick.h"

namespace host::retro {

namespace {

struct Pair {
    unsigned retro;
    uint16_t console;
};

// Face buttons by place, not by letter: the RetroPad's B (bottom) is the console's Cross.
constexpr Pair buttons[] = {
    {RETRO_DEVICE_ID_JOYPAD_B, PAD_CROSS},       {RETRO_DEVICE_ID_JOYPAD_Y, PAD_SQUARE},
    {RETRO_DEVICE_ID_JOYPAD_A, PAD_CIRCLE},      {RETRO_DEVICE_ID_JOYPAD_X, PAD_TRIANGLE},
    {RETRO_DEVICE_ID_JOYPAD_START, PAD_START},   {RETRO_DEVICE_ID_JOYPAD_SELECT, PAD_SELECT},
    {RETRO_DEVICE_ID_JOYPAD_UP, PAD_UP},         {RETRO_DEVICE_ID_JOYPAD_DOWN, PAD_DOWN},
    {RETRO_DEVICE_ID_JOYPAD_LEFT, PAD_LEFT},     {RETRO_DEVICE_ID_JOYPAD_RIGHT, PAD_RIGHT},
    {RETRO_DEVICE_ID_JOYPAD_L, PAD_L1},          {RETRO_DEVICE_ID_JOYPAD_R, PAD_R1},
    {RETRO_DEVICE_ID_JOYPAD_L2, PAD_L2},         {RETRO_DEVICE_ID_JOYPAD_R2, PAD_R2},
    {RETRO_DEVICE_ID_JOYPAD_L3, PAD_L3},         {RETRO_DEVICE_ID_JOYPAD_R3, PAD_R3},
};

}  // namespace

con::HostLink::Pad console_pad(const RetroPadState &state)
{
    con::HostLink::Pad pad;
    if (!state.plugged) {
        pad.connected = false;
        return pad;
    }
    for (const Pair &p : buttons)
        if (state.buttons & (1u << p.retro))
            pad.buttons |= p.console;
    pad.lx = stick_axis(state.lx);
    pad.ly = stick_axis(state.ly);
    return pad;
}

}  // namespace host::retro
