// SPDX-License-Identifier: MIT
// The frame loop allocates nothing: each scene's pass (draw, present, alarm, sleep) with heap calls counted.
#include <cerrno>
#include <cstdlib>

#include "unit/game_fixture.h"

// Every heap call of this test program passes through the hook; heap_calls_in counts only a
// run's, so gtest's own allocations stay out of the figure.
#include "support/heap_counter.h"

namespace {

using gamefix::GameTest;

struct AllocFrame : GameTest {
    void SetUp() override
    {
#if !HEAP_HOOK_ENABLED
        GTEST_SKIP() << "a sanitizer owns the heap in this build";
#endif
    }

    // One pass of the frame loop for the scene drawn by `draw`: the drawing, the present
    // (queue, flip, vertical sync) and the alarm the loop sleeps on. Returns the heap calls
    // of `frames` passes after a few that may warm caches.
    template <class Draw>
    long countPasses(int frames, Draw &&draw)
    {
        ctx.mainThreadId = GetThreadId();
        auto pass = [&] {
            draw();
            presentFrame(gs);
            SetAlarm(150, wakeup, &ctx.mainThreadId);
            SleepThread();
            ctx.frameCounter++;
        };
        for (int i = 0; i < 8; i++) pass();
        return heap_calls_in([&] {
            for (int i = 0; i < frames; i++) pass();
        });
    }
};

TEST_F(AllocFrame, TheHookSeesHeapCalls)
{
    void *volatile p = nullptr;
    EXPECT_EQ(heap_calls_in([&] { p = malloc(24); }), 1);
    free(p);
}

TEST_F(AllocFrame, NoSceneAllocatesInItsPass)
{
    onConsole([&] {
        // Flight, busy: every gear and bullet slot taken, new gears spawning as slots free up,
        // shots fired now and then.
        for (int i = 0; i < ENEMY_SLOTS; i++) placeEnemy(i, 300.0f + 30 * i, 30.0f + 50 * i, u32(i % 3));
        ctx.player.x = 40, ctx.player.y = 400;
        long flight = countPasses(120, [&] {
            if (ctx.frameCounter % 8 == 0)
                emitBullet(ctx.bullets, ctx.player, ctx.samples);
            flightFrame();
        });
        EXPECT_EQ(flight, 0) << "heap calls in 120 flight passes";

        // Repair with a resistor being edited and the countdown running.
        generateResistors(ctx.resistors, ctx.resistorTexture, ctx.timeLeft);
        ctx.selectedResistor = &ctx.resistors[0];
        long repair = countPasses(120, [&] {
            if (ctx.frameCounter % 16 == 0)
                repairPad(BTN_UP);
            repairFrame();
        });
        EXPECT_EQ(repair, 0) << "heap calls in 120 repair passes";

        long explanation = countPasses(60, [&] { renderExplanation(gs, font, ctx.palette); });
        EXPECT_EQ(explanation, 0) << "heap calls in 60 explanation passes";
        long over = countPasses(60, [&] { renderGameOver(gs, font, ctx.palette, ctx.player); });
        EXPECT_EQ(over, 0) << "heap calls in 60 game-over passes";
    });
}

}  // namespace
