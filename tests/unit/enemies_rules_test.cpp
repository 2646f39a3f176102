// SPDX-License-Identifier: MIT
// The gear enemies: the box test, spawning and its cool-down, movement, escape, ram, pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/control/audsrv.h"
#include "game/context.h"
#include "unit/game_fixture.h"

namespace {

using gamefix::GameTest;
using gamefix::GEAR_W;
using gamefix::seedWhere;

// Pins the rules of the gear enemies by placing them at exact positions, running one pass or one
// spawn step and reading back the state, the console text, the requested effects and the pixels.
// The first test calls the box test directly; the rest run inside onConsole, on the context their
// fixture provides. Random choices are made repeatable by searching for a seed whose first draw
// suits the case, then seeding again before the call. Comparing the next rand() with the expected
// one also counts the draws used, so a change in the number or order of draws fails here.
TEST(EnemyIntersect, StrictOnEverySide)
{
    // A 32 x 32 gear at (100, 100) against a 15 x 7 bullet box.
    const Enemy e{1, 100.0f, 100.0f, 32, 32, 0, 1};
    struct Case { float bx, by; int hit; const char *what; };
    // The gear covers 100 to 132 both ways. A bullet at x 85 ends at 85 + 15 = 100 and only
    // touches, while at 85.5 it ends at 100.5 and overlaps; from above, 93 + 7 = 100 touches in
    // the same way.
    const Case cases[] = {
        {85.0f, 110.0f, 0, "bullet's right edge on the gear's left edge"},
        {85.5f, 110.0f, 1, "half a pixel into the left edge"},
        {132.0f, 110.0f, 0, "bullet's left edge on the gear's right edge"},
        {131.5f, 110.0f, 1, "half a pixel into the right edge"},
        {110.0f, 93.0f, 0, "bullet's bottom on the gear's top"},
        {110.0f, 93.5f, 1, "half a pixel into the top"},
        {110.0f, 132.0f, 0, "bullet's top on the gear's bottom"},
        {110.0f, 131.5f, 1, "half a pixel into the bottom"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(enemyIntersect(e, 15, 7, c.bx, c.by), c.hit) << c.what;
    // The box test answers for a free slot too, so a caller has to check active itself.
    Enemy freeSlot = e;
    freeSlot.active = 0;
    EXPECT_EQ(enemyIntersect(freeSlot, 15, 7, 110.0f, 110.0f), 1) << "active is not read";
}

struct Enemies : GameTest {
    // One renderEnemies pass with the frame's counter, the picture drawn into the draw buffer.
    std::string enemiesPass(u8 counter)
    {
        // The test sets the counter itself, because its parity decides whether gears move and its
        // value decides which picture they show.
        ctx.frameCounter = counter;
        gsKit_set_primalpha(gs, 1, 0);
        gsKit_clear(gs, ctx.palette.colBackground);
        // Only renderEnemies runs inside the capture, so the returned text is what that one pass
        // printed.
        std::string out = gamefix::capture_stdout([&] {
            renderEnemies(gs, ctx.gearTextures, ctx.palette, ctx.enemies, ctx.frameCounter,
                          ctx.player, &ctx.samples[SFX_FALL], ctx.playerAlive);
        });
        drawQueued();
        return out;
    }
};

TEST_F(Enemies, RamHitBoxLeavesOutTheShipsTopTenRows)
{
    onConsole([&] {
        // Ship at (200, 200), 32 x 32 from the cursor: the hit box spans y 210 to 232.
        struct Case { float y; bool rams; };
        // A 32-high gear at y 178 ends at 210 and only touches the box; at 178.5 it reaches 210.5
        // and rams. From below, a top at 232 touches and one at 231.5 rams.
        const Case cases[] = {{178.0f, false}, {178.5f, true}, {232.0f, false}, {231.5f, true}};
        for (const Case &c : cases) {
            SCOPED_TRACE(c.y);
            // Set afresh for each case, since a ram clears playerAlive and the score. The score of
            // 7 makes its reset to 0 visible.
            ctx.player = Player{200.0f, 200.0f, 32, 32, 7};
            ctx.playerAlive = 1;
            con::audsrv_clear_requests();
            placeEnemy(0, 210.0f, c.y);
            // An odd counter keeps the gear still, so the half-pixel positions are tested as
            // given.
            std::string out = enemiesPass(1);
            EXPECT_EQ(ctx.playerAlive, c.rams ? 0 : 1);
            EXPECT_EQ(out, c.rams ? "RIP Player\n" : "");
            EXPECT_EQ(effects(), c.rams ? std::vector<int>{SFX_FALL} : std::vector<int>{});
            EXPECT_EQ(ctx.player.score, c.rams ? 0 : 7);
            EXPECT_EQ(ctx.enemies[0].active, c.rams ? 0u : 1u);
        }
    });
}

TEST_F(Enemies, SecondEnemyOnTheShipAndEnemiesOverAFallingShipDoNothing)
{
    onConsole([&] {
        ctx.player = Player{200.0f, 200.0f, 32, 32, 3};
        // Both gears overlap the hit box. Slots are taken in rising order, so slot 2 rams first
        // and slot 5 finds the ship already down.
        placeEnemy(2, 205.0f, 215.0f);
        placeEnemy(5, 195.0f, 220.0f);
        std::string out = enemiesPass(1);
        EXPECT_EQ(out, "RIP Player\n");
        EXPECT_EQ(effects(), std::vector<int>{SFX_FALL});
        EXPECT_EQ(ctx.enemies[2].active, 0u);
        EXPECT_EQ(ctx.enemies[5].active, 1u) << "the ship was already down";
        EXPECT_EQ(ctx.playerAlive, 0);

        // The ship is still down and the effect requests were not cleared, so the list must still
        // hold just the one from the first pass.
        out = enemiesPass(3);
        EXPECT_EQ(out, "");
        EXPECT_EQ(ctx.enemies[5].active, 1u);
        EXPECT_EQ(effects().size(), 1u);
    });
}

TEST_F(Enemies, RammedEnemyStillMovesAndCanEscapeInTheSameFrame)
{
    onConsole([&] {
        // The gear spans y 105 to 137 and meets the hit box at 110 to 132, so it rams and the
        // score goes from 4 to 0. Counter 2 is even, so it still moves 3 to the left, from 2 to
        // -1, and the escape then takes one point.
        ctx.player = Player{0.0f, 100.0f, 32, 32, 4};
        placeEnemy(0, 2.0f, 105.0f);
        enemiesPass(2);
        EXPECT_EQ(ctx.playerAlive, 0);
        EXPECT_EQ(ctx.enemies[0].x, -1.0f);
        EXPECT_EQ(ctx.player.score, -1) << "0 from the ram, then -1 for the escape";
    });
}

TEST_F(Enemies, MovesOnEvenCountersOnly)
{
    onConsole([&] {
        struct Case { u32 mode; u8 counter; float step; };
        // Mode 0 steps 3 pixels on an even counter. Mode 1 adds a hundredth of the counter: 3 +
        // 100 / 100 = 4 and 3 + 254 / 100 = 5.54.
        const Case cases[] = {
            {0, 0, 3.0f},   {0, 1, 0.0f},   {0, 254, 3.0f},  {1, 0, 3.0f},
            {1, 100, 4.0f}, {1, 254, 5.54f}, {1, 101, 0.0f},
        };
        for (const Case &c : cases) {
            ctx.player = Player{0.0f, 0.0f, 32, 32, 0};
            placeEnemy(0, 300.0f, 200.0f, c.mode);
            enemiesPass(c.counter);
            EXPECT_NEAR(300.0f - ctx.enemies[0].x, c.step, 1e-4)
                << "mode " << c.mode << " counter " << int(c.counter);
        }
    });
}

TEST_F(Enemies, EscapesBelowZeroAndIsDrawnInItsLastFrame)
{
    onConsole([&] {
        ctx.player = Player{300.0f, 300.0f, 32, 32, 2};
        placeEnemy(0, 0.0f, 100.0f);
        // Just below zero is enough to escape. Counter 1 moves nothing, so both gears are judged
        // where they were placed.
        placeEnemy(1, -0.5f, 200.0f);
        enemiesPass(1);
        EXPECT_EQ(ctx.enemies[0].active, 1u) << "x 0 is still on screen";
        EXPECT_EQ(ctx.enemies[1].active, 0u);
        EXPECT_EQ(ctx.player.score, 1);
        // Counter 1, divisor 1: picture 1, in both gears' rows.
        EXPECT_GT(countRgb(0, 200, GEAR_W, 232, gamefix::gearRgb(1)), 0);
        EXPECT_GT(countRgb(0, 100, GEAR_W, 132, gamefix::gearRgb(1)), 0);

        // The escaped gear's slot is free by now, so it must neither be drawn nor cost a second
        // point.
        enemiesPass(3);
        EXPECT_EQ(countRgb(0, 200, GEAR_W, 232, gamefix::gearRgb(1)), 0) << "gone next frame";
        EXPECT_EQ(ctx.player.score, 1);
    });
}

TEST_F(Enemies, PictureIsCounterOverDivisorModulo35)
{
    onConsole([&] {
        struct Case { u8 counter; u8 divisor; int picture; };
        // For example 254 / 3 is 84 in integer division, and 84 % 35 = 14; 70 / 2 = 35 wraps to
        // picture 0.
        const Case cases[] = {
            // Held at 1 while the ship falls: divisor 1 shows picture 1, the others picture 0.
            {1, 1, 1}, {1, 2, 0}, {1, 3, 0},
            {254, 1, 9}, {254, 2, 22}, {254, 3, 14}, {70, 2, 0}, {69, 1, 34},
        };
        for (const Case &c : cases) {
            placeEnemy(0, 300.0f, 200.0f, 0, c.divisor);
            enemiesPass(c.counter);
            // The square holds 400 pixels and lies well inside the gear, even after the 3-pixel
            // step of an even counter, so more than 300 must have the picture's colour.
            EXPECT_GT(countRgb(305, 205, 325, 225, gamefix::gearRgb(c.picture)), 300)
                << "counter " << int(c.counter) << " divisor " << int(c.divisor);
        }
    });
}

// The draws of one generateEnemy call: r gives both the height and the animation divisor, speed
// the speed mode, and next is the number that must follow the call.
struct Draws {
    int r, speed, next;
};
// Uses up the sequence it predicts, so the caller has to seed again before the code under test
// runs.
Draws replay(unsigned seed)
{
    srand(seed);
    Draws d;
    d.r = rand();
    d.speed = rand();
    d.next = rand();
    return d;
}

TEST_F(Enemies, GenerateEnemyTakesTheFirstFreeSlotAndClampsY)
{
    onConsole([&] {
        // y comes from the remainder of the screen width, clamped to 20 .. H - 40.
        struct Case { int lo, hi; const char *what; };
        // Each range is half open and taken from rand() % 640. With H at 448 the upper limit is
        // 408, so 408 is kept and 409 is the first value pulled back.
        const Case cases[] = {{0, 20, "below 20"}, {20, 409, "in range"}, {409, 640, "past H - 40"}};
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            unsigned seed = seedWhere([&] {
                int m = rand() % 640;
                return m >= c.lo && m < c.hi;
            });
            Draws d = replay(seed);
            memset(ctx.enemies, 0, sizeof ctx.enemies);
            placeEnemy(0, 50.0f, 50.0f);
            placeEnemy(1, 60.0f, 60.0f);
            // Slots 0, 1 and 3 are taken, so the gear must fill the gap at 2 and not go behind the
            // last one in use.
            placeEnemy(3, 70.0f, 70.0f);
            srand(seed);
            ASSERT_EQ(generateEnemy(gs, ctx.enemies, ctx.gearTextures[0]), 1);
            EXPECT_EQ(rand(), d.next) << "two draws";
            const Enemy &e = ctx.enemies[2];
            float y = float(d.r % 640);
            y = y < 20.0f ? 20.0f : (y > 408.0f ? 408.0f : y);
            EXPECT_EQ(e.active, 1u);
            // It starts a whole gear width beyond the right edge, out of sight.
            EXPECT_EQ(e.x, float(W + GEAR_W));
            EXPECT_EQ(e.y, y);
            EXPECT_EQ(e.width, GEAR_W);
            EXPECT_EQ(e.height, gamefix::GEAR_H);
            EXPECT_EQ(e.animDivisor, u8(d.r % 3 + 1));
            EXPECT_EQ(e.speedMode, u32(d.speed % 2));
        }

        // A full field refuses without drawing a number.
        for (int i = 0; i < ENEMY_SLOTS; i++)
            placeEnemy(i, 10.0f * i, 50.0f);
        // The first number of this seed is noted and the seed set again; if the refused call had
        // drawn anything, the next rand() would differ.
        srand(77);
        int first = rand();
        srand(77);
        EXPECT_EQ(generateEnemy(gs, ctx.enemies, ctx.gearTextures[0]), 0);
        EXPECT_EQ(rand(), first);
    });
}

TEST_F(Enemies, GenerateEnemyOnPalClampsToItsHeight)
{
    onConsole(
        [&] {
            ASSERT_EQ(H, 512);
            // On PAL the limit is 512 - 40 = 472. Any larger remainder must come back as exactly
            // 472, whereas the NTSC limit would give 408.
            unsigned seed = seedWhere([] { return rand() % 640 > 472; });
            srand(seed);
            ASSERT_EQ(generateEnemy(gs, ctx.enemies, ctx.gearTextures[0]), 1);
            EXPECT_EQ(ctx.enemies[0].y, 472.0f);
        },
        con::Region::pal);
}

TEST_F(Enemies, SpawnStepCoolDownAndCount)
{
    onConsole([&] {
        struct Case {
            // One draw decides two things: r % 3 is how many gears to place and r % 2 the
            // cool-down left behind. r % 6 fixes both, so its six values cover every combination;
            // 5, for example, gives two gears and a cool-down of 1.
            int r6;            // r % 6 of the spawn step's draw
            int taken;         // slots already in use
            s32 cooldown;      // left behind
            int placed;
            const char *what;
        };
        const Case cases[] = {
            {0, 0, 0, 0, "r % 6 = 0: none, try again next step"},
            {3, 0, 1, 0, "r % 6 = 3: none, one step to wait"},
            {1, 0, 1, 1, "r % 6 = 1: one"},
            {4, 0, 0, 1, "r % 6 = 4: one"},
            {2, 0, 0, 2, "r % 6 = 2: two"},
            {5, 7, 1, 1, "r % 3 = 2 with seven taken: the second call finds no room"},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            // Clears the gears the previous case spawned, which would upset the count.
            memset(ctx.enemies, 0, sizeof ctx.enemies);
            for (int i = 0; i < c.taken; i++)
                placeEnemy(i, 100.0f, 100.0f);
            unsigned seed = seedWhere([&] { return rand() % 6 == c.r6; });
            srand(seed);
            int expectNext = 0;
            // Steps past the step's own draw and two per placed gear, and keeps the one after.
            // With two placed that is the sixth number.
            for (int k = 0; k < 1 + 2 * c.placed + 1; k++)
                expectNext = rand();
            con::audsrv_clear_requests();
            ctx.enemyCooldown = 0;
            srand(seed);
            spawnStep(gs, ctx.enemies, ctx.gearTextures[0], ctx.enemyCooldown, ctx.samples);
            EXPECT_EQ(ctx.enemyCooldown, c.cooldown);
            int active = 0;
            for (const Enemy &e : ctx.enemies)
                active += e.active ? 1 : 0;
            EXPECT_EQ(active, c.taken + c.placed);
            // One effect is requested per step however many gears appear, and none when no gear is
            // placed.
            EXPECT_EQ(effects(), c.placed ? std::vector<int>{SFX_ENEMY} : std::vector<int>{});
            EXPECT_EQ(rand(), expectNext) << "draws: the step's, then two per placed enemy";
        }

        // While cooling down a step draws nothing and only counts down.
        ctx.enemyCooldown = 1;
        srand(5);
        int first = rand();
        srand(5);
        spawnStep(gs, ctx.enemies, ctx.gearTextures[0], ctx.enemyCooldown, ctx.samples);
        EXPECT_EQ(ctx.enemyCooldown, 0);
        EXPECT_EQ(rand(), first);
    });
}

TEST_F(Enemies, FlightFrameRunsTheSpawnStepEvery31stCounterValue)
{
    onConsole([&] {
        // A cool-down of 1 drops to 0 in a spawn step without drawing, which marks the step.
        std::vector<int> steps;
        // Goes through every value a u8 counter can hold. The cool-down is put back to 1 each
        // time, so no gear is ever spawned here.
        for (int c = 0; c < 256; c++) {
            ctx.frameCounter = u8(c);
            ctx.enemyCooldown = 1;
            flightFrame();
            dropQueued();
            if (ctx.enemyCooldown == 0)
                steps.push_back(c);
        }
        // These are the multiples of 31 up to 248. The counter wraps after 255, so the step at 0
        // comes only 8 frames after the one at 248.
        EXPECT_EQ(steps, (std::vector<int>{0, 31, 62, 93, 124, 155, 186, 217, 248}));
    });
}

}  // namespace
