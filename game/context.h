// SPDX-License-Identifier: MIT
// The game's shared records: GameContext, Player, the slots, scene and effect numbers, buttons.
#pragma once

#include <cstdint>

#include "console/audsrv.h"
#include "console/gs.h"
#include "console/kernel.h"

// Scenes, held in the file-level scn.
enum {
    SCENE_FLIGHT = 0,
    SCENE_REPAIR = 1,
    SCENE_EXPLANATION = 2,
    SCENE_GAME_OVER = 3,
};

// Sound-effect indices into GameContext::samples, in the order their files load.
enum {
    SFX_FALL = 0,
    SFX_THROW = 1,
    SFX_ENEMY = 2,
    SFX_HIT = 3,
    SFX_UI = 4,
    SFX_SUCCESS = 5,
    SFX_COUNT = 6,
};

// Controller buttons as bits of the inverted button word.
enum {
    BTN_SELECT = 0x0001,
    BTN_START = 0x0008,
    BTN_UP = 0x0010,
    BTN_RIGHT = 0x0020,
    BTN_DOWN = 0x0040,
    BTN_LEFT = 0x0080,
    BTN_TRIANGLE = 0x1000,
    BTN_CROSS = 0x4000,
};

constexpr int BULLET_SLOTS = 5;
constexpr int ENEMY_SLOTS = 8;
constexpr int RESISTOR_SLOTS = 4;
constexpr int GEAR_FRAMES = 35;

// The game's named colours as GS colour values (alpha 0x80 is full scale).
struct Palette {
    u64 colTitle;
    u64 colBlack;
    u64 colNeutral;
    u64 colWhite;
    u64 colBullet;
    u64 colPanel;
    u64 colBackground;
    u64 colBrown;
    u64 colRed;
    u64 colOrange;
    u64 colYellow;
    u64 colGreen;
    u64 colBlue;
    u64 colViolet;
    u64 colGrey;
    u64 colGold;
    u64 colSilver;
};

// The ship in flight, the cursor in the repair scene. Sized from the cursor texture.
struct Player {
    float x;
    float y;
    s32 width;
    s32 height;
    s32 score;
};

struct Bullet {
    u32 active;
    float x;
    float y;
};

struct Enemy {
    u32 active;
    float x;
    float y;
    s32 width;
    s32 height;
    u32 speedMode;
    u8 animDivisor;
};

struct SolutionEntry {
    const char *label;
    u32 bands[3];
};

struct ResistorSlot {
    s32 active;
    u64 value;
    const char *unit;
    u32 bands[3];
    float x;
    float y;
    s32 width;
    s32 height;
    u8 selectedBand;
    const SolutionEntry *target;
};

struct GameContext {
    Palette palette;
    GSTEXTURE gearTextures[GEAR_FRAMES];
    GSTEXTURE cursorTexture;
    GSTEXTURE shipTexture;
    GSTEXTURE resistorTexture;
    audsrv_adpcm_t samples[SFX_COUNT];
    u8 frameCounter;
    Bullet bullets[BULLET_SLOTS];
    Enemy enemies[ENEMY_SLOTS];
    Player player;
    s32 playerAlive;
    char scoreText[50];
    char valueText[200];
    char timeText[50];
    ResistorSlot resistors[RESISTOR_SLOTS];
    const u64 *bandColours[12];
    ResistorSlot *selectedResistor;
    u32 timeLeft;
    s32 mainThreadId;
    s32 enemyCooldown;
    float previousX;
    u32 crashStep;
};

// File-level state of the frame loop (main.cpp), the music thread (music.cpp) and the
// controller (pad.cpp, input.cpp).
extern int scn;
extern int dismiss_explanation;
extern int break_from_main;
extern volatile int audsrv_play;
extern s32 fillbuffer_sema;
extern int port;
extern int slot;
extern u32 old_pad;

// display.cpp: bring-up, palette, band colours, the present sequence.
extern const Palette paletteTable;
GSGLOBAL *initDisplay(GSFONTM **romFont, Palette &palette);
void fillBandColours(const Palette &palette, const u64 *bandColours[12]);
void presentFrame(GSGLOBAL *gsGlobal);

// textures.cpp: the 38 loads with their console lines.
void loadTextures(GSGLOBAL *gsGlobal, GameContext &ctx);

