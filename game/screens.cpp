// SPDX-License-Identifier: MIT
// The three text screens (loading, explanation, game over) and the handlers that leave them.
#include "game/context.h"

static const char loadingText[] = "Loading...";

static const char explanationText[] =
    "You crashed your spaceship.\n"
    "Luckily you have the required tools\n"
    "and components to repair it!\n"
    "\n"
    "You will need to replace the blown resistors with\n"
    "new ones in order to proceed.\n"
    "Be sure to act quick though, as your oxygen supply\n"
    "is running low.\n"
    "\n"
    "Press start to begin\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "(The Select button also mutes the music)";

static const char gameOverText[] =
    "       GAME OVER!\n"
    "\n"
    "Press start to try again\n"
    "or Triangle to Quit\n";

// Drawn twice so that both frame buffers hold it while start-up carries on without presenting.
void showLoadingScreen(GSGLOBAL *gsGlobal, GSFONTM *romFont, const Palette &palette)
{
    for (int pass = 0; pass < 2; pass++) {
        gsKit_clear(gsGlobal, palette.colBlack);
        // Only roughly centred: the left edge sits 120 pixels left of the middle.
        gsKit_fontm_print_scaled(gsGlobal, romFont, (float)gsGlobal->Width * 0.5f - 120.0f,
                                 (float)gsGlobal->Height * 0.5f - 12.0f, 0, 1.0f,
                                 palette.colTitle, loadingText);
        presentFrame(gsGlobal);
    }
}

// Clear with the alpha test off so the whole screen takes the background, then turn it back
// on for the text, which blends onto it.
static void beginTextScreen(GSGLOBAL *gsGlobal, const Palette &palette)
{
    gsKit_set_test(gsGlobal, GS_ATEST_OFF);
    gsKit_clear(gsGlobal, palette.colBackground);
    gsKit_set_test(gsGlobal, GS_ATEST_ON);
    gsKit_set_primalpha(gsGlobal, 1, 0);
}

void renderExplanation(GSGLOBAL *gsGlobal, GSFONTM *romFont, const Palette &palette)
{
    beginTextScreen(gsGlobal, palette);
    gsKit_fontm_print_scaled(gsGlobal, romFont, 15.0f, 15.0f, 1, 0.6f, palette.colWhite,
                             explanationText);
}

void renderGameOver(GSGLOBAL *gsGlobal, GSFONTM *romFont, const Palette &palette, Player &player)
{
    beginTextScreen(gsGlobal, palette);
    gsKit_fontm_print_scaled(gsGlobal, romFont, 130.0f, 15.0f, 1, 0.8f, palette.colWhite,
                             gameOverText);
    // Every frame of this screen, so the next flight starts from nothing.
    player.score = 0;
}

void handleExplanationPad(u32 pressed)
{
    if (pressed & BTN_START) {
        scn = SCENE_REPAIR;
        dismiss_explanation = 1;
    }
}

// Start and Triangle in the same frame both count: the scene turns to flight and the game
// quits before that scene is drawn.
void handleGameOverPad(u32 pressed)
{
    if (pressed & BTN_START)
        scn = SCENE_FLIGHT;
    if (pressed & BTN_TRIANGLE) {
        break_from_main = 1;
        audsrv_set_volume(0);
    }
}
