// SPDX-License-Identifier: MIT
// The controller library (libpad) as the game calls it: ports, states, modes, the data record.
#pragma once

#include "console/kernel.h"

// Controller states (padGetState).
enum {
    PAD_STATE_DISCONN = 0,
    PAD_STATE_FINDPAD = 1,
    PAD_STATE_FINDCTP1 = 2,
    PAD_STATE_EXECCMD = 5,
    PAD_STATE_STABLE = 6,
    PAD_STATE_ERROR = 7,
};

// padInfoMode queries and mode ids; padSetMainMode modes and lock.
enum { PAD_MODECURID = 1, PAD_MODECUREXID = 2, PAD_MODECUROFFS = 3, PAD_MODETABLE = 4 };
enum { PAD_TYPE_DIGITAL = 4, PAD_TYPE_DUALSHOCK = 7 };
enum { PAD_MMODE_DIGITAL = 0, PAD_MMODE_DUALSHOCK = 1, PAD_MMODE_UNLOCK = 2, PAD_MMODE_LOCK = 3 };
enum { PAD_ACTFUNC = 1, PAD_ACTSUB = 2, PAD_ACTSIZE = 3, PAD_ACTCURR = 4 };

// Button bits of the inverted button word.
enum {
    PAD_SELECT = 0x0001, PAD_L3 = 0x0002, PAD_R3 = 0x0004, PAD_START = 0x0008,
    PAD_UP = 0x0010, PAD_RIGHT = 0x0020, PAD_DOWN = 0x0040, PAD_LEFT = 0x0080,
    PAD_L2 = 0x0100, PAD_R2 = 0x0200, PAD_L1 = 0x0400, PAD_R1 = 0x0800,
    PAD_TRIANGLE = 0x1000, PAD_CIRCLE = 0x2000, PAD_CROSS = 0x4000, PAD_SQUARE = 0x8000,
};

// The 32-byte data record padRead fills.
struct padButtonStatus {
    u8 ok;              // 0 when the read delivered data
    u8 mode;            // (mode id << 4) | (record length in half-words)
    u16 btns;           // bytes 2-3: button word, little-endian, active low
    u8 rjoy_h, rjoy_v;  // bytes 4-5: right stick
    u8 ljoy_h, ljoy_v;  // bytes 6-7: left stick
    u8 pressure[12];    // bytes 8-19: button pressures (DualShock in pressure mode)
    u8 unused[12];
};
static_assert(sizeof(padButtonStatus) == 32, "the controller's record is 32 bytes");

int padInit(int mode);
int padEnd(void);
int padGetPortMax(void);
int padGetSlotMax(int port);
// Opens a controller; the area must be 256 bytes, 16-byte aligned (0 otherwise).
int padPortOpen(int port, int slot, void *pad_area);
int padPortClose(int port, int slot);
int padGetState(int port, int slot);
// Writes the state's name ("DISCONNECT", "FINDPAD", ...) into text (16 bytes).
unsigned char *padStateInt2String(int state, char text[16]);
int padInfoMode(int port, int slot, int info_mode, int index);
int padSetMainMode(int port, int slot, int mode, int lock);
int padInfoPressMode(int port, int slot);
int padEnterPressMode(int port, int slot);
int padExitPressMode(int port, int slot);
int padInfoAct(int port, int slot, int actuator, int cmd);
int padSetActAlign(int port, int slot, const char act_align[6]);
int padSetActDirect(int port, int slot, const char act_align[6]);
// Copies the data record; returns the number of bytes delivered, 0 when there is none.
unsigned char padRead(int port, int slot, padButtonStatus *data);
