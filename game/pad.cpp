// SPDX-License-Identifier: MIT
// Controller set-up: the I/O processor's controller modules, port 0 and the DualShock mode.
#include <cstdio>

#include "console/pad.h"
#include "console/sif.h"
#include "game/context.h"

int port;
int slot;

// The library keeps the controller's state and data frames here for the whole run; it refuses
// an area that is not 16-byte aligned.
alignas(64) static char padBuf[256];

static char actAlign[6];
static int actuators;

void loadModules()
{
    int ret = SifLoadModule("rom0:SIO2MAN", 0, nullptr);
    if (ret < 0) {
        printf("sifLoadModule sio failed: %d\n", ret);
        // Nothing is arranged to wake us: without the controller the game stops here.
        SleepThread();
    }

    ret = SifLoadModule("rom0:PADMAN", 0, nullptr);
    if (ret < 0) {
        printf("sifLoadModule pad failed: %d\n", ret);
        SleepThread();
    }
}

// Polls without a pause; one line per change of state, and "Pad OK!" only after a wait.
int waitPadReady(int port, int slot)
{
    char stateString[16];
    int state = padGetState(port, slot);
    int lastState = -1;
    while (state != PAD_STATE_STABLE && state != PAD_STATE_FINDCTP1) {
        if (state != lastState) {
            padStateInt2String(state, stateString);
            printf("Please wait, pad(%d,%d) is in state %s\n", port, slot, stateString);
        }
        lastState = state;
        state = padGetState(port, slot);
    }
    if (lastState != -1)
        printf("Pad OK!\n");
    return 0;
}

int initializePad(int port, int slot)
{
    waitPadReady(port, slot);

    int modes = padInfoMode(port, slot, PAD_MODETABLE, -1);
    printf("The device has %d modes\n", modes);

    if (modes > 0) {
        printf("( ");
        for (int i = 0; i < modes; i++)
            printf("%d ", padInfoMode(port, slot, PAD_MODETABLE, i));
        // No line end: the current mode follows on the same console line.
        printf(")");
    }

    printf("It is currently using mode %d\n", padInfoMode(port, slot, PAD_MODECURID, 0));

    if (modes == 0) {
        printf("This is a digital controller?\n");
        return 1;
    }

    int i = 0;
    while (i < modes && padInfoMode(port, slot, PAD_MODETABLE, i) != PAD_TYPE_DUALSHOCK)
        i++;
    if (i >= modes) {
        printf("This is no Dual Shock controller\n");
        return 1;
    }

    if (padInfoMode(port, slot, PAD_MODECUREXID, 0) == 0) {
        printf("This is no Dual Shock controller??\n");
        return 1;
    }

    printf("Enabling dual shock functions\n");
    // Locked, so the controller's own analogue button cannot switch it back.
    padSetMainMode(port, slot, PAD_MMODE_DUALSHOCK, PAD_MMODE_LOCK);

    waitPadReady(port, slot);
    printf("infoPressMode: %d\n", padInfoPressMode(port, slot));

    // Pressure mode is asked for whatever the controller said above.
    waitPadReady(port, slot);
    printf("enterPressMode: %d\n", padEnterPressMode(port, slot));

    waitPadReady(port, slot);
    actuators = padInfoAct(port, slot, -1, 0);
    printf("# of actuators: %d\n", actuators);

    if (actuators != 0) {
        // The first two actuators on bytes 0 and 1; 0xFF marks a position with none.
        actAlign[0] = 0;
        actAlign[1] = 1;
        actAlign[2] = (char)0xff;
        actAlign[3] = (char)0xff;
        actAlign[4] = (char)0xff;
        actAlign[5] = (char)0xff;

        waitPadReady(port, slot);
        printf("padSetActAlign: %d\n", padSetActAlign(port, slot, actAlign));
    } else {
        printf("Did not find any actuators.\n");
    }

    waitPadReady(port, slot);
    return 1;
}

void pad_init()
{
    loadModules();

    padInit(0);

    port = 0;
    slot = 0;

    printf("PortMax: %d\n", padGetPortMax());
    printf("SlotMax: %d\n", padGetSlotMax(port));

    int ret = padPortOpen(port, slot, padBuf);
    if (ret == 0) {
        printf("padOpenPort failed: %d\n", ret);
        SleepThread();
    }

    initializePad(port, slot);
}
