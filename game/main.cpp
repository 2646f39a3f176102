// SPDX-License-Identifier: MIT
// The game's entry: start-up in its fixed order, the paced frame loop, the scene machine, quit.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "console/lesson.h"
#include "console/sif.h"
#include "console/startup.h"
#include "game/context.h"

int scn;
int dismiss_explanation;
int break_from_main;

// The alarm handler runs in interrupt context: it may only use the i-calls, and it must end
// with a memory synchronisation and interrupts enabled again.
void wakeup(s32 alarm_id, u16 time, void *common)
{
    (void)alarm_id;
    (void)time;
    iWakeupThread(*(s32 *)common);
    EE_SYNC();
    EIntr();
}

void initGameContext(GameContext &ctx)
{
    ctx.frameCounter = 0;
    memset(ctx.bullets, 0, sizeof(ctx.bullets));
    memset(ctx.enemies, 0, sizeof(ctx.enemies));
    ctx.player.x = 0.0f;
    ctx.player.y = 0.0f;
    // The player's box is the cursor's, in flight too: it sizes the ship's hit box.
    ctx.player.width = (s32)ctx.cursorTexture.Width;
    ctx.player.height = (s32)ctx.cursorTexture.Height;
    ctx.player.score = 0;
    ctx.playerAlive = 1;
    memset(ctx.scoreText, 0, sizeof(ctx.scoreText));
    strcpy(ctx.scoreText, "Score: ");
    memset(ctx.valueText, 0, sizeof(ctx.valueText));
    strcpy(ctx.valueText, "Value: ");
    memset(ctx.timeText, 0, sizeof(ctx.timeText));
    strcpy(ctx.timeText, "Time Left: ");
    clearResistors(ctx.resistors);
    fillBandColours(ctx.palette, ctx.bandColours);
    ctx.selectedResistor = nullptr;
    ctx.timeLeft = 10;
    ctx.enemyCooldown = 0;
    ctx.previousX = 0.0f;
    ctx.crashStep = 0;
}

// The crashed ship has left the bottom of the screen: the repair phase begins.
void endOfLife(GSGLOBAL *gsGlobal, GameContext &ctx)
{
    scn = dismiss_explanation ? SCENE_REPAIR : SCENE_EXPLANATION;
    ctx.crashStep = 0;
    ctx.player.x = 150.0f;
    ctx.player.y = 150.0f;
    ctx.playerAlive = 1;
    ctx.enemyCooldown = 0;
    generateResistors(ctx.resistors, ctx.resistorTexture, ctx.timeLeft);
    memset(ctx.enemies, 0, sizeof(ctx.enemies));
    // Nothing was queued in this pass, so this shows the other buffer as it stands; no sleep
    // and no frame count, which is why the next scene's first frame sees frameCounter 2.
    presentFrame(gsGlobal);
}

// A practice has no flight: wherever the game would fly on (a good repair, a new try after
// the game over), the next job comes instead, the explanation first if it was never read.
static void nextPracticeJob(GameContext &ctx)
{
    scn = dismiss_explanation ? SCENE_REPAIR : SCENE_EXPLANATION;
    ctx.player.x = 150.0f;
    ctx.player.y = 150.0f;
    generateResistors(ctx.resistors, ctx.resistorTexture, ctx.timeLeft);
}

// The lesson service hears each change of scene once, as the frame that shows it is drawn.
static void reportScene(int &reported)
{
    if (scn == reported)
        return;
    reported = scn;
    LessonEvent event = {};
    event.kind = LESSON_SCENE;
    event.count = (u32)scn;
    lessonReport(&event);
}

// The pointer may go right until its left edge meets the border, but not below the screen.
static void clampPointer(const GSGLOBAL *gsGlobal, Player &player)
{
    if (player.x > (float)gsGlobal->Width)
        player.x = (float)gsGlobal->Width;
    if (player.x < 0.0f)
        player.x = 0.0f;
    if (player.y + (float)player.height > (float)gsGlobal->Height)
        player.y = (float)(gsGlobal->Height - player.height);
    if (player.y < 0.0f)
        player.y = 0.0f;
}

static void drawScene(GSGLOBAL *gsGlobal, GSFONTM *romFont, GameContext &ctx)
{
    switch (scn) {
    case SCENE_FLIGHT:
        renderFlightScene(gsGlobal, romFont, ctx.palette, ctx.gearTextures, ctx.shipTexture,
                          ctx.scoreText, ctx.bullets, ctx.enemies, ctx.player, ctx.samples,
                          ctx.frameCounter, ctx.enemyCooldown, ctx.playerAlive);
        break;
    case SCENE_EXPLANATION:
        renderExplanation(gsGlobal, romFont, ctx.palette);
        break;
    case SCENE_GAME_OVER:
        renderGameOver(gsGlobal, romFont, ctx.palette, ctx.player);
        break;
    default:
        renderRepairScene(gsGlobal, romFont, ctx.palette, ctx.bandColours, ctx.resistors,
                          ctx.selectedResistor, ctx.resistorTexture, ctx.cursorTexture,
                          ctx.player, ctx.valueText, ctx.timeText, ctx.timeLeft,
                          ctx.frameCounter);
        break;
    }
}

// One GameContext for the whole run; nothing in the loop allocates.
static GameContext ctx;

int main()
{
    srand(time(0));

    puts("Init RPC");
    SifInitRpc(0);

    GSFONTM *romFont = nullptr;
    GSGLOBAL *gsGlobal = initDisplay(&romFont, ctx.palette);

    showLoadingScreen(gsGlobal, romFont, ctx.palette);

    pad_init();

    loadTextures(gsGlobal, ctx);

    if (startAudio(ctx.samples) != 0)
        return 1;

    puts("Starting Audio Thread");
    // The thread tests the flag only after loading its module, but set it first anyway so
    // that no scheduling order can find it clear.
    audsrv_play = 1;
    initAudioThread();

    ctx.frameCounter = 0;
    ctx.mainThreadId = GetThreadId();
    initGameContext(ctx);

    // Read once: a plain start is the game as it always was.
    const int lessonMode = lessonGetMode();
    countdownMask = lessonMode == LESSON_PRACTICE_RELAXED ? 127 : 63;
    if (lessonMode != LESSON_PLAY)
        nextPracticeJob(ctx);
    int reportedScene = -1;

    for (;;) {
        if (ctx.playerAlive) {
            ctx.previousX = ctx.player.x;
            readPad(ctx.player, ctx.samples, ctx.bullets, ctx.resistors, &ctx.selectedResistor);
            if (break_from_main) {
                audsrv_quit();
                stopAudioThread();
                return 0;
            }
            if (lessonMode != LESSON_PLAY && scn == SCENE_FLIGHT)
                nextPracticeJob(ctx);
            clampPointer(gsGlobal, ctx.player);
        } else {
            if (ctx.player.y > (float)gsGlobal->Height) {
                endOfLife(gsGlobal, ctx);
                continue;
            }
            stepCrash(ctx.player, ctx.previousX, ctx.crashStep, ctx.frameCounter);
        }

        reportScene(reportedScene);
        drawScene(gsGlobal, romFont, ctx);

        presentFrame(gsGlobal);

        SetAlarm(150, wakeup, &ctx.mainThreadId);
        SleepThread();

        ctx.frameCounter++;
    }
}
