// SPDX-License-Identifier: MIT
// The flight scene: firing, bullets and their hits, the score and game over, the crash and fall.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "console/control/audsrv.h"
#include "game/context.h"
#include "unit/game_fixture.h"

namespace {

using gamefix::GameTest;

// Plays the flight scene one step at a time and checks the state, sound requests and pixels it
// leaves. A fixture test works inside onConsole, which powers the console on, fills ctx and sets W
// and H, so those sizes are zero before it. The body then arranges ctx, runs flightFrame or
// bulletsPass, and has the queue drawn before it counts pixels. The StepCrash tests need no
// console and call stepCrash on local values. The last test joins both: a crash step, a flight
// frame, the drawing, then the counter.
constexpr uint32_t WHITE = 0xffffff;

struct FlightScene : GameTest {
    int activeBullets() const
    {
        int n = 0;
        for (const Bullet &b : ctx.bullets)
            n += b.active ? 1 : 0;
        return n;
    }
    // The bullets alone, on a cleared screen, drawn into the draw buffer.
    void bulletsPass()
    {
        gsKit_set_primalpha(gs, 1, 0);
        gsKit_clear(gs, ctx.palette.colBackground);
        // Besides drawing, this moves the bullets, tests them against the enemies, adds to the
        // score and asks for the hit sounds, so one call is one full step.
        renderBullets(gs, ctx.bullets, ctx.palette, ctx.enemies, ctx.player, ctx.samples);
        drawQueued();
    }
};

TEST_F(FlightScene, FiringTakesTheFirstFreeSlotAtTheShipAndDropsShotsWhenFull)
{
    onConsole([&] {
        ctx.player.x = 100.0f;
        ctx.player.y = 50.0f;
        // Slot 0 is taken, so the shot must land in slot 1. It starts at the ship's x and 24 below
        // its y: 50 + 24 = 74.
        ctx.bullets[0].active = 1;
        emitBullet(ctx.bullets, ctx.player, ctx.samples);
        EXPECT_EQ(ctx.bullets[1].active, 1u);
        EXPECT_EQ(ctx.bullets[1].x, 100.0f);
        EXPECT_EQ(ctx.bullets[1].y, 74.0f);
        EXPECT_EQ(effects(), std::vector<int>{SFX_THROW});

        // Drawn first 6 pixels on, in the frame it was fired (the ship moved off it here, as
        // its picture would hide the bullet).
        ctx.bullets[0].active = 0;
        ctx.player.x = 400.0f;
        ctx.frameCounter = 1;
        flightFrame();
        drawQueued();
        EXPECT_EQ(ctx.bullets[1].x, 106.0f);
        // The bullet covers 15 by 7 pixels, columns 106 to 120 and rows 74 to 80. The next two
        // counts show that nothing white lies to either side.
        EXPECT_EQ(countRgb(106, 74, 121, 81, WHITE), 15 * 7);
        EXPECT_EQ(countRgb(100, 70, 106, 85, WHITE), 0);
        EXPECT_EQ(countRgb(121, 70, 130, 85, WHITE), 0);

        // Every slot is full at x = 20 while the ship is at 400, so a shot that overwrote a slot
        // would show in its x.
        for (Bullet &b : ctx.bullets)
            b = Bullet{1, 20.0f, 20.0f};
        // Without this the sound of the first shot would still be in effects().
        con::audsrv_clear_requests();
        emitBullet(ctx.bullets, ctx.player, ctx.samples);
        EXPECT_TRUE(effects().empty()) << "a dropped shot makes no sound";
        for (const Bullet &b : ctx.bullets)
            EXPECT_EQ(b.x, 20.0f);
    });
}

TEST_F(FlightScene, BulletReachingTheScreenWidthIsRemovedUndrawn)
{
    onConsole([&] {
        // One step is 6 pixels: 634 + 6 = 640 reaches the width and the bullet goes, while 633 + 6
        // = 639 stays with a single column on screen.
        ctx.bullets[0] = Bullet{1, float(W - 6), 300.0f};
        ctx.bullets[1] = Bullet{1, float(W - 7), 200.0f};
        bulletsPass();
        EXPECT_EQ(ctx.bullets[0].active, 0u);
        EXPECT_EQ(countRgb(W - 16, 300, W, 307, WHITE), 0);
        EXPECT_EQ(ctx.bullets[1].active, 1u);
        EXPECT_EQ(ctx.bullets[1].x, float(W - 1));
        EXPECT_EQ(countRgb(W - 1, 200, W, 207, WHITE), 7);
    });
}

TEST_F(FlightScene, OneBulletOverTwoEnemiesScoresTwiceAndIsStillDrawn)
{
    onConsole([&] {
        ctx.player = Player{0.0f, 400.0f, 32, 32, 5};
        placeEnemy(1, 310.0f, 195.0f);
        // Before its move the bullet ends at 315, short of this gear at 318; after it, it spans
        // 306 to 321 and overlaps. The hit therefore depends on moving first and testing second.
        placeEnemy(4, 318.0f, 180.0f);
        placeEnemy(6, 321.0f, 300.0f);   // only touches: its left edge is the bullet's right
        ctx.bullets[2] = Bullet{1, 300.0f, 200.0f};
        bulletsPass();
        // Each of the two hits adds one to the starting 5, and the first does not stop the search.
        EXPECT_EQ(ctx.player.score, 7);
        EXPECT_EQ(effects(), (std::vector<int>{SFX_HIT, SFX_HIT}));
        EXPECT_EQ(ctx.enemies[1].active, 0u);
        EXPECT_EQ(ctx.enemies[4].active, 0u);
        EXPECT_EQ(ctx.enemies[6].active, 1u);
        EXPECT_EQ(ctx.bullets[2].active, 0u);
        EXPECT_EQ(countRgb(306, 200, 321, 207, WHITE), 15 * 7) << "drawn in the frame of the hit";
    });
}

TEST_F(FlightScene, BulletUnderTheShipIsHiddenByItsWholeRectangle)
{
    onConsole([&] {
        // The ship's right half is transparent, yet it hides the bullet there too: the ship is
        // at depth 4, the bullet at 3.
        ctx.player = Player{200.0f, 200.0f, 32, 32, 0};
        ctx.bullets[0] = Bullet{1, 244.0f, 210.0f};   // drawn from 250 to 265
        ctx.frameCounter = 1;
        flightFrame();
        drawQueued();
        // The ship picture is 64 wide and covers columns 200 to 263, so 14 of the bullet's 15
        // columns are hidden and only column 264 remains.
        EXPECT_EQ(countRgb(250, 210, 264, 217, WHITE), 0);
        EXPECT_EQ(countRgb(250, 210, 264, 217, gamefix::rgbOf(ctx.palette.colBackground)), 14 * 7);
        EXPECT_EQ(countRgb(264, 210, 265, 217, WHITE), 7) << "the column past the ship shows";
        EXPECT_EQ(countRgb(200, 200, 232, 240, gamefix::SHIP_RGB), 32 * 40);
    });
}

TEST_F(FlightScene, ScoreTextAndGameOverAtTheEndOfTheFrame)
{
    onConsole([&] {
        ctx.frameCounter = 1;
        struct Case { s32 score; int scene; const char *text; };
        const Case cases[] = {
            {-4, SCENE_FLIGHT, "Score: -4"},
            {-5, SCENE_GAME_OVER, "Score: -5"},
            {1234567, SCENE_FLIGHT, "Score: 1234567"},
        };
        for (const Case &c : cases) {
            // The case at -5 leaves the scene at game over, so it is put back before each frame.
            scn = SCENE_FLIGHT;
            ctx.player.score = c.score;
            flightFrame();
            drawQueued();
            EXPECT_EQ(scn, c.scene) << c.score;
            EXPECT_STREQ(ctx.scoreText, c.text);
        }
        // The score is drawn from x = W/2 - 120, y = 12 in the title colour.
        uint32_t title = gamefix::rgbOf(ctx.palette.colTitle);
        // The draw buffer still holds the picture of the last case, the longest of the three
        // texts.
        EXPECT_GT(countRgb(W / 2 - 120, 12, W / 2 + 120, 50, title), 0);
        EXPECT_EQ(countRgb(0, 0, W / 2 - 121, 60, title), 0);
    });
}

TEST_F(FlightScene, RamFrameShowsTheOldScoreAndTheNextShowsZero)
{
    onConsole([&] {
        ctx.player = Player{200.0f, 200.0f, 32, 32, 7};
        // The gear's box starts at (205, 215), inside the player's 32 by 32 box at (200, 200), so
        // this frame is the ram.
        placeEnemy(0, 205.0f, 215.0f);
        ctx.frameCounter = 1;
        EXPECT_EQ(gamefix::capture_stdout([&] { flightFrame(); }), "RIP Player\n");
        dropQueued();
        EXPECT_EQ(ctx.playerAlive, 0);
        EXPECT_STREQ(ctx.scoreText, "Score: 7");
        ctx.frameCounter = 3;
        flightFrame();
        dropQueued();
        EXPECT_STREQ(ctx.scoreText, "Score: 0");
    });
}

TEST(StepCrash, DriftFollowsTheLastMoveAndNeverTurns)
{
    struct Case { float previousX, x; float side; const char *what; };
    const Case cases[] = {
        {100.0f, 108.0f, 1.0f, "moved right"},
        {100.0f, 100.0f, -1.0f, "stood still"},
        {100.0f, 92.0f, -1.0f, "moved left"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Player p{c.x, 200.0f, 32, 32, 0};
        u32 steps = 0;
        // An odd starting value shows that the step sets the counter to 1 and does not count it
        // up.
        u8 counter = 77;
        stepCrash(p, c.previousX, steps, counter);
        EXPECT_EQ(counter, 1);
        EXPECT_EQ(steps, 1u);
        // Step k moves 8 + k/4 sideways and k/2 down, so the first gives 8.25 and 0.5. These are
        // multiples of a quarter, which a float holds exactly, so comparing for equality works.
        EXPECT_EQ(p.x, c.x + c.side * 8.25f);
        EXPECT_EQ(p.y, 200.5f);
        // previousX stays as it was, and the drift only carries the ship further from it, so the
        // side cannot change between steps.
        for (int n = 2; n <= 6; n++)
            stepCrash(p, c.previousX, steps, counter);
        // After n steps: 8n + n(n+1)/8 sideways, n(n+1)/4 down.
        EXPECT_EQ(p.x, c.x + c.side * (48.0f + 42.0f / 8.0f));
        EXPECT_EQ(p.y, 200.0f + 42.0f / 4.0f);
    }
}

TEST(StepCrash, FallFromTheTopEndsAfter42StepsOn448Lines)
{
    Player p{300.0f, 0.0f, 32, 32, 0};
    u32 steps = 0;
    u8 counter = 0;
    float yAfter41 = 0.0f;
    while (!(p.y > 448.0f)) {
        stepCrash(p, 0.0f, steps, counter);
        // Kept to show that step 42 is the first past the bottom: 41 * 42 / 4 = 430.5, then 42 *
        // 43 / 4 = 451.5.
        if (steps == 41)
            yAfter41 = p.y;
        // Ends the test if y stops growing, as the loop would then never finish.
        ASSERT_LT(steps, 100u);
    }
    EXPECT_EQ(steps, 42u);
    EXPECT_EQ(p.y, 451.5f);
    EXPECT_EQ(yAfter41, 430.5f);
}

TEST_F(FlightScene, DuringTheFallTheFieldStandsStillButBulletsStillScore)
{
    onConsole([&] {
        // The ram has happened; the frame loop now runs crash steps and flight frames.
        ctx.player = Player{100.0f, 100.0f, 32, 32, 0};
        ctx.previousX = 100.0f;
        ctx.playerAlive = 0;
        ctx.enemyCooldown = 0;
        placeEnemy(0, 400.0f, 300.0f);
        placeEnemy(3, 500.0f, 60.0f, 1, 1);
        // At 6 pixels a frame its right edge is 399 after 14 frames and 405 after 15, so it meets
        // the gear at 400 in the middle of the fall.
        ctx.bullets[0] = Bullet{1, 300.0f, 310.0f};
        srand(9);
        int first = rand();
        // Seeding again rewinds the sequence, so the rand() after the loop equals first only if
        // the frames drew no number.
        srand(9);
        int frames = 0;
        while (!(ctx.player.y > float(H))) {
            // This sets frameCounter to 1 before each flight frame, whatever the increment below
            // left in it, so the gear is expected to show picture 1 throughout.
            stepCrash(ctx.player, ctx.previousX, ctx.crashStep, ctx.frameCounter);
            flightFrame();
            drawQueued();
            ctx.frameCounter++;
            frames++;
            ASSERT_LT(frames, 100);
            EXPECT_EQ(ctx.enemies[3].x, 500.0f) << "frame " << frames;
            EXPECT_GT(countRgb(505, 65, 525, 85, gamefix::gearRgb(1)), 300) << "frame " << frames;
        }
        // From y = 100, 36 steps reach 433 and 37 reach 451.5, the first value past 448.
        EXPECT_EQ(frames, 37);
        EXPECT_EQ(rand(), first) << "no spawn step drew a number";
        EXPECT_EQ(ctx.enemies[0].active, 0u);
        EXPECT_EQ(ctx.enemies[3].active, 1u);
        EXPECT_EQ(ctx.player.score, 1);
        EXPECT_EQ(effects(), std::vector<int>{SFX_HIT});
        EXPECT_LT(ctx.player.x, 100.0f) << "still, so it drifts left";
    });
}

}  // namespace
