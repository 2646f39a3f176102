// SPDX-License-Identifier: MIT
// The repair scene: band editing, selection, the check, the countdown and time-out, the picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/control/audsrv.h"
#include "game/context.h"
#include "unit/game_fixture.h"

namespace {

using gamefix::GameTest;
using gamefix::RESISTOR_H;
using gamefix::RESISTOR_W;
using gamefix::rgbOf;

// Helpers that put the shared game context straight into the repair scene, without a crash before
// it. The tests then either send one frame's buttons through repairPad or draw a whole frame.
struct RepairScene : GameTest {
    // A job of n resistors at x 100, y 130 + 70 i, aiming at the given rows of the table.
    void makeJob(std::initializer_list<int> rows)
    {
        // Empties all slots first, so those behind the new job are inactive and end it, and bands
        // from an earlier job are gone.
        clearResistors(ctx.resistors);
        int i = 0;
        for (int row : rows) {
            ResistorSlot &s = ctx.resistors[i];
            s.active = 1;
            s.x = 100.0f;
            s.y = float(130 + 70 * i);
            s.width = RESISTOR_W;
            s.height = RESISTOR_H;
            s.target = &sln[row];
            i++;
        }
        scn = SCENE_REPAIR;
        ctx.selectedResistor = nullptr;
        // The countdown steps when this counter is a multiple of 64. At 1, with 20 left, a test
        // can draw frames without losing time, as repairFrame does not advance the counter itself.
        ctx.frameCounter = 1;
        ctx.timeLeft = 20;
    }
    void setBands(int slot, u32 a, u32 b, u32 c)
    {
        ResistorSlot &s = ctx.resistors[slot];
        s.bands[0] = a;
        s.bands[1] = b;
        s.bands[2] = c;
        // The value is derived from the bands and has to be renewed with them, as the editing code
        // does. The unit is left alone, since drawing sets it.
        s.value = resistorToOhms(s);
    }
    // Copies the bands of the slot's own table row, which is what the check compares, so this slot
    // counts as repaired.
    void setToTarget(int slot)
    {
        const u32 *t = ctx.resistors[slot].target->bands;
        setBands(slot, t[0], t[1], t[2]);
    }
    // The frame the repair scene draws, into the draw buffer.
    void drawnRepairFrame()
    {
        // repairFrame only queues the picture. Pixel checks need drawQueued after it, or they
        // would read the previous contents of the buffer.
        repairFrame();
        drawQueued();
    }
};

TEST_F(RepairScene, EditingAFreshResistorAndItsDescription)
{
    onConsole([&] {
        makeJob({0});
        ctx.selectedResistor = &ctx.resistors[0];
        // Down raises the digit: five presses take band 0 from 0 to 5. The first two bands are the
        // digits and the third the power of ten, so 5, 0, 0 is 50 * 10^0 = 50.
        for (int i = 0; i < 5; i++)
            repairPad(BTN_DOWN);
        EXPECT_EQ(ctx.resistors[0].bands[0], 5u);
        EXPECT_EQ(ctx.resistors[0].value, 50u);
        EXPECT_EQ(ctx.resistors[0].unit, nullptr) << "the drawing refreshes the unit";
        drawnRepairFrame();
        EXPECT_STREQ(ctx.valueText, "Value: 50 Ohm\n(50 Ohm)\nGreen Black Black");

        // Right moves the edit to band 1 and leaves band 0 at 5; two presses of Down then make 52.
        repairPad(BTN_RIGHT);
        repairPad(BTN_DOWN);
        repairPad(BTN_DOWN);
        const ResistorSlot &r = ctx.resistors[0];
        EXPECT_EQ(r.bands[0], 5u);
        EXPECT_EQ(r.bands[1], 2u);
        EXPECT_EQ(r.bands[2], 0u);
        EXPECT_EQ(r.value, 52u);
        EXPECT_TRUE(effects().empty()) << "editing plays nothing";

        struct Case { u32 a, b, c; const char *text; };
        // The short value is cut, not rounded: 22 * 10^2 = 2200 shows as 2 KOhm and 47 * 10^5 as 4
        // MOhm. 99 * 10^9 shows as 99000000512 because that is the nearest single-precision float;
        // floats of this size are 8192 apart.
        const Case cases[] = {
            {2, 2, 2, "Value: 2 KOhm\n(2200 Ohm)\nRed Red Red"},
            {9, 9, 9, "Value: 99000 MOhm\n(99000000512 Ohm)\nWhite White White"},
            {4, 7, 5, "Value: 4 MOhm\n(4700000 Ohm)\nYellow Violet Green"},
        };
        for (const Case &c : cases) {
            setBands(0, c.a, c.b, c.c);
            drawnRepairFrame();
            EXPECT_STREQ(ctx.valueText, c.text);
        }
    });
}

// editSelectedResistor works only on the slot it is given, so this test needs neither the console
// nor the game context.
TEST(EditSelectedResistor, LimitsEndsAndButtonsInOneFrame)
{
    struct Case {
        u8 band;
        u32 bands[3];
        u32 pressed;
        u8 band_after;
        u32 bands_after[3];
        bool recomputed;
        const char *what;
    };
    // The combined presses fix the order Left, Right, Down, Up. From band 2, Left then Right goes
    // 2, 1, 2, while the reverse order would end at 1. With 9 in the band, Down is refused and Up
    // gives 8; the reverse would end at 9. Up at 0 must be refused because the bands are unsigned
    // and would wrap.
    const Case cases[] = {
        {0, {9, 0, 0}, BTN_DOWN, 0, {9, 0, 0}, false, "Down at 9 stays"},
        {0, {0, 4, 0}, BTN_UP, 0, {0, 4, 0}, false, "Up at 0 stays"},
        {0, {3, 3, 3}, BTN_LEFT, 0, {3, 3, 3}, false, "Left at the first band"},
        {2, {3, 3, 3}, BTN_RIGHT, 2, {3, 3, 3}, false, "Right at the last band"},
        {1, {3, 3, 3}, BTN_LEFT | BTN_RIGHT, 1, {3, 3, 3}, false, "Left then Right"},
        {0, {3, 3, 3}, BTN_LEFT | BTN_RIGHT, 1, {3, 3, 3}, false, "Left first, at band 0"},
        {2, {3, 3, 3}, BTN_LEFT | BTN_RIGHT, 2, {3, 3, 3}, false, "Left first, at band 2"},
        {0, {3, 3, 3}, BTN_DOWN | BTN_UP, 0, {3, 3, 3}, true, "Down then Up"},
        {0, {9, 3, 3}, BTN_DOWN | BTN_UP, 0, {8, 3, 3}, true, "Down at 9, then Up"},
        {0, {3, 3, 3}, BTN_RIGHT | BTN_DOWN, 1, {3, 4, 3}, true, "Down edits the band to the right"},
        {2, {1, 0, 8}, BTN_DOWN, 2, {1, 0, 9}, true, "the multiplier stops at 9"},
        {2, {1, 0, 1}, BTN_UP, 2, {1, 0, 0}, true, "Up lowers"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ResistorSlot r{};
        r.selectedBand = c.band;
        memcpy(r.bands, c.bands, sizeof r.bands);
        r.value = 12345;   // left alone unless a band changes
        editSelectedResistor(&r, c.pressed);
        EXPECT_EQ(r.selectedBand, c.band_after);
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(r.bands[k], c.bands_after[k]) << "band " << k;
        // The value follows an accepted edit, not a net change: Down then Up on 3 ends at 3 again,
        // yet 12345 is replaced by 33 * 10^3 = 33000. A refused press or a mere move between bands
        // keeps 12345.
        EXPECT_EQ(r.value, c.recomputed ? resistorToOhms(r) : 12345u);
    }
}

TEST_F(RepairScene, HitTestUsesTheCursorsTopLeftQuarterStrictly)
{
    onConsole([&] {
        // Slot 0 at (100, 130), 100 x 30.
        struct Case { s32 cw, ch; float px, py; bool hit; };
        // The cursor's box counts from its position to half its size, and touching edges do not
        // hit. At size 32, x 84 reaches 84 + 16 = 100, just the resistor's left edge, and misses;
        // 85 hits. Size 15 is halved as an integer to 7: 93 + 7 = 100 misses, where 7.5 would have
        // hit. On the far sides the position itself must be below 200 and 160.
        const Case cases[] = {
            {32, 32, 84.0f, 130.0f, false}, {32, 32, 85.0f, 130.0f, true},
            {32, 32, 200.0f, 130.0f, false}, {32, 32, 199.5f, 130.0f, true},
            {32, 32, 120.0f, 114.0f, false}, {32, 32, 120.0f, 115.0f, true},
            {32, 32, 120.0f, 160.0f, false}, {32, 32, 120.0f, 159.5f, true},
            {15, 15, 93.0f, 130.0f, false}, {15, 15, 93.5f, 130.0f, true},
            {15, 15, 120.0f, 123.0f, false}, {15, 15, 120.0f, 123.5f, true},
        };
        for (const Case &c : cases) {
            // Rebuilt for each case, since Cross with a resistor still selected would deselect it
            // instead of testing for a hit.
            makeJob({0});
            // Starts away from 0, so that the reset to the first band shows.
            ctx.resistors[0].selectedBand = 2;
            ctx.player = Player{c.px, c.py, c.cw, c.ch, 0};
            // Forgets the sounds of the previous case; effects() would otherwise return them too.
            con::audsrv_clear_requests();
            repairPad(BTN_CROSS);
            SCOPED_TRACE("cursor " + std::to_string(c.cw) + " at " + std::to_string(c.px) + ", " +
                         std::to_string(c.py));
            EXPECT_EQ(ctx.selectedResistor, c.hit ? &ctx.resistors[0] : nullptr);
            EXPECT_EQ(effects(), c.hit ? std::vector<int>{SFX_UI} : std::vector<int>{});
            if (c.hit) {
                EXPECT_EQ(ctx.resistors[0].selectedBand, 0) << "selection starts at band 0";
            }
        }
    });
}

TEST_F(RepairScene, HitTestWalksTheJobInSlotOrder)
{
    onConsole([&] {
        makeJob({0, 1});
        ctx.resistors[1].y = 140.0f;   // overlaps slot 0
        // The cursor's quarter covers y 145 to 161 and so meets both slot 0 (130 to 160) and slot
        // 1 (140 to 170). The lower slot wins.
        ctx.player = Player{110.0f, 145.0f, 32, 32, 0};
        repairPad(BTN_CROSS);
        EXPECT_EQ(ctx.selectedResistor, &ctx.resistors[0]);

        // The job ends at the first inactive slot: a slot after it is not hit.
        makeJob({0, 1, 2});
        ctx.resistors[1].active = 0;
        // Slot 2 stands at y 130 + 70 * 2 = 270, so this cursor lies on it and would select it if
        // the walk went past the inactive slot 1.
        ctx.player = Player{110.0f, 275.0f, 32, 32, 0};
        repairPad(BTN_CROSS);
        EXPECT_EQ(ctx.selectedResistor, nullptr);
    });
}

TEST_F(RepairScene, ButtonsTogetherInOneFrame)
{
    onConsole([&] {
        // Cross while editing deselects and ends the frame's handling, even a correct Start.
        makeJob({0});
        // The job is correct, so Start alone would lead back to flight. Staying in the repair
        // scene proves that Cross ended the handling first. The cursor is far from the resistor,
        // so it is not picked up again either.
        setToTarget(0);
        ctx.selectedResistor = &ctx.resistors[0];
        ctx.player = Player{400.0f, 400.0f, 32, 32, 0};
        repairPad(BTN_CROSS | BTN_START);
        EXPECT_EQ(ctx.selectedResistor, nullptr);
        EXPECT_EQ(scn, SCENE_REPAIR);
        EXPECT_TRUE(effects().empty());

        // Cross and Start over a resistor: it is selected and the check runs (a wrong job).
        makeJob({0});
        ctx.player = Player{110.0f, 130.0f, 32, 32, 0};
        con::audsrv_clear_requests();
        repairPad(BTN_CROSS | BTN_START);
        EXPECT_EQ(ctx.selectedResistor, &ctx.resistors[0]);
        // One sound is for the selection, the other for the failed check: the fresh bands 0, 0, 0
        // do not match row 0.
        EXPECT_EQ(effects(), (std::vector<int>{SFX_UI, SFX_UI}));

        // Cross and Triangle: selected, at once deselected, the sound still plays.
        makeJob({0});
        // makeJob does not move the player, so the cursor is still over slot 0 from the part
        // before.
        con::audsrv_clear_requests();
        repairPad(BTN_CROSS | BTN_TRIANGLE);
        EXPECT_EQ(ctx.selectedResistor, nullptr);
        EXPECT_EQ(effects(), std::vector<int>{SFX_UI});
    });
}

TEST_F(RepairScene, CheckComparesBandsOfEveryResistor)
{
    onConsole([&] {
        // One of four wrong: a sound and nothing else.
        makeJob({0, 3, 15, 19});
        // Sets all four first, so that the one changed below is the only reason for the check to
        // fail.
        for (int i = 0; i < 4; i++)
            setToTarget(i);
        setBands(2, 1, 0, 4);
        ctx.selectedResistor = &ctx.resistors[2];
        ctx.bullets[1] = Bullet{1, 50.0f, 60.0f};
        ResistorSlot before[RESISTOR_SLOTS];
        // A byte copy of all slots, compared after the press: a failed check may not touch bands,
        // values or positions. The selection and the live bullet are checked separately, because
        // success clears both.
        memcpy(before, ctx.resistors, sizeof before);
        repairPad(BTN_START);
        EXPECT_EQ(effects(), std::vector<int>{SFX_UI});
        EXPECT_EQ(scn, SCENE_REPAIR);
        EXPECT_EQ(memcmp(before, ctx.resistors, sizeof before), 0);
        EXPECT_EQ(ctx.selectedResistor, &ctx.resistors[2]);
        EXPECT_EQ(ctx.bullets[1].active, 1u);

        // All four right: back to flight with the job and the bullets cleared.
        setToTarget(2);
        con::audsrv_clear_requests();
        repairPad(BTN_START);
        EXPECT_EQ(effects(), std::vector<int>{SFX_SUCCESS});
        EXPECT_EQ(scn, SCENE_FLIGHT);
        EXPECT_EQ(ctx.selectedResistor, nullptr);
        ResistorSlot zero[RESISTOR_SLOTS];
        memset(zero, 0, sizeof zero);
        EXPECT_EQ(memcmp(zero, ctx.resistors, sizeof zero), 0);
        for (const Bullet &b : ctx.bullets)
            EXPECT_EQ(b.active, 0u);

        // The same ohms with other bands is wrong: 0, 1, 3 is 1000 ohms like row 0's 1, 0, 2.
        makeJob({0});
        // 01 * 10^3 and 10 * 10^2 both give 1000. A check on ohms would accept this job; the one
        // on bands refuses it.
        setBands(0, 0, 1, 3);
        ASSERT_EQ(ctx.resistors[0].value, 1000u);
        con::audsrv_clear_requests();
        repairPad(BTN_START);
        EXPECT_EQ(effects(), std::vector<int>{SFX_UI});
        EXPECT_EQ(scn, SCENE_REPAIR);

        // Two resistors with the same target row must both be set.
        makeJob({7, 7});
        // Slot 1 still has its zero bands. Each slot is checked against its own target, so one
        // match for row 7 does not serve both.
        setToTarget(0);
        repairPad(BTN_START);
        EXPECT_EQ(scn, SCENE_REPAIR);
        setToTarget(1);
        repairPad(BTN_START);
        EXPECT_EQ(scn, SCENE_FLIGHT);
    });
}

// A seed whose first draw makes a job of n resistors.
unsigned seedWhereJobOf(int n)
{
    // The job size is 1 plus the first rand() modulo 4, so a job of 4 needs a seed whose first
    // draw leaves 3. The seed must be set directly before the fall, as any earlier draw would
    // shift the sequence.
    return gamefix::seedWhere([n] { return rand() % 4 == n - 1; });
}

// Reaches the repair scene through the real crash code instead of makeJob, so that the job, the
// time and the frame counter are those the game sets itself.
struct RepairCountdown : RepairScene {
    // The frame loop from a falling ship to the end of its fall; returns with the repair
    // scene about to draw its first frame.
    void fallIntoRepair()
    {
        ctx.playerAlive = 0;
        // Starts 20 pixels above the bottom edge, which keeps the fall well below the 100 frames
        // allowed.
        ctx.player.y = float(H - 20);
        ctx.previousX = ctx.player.x;
        for (int guard = 0; guard < 100; guard++) {
            // Tested before the step, so the life ends on the pass after the ship has left the
            // screen. Returning here skips the counter's increment, and the countdown test relies
            // on the exact count left behind.
            if (ctx.player.y > float(H)) {
                endOfLife(gs, ctx);
                return;
            }
            stepCrash(ctx.player, ctx.previousX, ctx.crashStep, ctx.frameCounter);
            flightFrame();
            // Discards the queued flight picture, since no test looks at it and it must not pile
            // up into a later drawQueued.
            dropQueued();
            ctx.frameCounter++;
        }
        ADD_FAILURE() << "the ship never left the screen";
    }
    // White pixels where the countdown's digits stand, behind "Time Left: ".
    int digitPixels() const { return countRgb(140, H - 32, 200, H - 10, 0xffffff); }
};

TEST_F(RepairCountdown, JobOf20StraightAfterACrash)
{
    onConsole([&] {
        dismiss_explanation = 1;
        // A job of one resistor gets 20 units of time, a job of four 80.
        srand(seedWhereJobOf(1));
        gamefix::capture_stdout([&] { fallIntoRepair(); });
        ASSERT_EQ(scn, SCENE_REPAIR);
        ASSERT_EQ(ctx.timeLeft, 20u);
        ASSERT_EQ(ctx.frameCounter, 2);
        // Frame f runs with the counter at f + 1, and time drops by one at each multiple of 64.
        // The first drop is in frame 63 (counter 64), the nineteenth in frame 1215 (1216), and the
        // twentieth in frame 1279 (1280), which reaches 0 and ends the scene.
        for (int frame = 1; frame <= 1279; frame++) {
            // repairFrame draws the text and only then steps the countdown, so a new number is
            // seen one frame late: 19 is set in frame 63 and drawn in frame 64. Copied after the
            // call, the text would be one frame ahead of the picture.
            std::string shown = ctx.timeText;   // drawn before this frame's step
            bool look = frame == 63 || frame == 64;
            // Only the two frames around the first digits are rendered for the pixel count; the
            // others are dropped.
            repairFrame();
            if (look)
                drawQueued();
            else
                dropQueued();
            if (frame == 63) {
                EXPECT_EQ(shown, "Time Left: ");
                EXPECT_EQ(digitPixels(), 0);
            }
            if (frame == 64) {
                EXPECT_EQ(shown, "Time Left: 19");
                EXPECT_GT(digitPixels(), 0);
            }
            if (frame == 1215) {
                EXPECT_EQ(shown, "Time Left: 2");
            }
            if (frame == 1216) {
                EXPECT_EQ(shown, "Time Left: 1");
            }
            if (frame < 1279) {
                ASSERT_EQ(scn, SCENE_REPAIR) << "frame " << frame;
            }
            ctx.frameCounter++;
        }
        EXPECT_EQ(scn, SCENE_GAME_OVER);
        EXPECT_EQ(ctx.timeLeft, 0u);
    });
}

TEST_F(RepairCountdown, TimeOutMidEditClearsTheSelectionAndTheJob)
{
    onConsole([&] {
        // A job of four, partly edited, runs out of time.
        dismiss_explanation = 1;
        srand(seedWhereJobOf(4));
        gamefix::capture_stdout([&] { fallIntoRepair(); });
        ASSERT_EQ(ctx.timeLeft, 80u);
        setBands(1, 4, 7, 2);
        setBands(3, 9, 9, 1);
        ctx.selectedResistor = &ctx.resistors[3];
        ctx.timeLeft = 1;
        // With 1 left and the counter at a multiple of 64, this single frame takes the last step
        // to 0.
        ctx.frameCounter = 64;
        repairFrame();
        dropQueued();
        EXPECT_EQ(scn, SCENE_GAME_OVER);
        EXPECT_EQ(ctx.selectedResistor, nullptr);
        ResistorSlot zero[RESISTOR_SLOTS];
        memset(zero, 0, sizeof zero);
        EXPECT_EQ(memcmp(zero, ctx.resistors, sizeof zero), 0);

        // Back in flight, the next crash brings a job of one: it starts from cleared slots.
        scn = SCENE_FLIGHT;
        srand(seedWhereJobOf(1));
        gamefix::capture_stdout([&] { fallIntoRepair(); });
        ASSERT_EQ(scn, SCENE_REPAIR);
        EXPECT_EQ(ctx.timeLeft, 20u);
        const ResistorSlot &r = ctx.resistors[0];
        EXPECT_EQ(r.active, 1);
        // The OR is 0 only if all three bands are.
        EXPECT_EQ(r.bands[0] | r.bands[1] | r.bands[2], 0u);
        EXPECT_EQ(r.value, 0u);
        EXPECT_STREQ(r.unit, "Ohm");
        for (int i = 1; i < RESISTOR_SLOTS; i++)
            EXPECT_EQ(ctx.resistors[i].active, 0) << "slot " << i;
        setToTarget(0);
        // The check passes with only slot 0 set. A slot left active from the job of four would
        // still count and keep the scene in repair.
        repairPad(BTN_START);
        EXPECT_EQ(scn, SCENE_FLIGHT) << "one resistor set is the whole job";
    });
}

TEST_F(RepairScene, LegendStripesPanelsAndCursor)
{
    onConsole([&] {
        makeJob({0});
        // Gives three different stripe colours: 9 is white, 2 red and 5 green.
        setBands(0, 9, 2, 5);
        ctx.player = Player{250.0f, 300.0f, 32, 32, 0};
        drawnRepairFrame();
        const Palette &p = ctx.palette;
        const u64 rows[12] = {p.colBlack,  p.colBrown, p.colRed,    p.colOrange,
                              p.colYellow, p.colGreen, p.colBlue,   p.colViolet,
                              p.colGrey,   p.colWhite, p.colGold,   p.colSilver};
        // Right of the texts' last column, each row shows its colour over its whole height.
        for (int k = 0; k < 12; k++) {
            // Row 0 starts at 26; from row 1 at 64 on they follow every 40 and are 38 high,
            // leaving gaps of 2 such as 102 to 104. Rows are cut at H - 10: were H 448, row 10
            // (424 to 462) would end at 438 and row 11 at 464 would not be drawn, which is where
            // the loop stops.
            int top = k == 0 ? 26 : 64 + 40 * (k - 1);
            int bottom = std::min(top + 38, H - 10);
            if (top >= bottom)
                break;
            EXPECT_EQ(countRgb(612, top, W - 12, bottom, rgbOf(rows[k])), 16 * (bottom - top))
                << "row " << k;
        }
        EXPECT_EQ(countRgb(612, 102, W - 12, 104, rgbOf(p.colBlack)), 16 * 2) << "the gap";
        EXPECT_EQ(rgbAt(W / 2 + 11, 200), rgbOf(p.colBlack)) << "right panel";
        EXPECT_EQ(rgbAt(W / 2 - 3, 250), rgbOf(p.colPanel)) << "left panel";
        EXPECT_EQ(rgbAt(W / 2 + 5, 250), rgbOf(p.colBackground)) << "between the panels";

        // Stripes 4 wide at 36, 44, 52 from the resistor's left, 5 below its top to 4 above
        // its bottom; band 9 is drawn in the legend's white.
        const uint32_t stripe[3] = {rgbOf(p.colWhite), rgbOf(p.colRed), rgbOf(p.colGreen)};
        // The resistor's left edge is at 100, so the stripes start at 136, 144 and 152. From 130 +
        // 5 to 160 - 4 makes 21 lines of 4 pixels. The two checks after the loop find the body
        // colour between the stripes and above them.
        for (int j = 0; j < 3; j++)
            EXPECT_EQ(countRgb(136 + 8 * j, 135, 140 + 8 * j, 156, stripe[j]), 4 * 21) << j;
        EXPECT_EQ(countRgb(140, 135, 144, 156, gamefix::RESISTOR_RGB), 4 * 21);
        EXPECT_EQ(countRgb(136, 130, 140, 135, gamefix::RESISTOR_RGB), 4 * 5);

        // The cursor lies clear of the resistor, so all 32 * 32 pixels must show. After the
        // selection the same area must hold none, which needs a newly drawn frame.
        EXPECT_EQ(countRgb(250, 300, 282, 332, gamefix::CURSOR_RGB), 32 * 32);
        ctx.selectedResistor = &ctx.resistors[0];
        drawnRepairFrame();
        EXPECT_EQ(countRgb(250, 300, 282, 332, gamefix::CURSOR_RGB), 0) << "hidden while editing";
    });
}

TEST_F(RepairScene, LegendEndsAt502WhateverTheHeight)
{
    onConsole(
        [&] {
            // The numbers below hold for this height only. Row 11 starts at 64 + 40 * 10 = 464 and
            // ends at 502, exactly the limit H - 10, so the silver row is whole and nothing of it
            // shows below.
            ASSERT_EQ(H, 512);
            makeJob({0});
            drawnRepairFrame();
            EXPECT_EQ(countRgb(612, 464, W - 12, 502, rgbOf(ctx.palette.colSilver)), 16 * 38);
            EXPECT_EQ(countRgb(612, 502, W - 12, 512, rgbOf(ctx.palette.colSilver)), 0);
        },
        con::Region::pal);
}

}  // namespace