// screens.cpp: the loading, explanation and game-over screens and their handlers.
void showLoadingScreen(GSGLOBAL *gsGlobal, GSFONTM *romFont, const Palette &palette);
void renderExplanation(GSGLOBAL *gsGlobal, GSFONTM *romFont, const Palette &palette);
void renderGameOver(GSGLOBAL *gsGlobal, GSFONTM *romFont, const Palette &palette, Player &player);
void handleExplanationPad(u32 pressed);
void handleGameOverPad(u32 pressed);

// pad.cpp: controller set-up.
void pad_init();
void loadModules();
int waitPadReady(int port, int slot);
int initializePad(int port, int slot);

// input.cpp: the per-frame controller read and the dispatch to the scene handlers.
void readPad(Player &player, audsrv_adpcm_t *samples, Bullet *bullets, ResistorSlot *resistors,
             ResistorSlot **selectedResistor);

// flight.cpp: ship, bullets, score, crash.
void emitBullet(Bullet *bullets, Player &player, audsrv_adpcm_t *samples);
void renderBullets(GSGLOBAL *gsGlobal, Bullet *bullets, const Palette &palette, Enemy *enemies,
                   Player &player, audsrv_adpcm_t *samples);
void renderFlightScene(GSGLOBAL *gsGlobal, GSFONTM *romFont, const Palette &palette,
                       GSTEXTURE *gearTextures, const GSTEXTURE &shipTexture, char *scoreText,
                       Bullet *bullets, Enemy *enemies, Player &player, audsrv_adpcm_t *samples,
                       u8 &frameCounter, s32 &enemyCooldown, s32 &playerAlive);
void stepCrash(Player &player, float previousX, u32 &crashStep, u8 &frameCounter);

// enemies.cpp: the enemies.
int enemyIntersect(const Enemy &enemy, s32 w, s32 h, float bx, float by);
int generateEnemy(GSGLOBAL *gsGlobal, Enemy *enemies, const GSTEXTURE &texture);
void spawnStep(GSGLOBAL *gsGlobal, Enemy *enemies, const GSTEXTURE &firstGear,
               s32 &enemyCooldown, audsrv_adpcm_t *samples);
void renderEnemies(GSGLOBAL *gsGlobal, GSTEXTURE *gearTextures, const Palette &palette,
                   Enemy *enemies, u8 &frameCounter, Player &player, audsrv_adpcm_t *fallSample,
                   s32 &playerAlive);

// resistor.cpp: the resistor model.
extern const float resistorMultipliers[12];
extern const SolutionEntry sln[20];
const char *bandToString(u32 band);
u64 resistorToOhms(const ResistorSlot &slot);
u64 resistorSuffixString(ResistorSlot &slot);
void generateResistors(ResistorSlot *resistors, const GSTEXTURE &resistorTexture, u32 &timeLeft);
void clearResistors(ResistorSlot *resistors);

// repair.cpp: the repair scene. countdownMask: the frame counter's bits that must be 0 for a
// countdown step (63; 127 in a relaxed practice).
extern u8 countdownMask;
void renderRepairScene(GSGLOBAL *gsGlobal, GSFONTM *romFont, const Palette &palette,
                       const u64 *const *bandColours, ResistorSlot *resistors,
                       ResistorSlot *&selectedResistor, const GSTEXTURE &resistorTexture,
                       const GSTEXTURE &cursorTexture, Player &player, char *valueText,
                       char *timeText, u32 &timeLeft, u8 frameCounter);
void editSelectedResistor(ResistorSlot *selected, u32 pressed);
void handleRepairPad(u32 pressed, Player &player, ResistorSlot *resistors,
                     ResistorSlot *&selectedResistor, Bullet *bullets, audsrv_adpcm_t *samples);

// audio.cpp: the audio server's start-up and the effects.
int fillbuffer(void *arg);
void loadSamples(audsrv_adpcm_t *samples);
// Start-up steps "Create sema" to "Audsrv init end"; 0 on success, 1 when main must return 1.
int startAudio(audsrv_adpcm_t *samples);

// music.cpp: the music thread.
void initAudioThread();
void audioThread(void *arg);
// Quit: ends the music thread (clears audsrv_play, wakes its wait, waits for it to finish),
// then releases its stack.
void stopAudioThread();

// main.cpp: the alarm handler and the end of a crash.
void wakeup(s32 alarm_id, u16 time, void *common);
void endOfLife(GSGLOBAL *gsGlobal, GameContext &ctx);
// The starting values of the context that start-up step 13 writes (before textures sizes).
void initGameContext(GameContext &ctx);
