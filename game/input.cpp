// SPDX-License-Identifier: MIT
// The per-frame controller read: pointer movement, press detection, mute, the scene's handler.
#include <cstdio>
#include <cstring>

#include "console/pad.h"
#include "game/context.h"

// The held set of the last read that delivered data. Never reset, so a button already down
// at the very first read counts as a new press.
u32 old_pad;

// One axis of the left stick: a wide dead zone around the centre, then one pixel per 11 steps.
// The quotient truncates toward zero before it becomes a float.
static float stickStep(int value)
{
    if (value > 160)
        return (float)((value - 160) / 11);
    if (value < 90)
        return (float)((value - 90) / 11);
    return 0.0f;
}

void readPad(Player &player, audsrv_adpcm_t *samples, Bullet *bullets, ResistorSlot *resistors,
             ResistorSlot **selectedResistor)
{
    // The frame does not go on until the controller answers; the library takes time per poll.
    int state = padGetState(port, slot);
    while (state != PAD_STATE_STABLE && state != PAD_STATE_FINDCTP1)
        state = padGetState(port, slot);

    padButtonStatus buttons;
    if (padRead(port, slot, &buttons) == 0)
        return;

    const unsigned char *record = reinterpret_cast<const unsigned char *>(&buttons);
    ResistorSlot *selected = *selectedResistor;

    // While a resistor is being edited the cursor stays where it is.
    if (selected == nullptr) {
        player.x += stickStep(record[6]);
        player.y += stickStep(record[7]);
    }

    // The button word is active low, low byte first.
    u32 word = (u32)record[2] | ((u32)record[3] << 8);
    u32 held = ~word & 0xffff;
    u32 pressed = held & ~old_pad;
    old_pad = held;

    if (held != 0) {
        if (selected != nullptr) {
            editSelectedResistor(selected, pressed);
        } else {
            // Opposite directions cancel; these add to the stick's step.
            if (held & BTN_LEFT)
                player.x -= 8;
            if (held & BTN_RIGHT)
                player.x += 8;
            if (held & BTN_DOWN)
                player.y += 8;
            if (held & BTN_UP)
                player.y -= 8;
        }
    }

    // Nothing turns the sound up again once it is muted.
    if (pressed & BTN_SELECT)
        audsrv_set_volume(0);

    switch (scn) {
    case SCENE_FLIGHT:
        if (pressed & BTN_CROSS)
            emitBullet(bullets, player, samples);
        break;
    case SCENE_REPAIR:
        handleRepairPad(pressed, player, resistors, *selectedResistor, bullets, samples);
        break;
    case SCENE_EXPLANATION:
        handleExplanationPad(pressed);
        break;
    case SCENE_GAME_OVER:
        handleGameOverPad(pressed);
        break;
    default:
        puts("Unknown scene in getpad");
        break;
    }
}
