// SPDX-License-Identifier: MIT
// Display bring-up, the game's colours, the band colour table and the end-of-frame present.
#include "game/context.h"

#define RGBA(r, g, b, a) GS_SETREG_RGBAQ((r), (g), (b), (a), 0x00)

// Alpha 0x80 is full scale on this chip; colBullet and colBackground carry alpha 0 because
// they are drawn in blend mode 1, where alpha 0 means opaque.
const Palette paletteTable = {
    RGBA(85, 26, 139, 128),    // colTitle
    RGBA(0, 0, 0, 128),        // colBlack
    RGBA(128, 128, 128, 128),  // colNeutral: leaves a texture's colours and alpha as they are
    RGBA(255, 255, 255, 128),  // colWhite
    RGBA(255, 255, 255, 0),    // colBullet
    RGBA(18, 125, 21, 128),    // colPanel
    RGBA(16, 16, 16, 0),       // colBackground
    RGBA(102, 50, 52, 128),    // colBrown
    RGBA(255, 0, 0, 128),      // colRed
    RGBA(255, 102, 0, 128),    // colOrange
    RGBA(255, 255, 0, 128),    // colYellow
    RGBA(52, 205, 50, 128),    // colGreen
    RGBA(102, 102, 255, 128),  // colBlue
    RGBA(205, 102, 255, 128),  // colViolet
    RGBA(147, 147, 147, 128),  // colGrey
    RGBA(205, 153, 50, 128),   // colGold
    RGBA(205, 205, 205, 128),  // colSilver
};

GSGLOBAL *initDisplay(GSFONTM **romFont, Palette &palette)
{
    dmaKit_init(0, 0, 0, 0, 0, 4);
    dmaKit_chan_init(2);

    GSGLOBAL *gsGlobal = gsKit_init_global_custom(0x100000, 0x40000);
    *romFont = gsKit_init_fontm();

    palette = paletteTable;

    gsGlobal->DoubleBuffering = GS_SETTING_ON;
    gsGlobal->ZBuffering = GS_SETTING_ON;
    gsGlobal->PSMZ = GS_PSMZ_16S;
    gsGlobal->PrimAlpha = 0x12;
    gsGlobal->PSM = GS_PSM_CT32;
    gsGlobal->PrimAlphaEnable = GS_SETTING_ON;

    gsKit_init_screen(gsGlobal);
    gsKit_mode_switch(gsGlobal, GS_PERSISTENT);

    gsKit_fontm_upload(gsGlobal, *romFont);
    (*romFont)->Spacing = 0.7f;
    return gsGlobal;
}

// Band values follow the resistor colour code, in the colours of the repair legend's rows.
void fillBandColours(const Palette &palette, const u64 *bandColours[12])
{
    bandColours[0] = &palette.colBlack;
    bandColours[1] = &palette.colBrown;
    bandColours[2] = &palette.colRed;
    bandColours[3] = &palette.colOrange;
    bandColours[4] = &palette.colYellow;
    bandColours[5] = &palette.colGreen;
    bandColours[6] = &palette.colBlue;
    bandColours[7] = &palette.colViolet;
    bandColours[8] = &palette.colGrey;
    bandColours[9] = &palette.colWhite;
    bandColours[10] = &palette.colGold;
    bandColours[11] = &palette.colSilver;
}

// Nothing drawn reaches the screen before the queue runs; the picture changes at the
// vertical sync inside the flip.
void presentFrame(GSGLOBAL *gsGlobal)
{
    gsKit_queue_exec(gsGlobal);
    gsKit_queue_reset(gsGlobal->Per_Queue);
    gsKit_sync_flip(gsGlobal);
}
