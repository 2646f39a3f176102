// SPDX-License-Identifier: MIT
// readPad over the controller stand-in: pointer movement, press edges, band editing, mute, waits.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "console/audsrv.h"
#include "console/control/audsrv.h"
#include "console/control/pad.h"
#include "console/machine.h"
#include "console/pad.h"
#include "console/sif.h"
#include "game/context.h"
#include "support/test_support.h"

namespace {

using Pad = con::HostLink::Pad;

// One vertical sync's worth of controller: what is held, the left stick, and whether the game
// reads the controller in that frame at all (it does not while the ship falls).
struct Frame {
    uint16_t buttons = 0;
    uint8_t lx = 128, ly = 128;
    bool read = true;
    bool connected = true;
};

alignas(64) unsigned char padArea[256];

using testsupport::capture_stdout;

struct ReadPad : ::testing::Test {
    testsupport::PadKindScope pad;
    std::unique_ptr<GameContext> ctx{new GameContext{}};

    void SetUp() override
    {
        // The held set of the previous read starts empty, as when the program is loaded.
        old_pad = 0;
        scn = SCENE_FLIGHT;
        dismiss_explanation = 0;
        break_from_main = 0;
        ctx->player = Player{300.0f, 200.0f, 32, 32, 0};
        ctx->selectedResistor = nullptr;
    }

    // Frame i + 1 follows frames[i]. The controller is opened and put into analogue mode as
    // the game does it, then readPad runs once per vsync; before(i) and after(i) bracket it.
    int play(const std::vector<Frame> &frames, const std::function<void(size_t)> &before,
             const std::function<void(size_t)> &after)
    {
        testsupport::TestHost host;
        host.pads.push_back({0, Pad{}});
        for (size_t i = 0; i < frames.size(); i++) {
            Pad p;
            p.connected = frames[i].connected;
            p.buttons = frames[i].buttons;
            p.lx = frames[i].lx;
            p.ly = frames[i].ly;
            host.pads.push_back({i + 1, p});
        }
        host.stop_after = frames.size() + 60;
        return testsupport::run_on_console(host, [&] {
            SifLoadModule("rom0:SIO2MAN", 0, nullptr);
            SifLoadModule("rom0:PADMAN", 0, nullptr);
            padInit(0);
            port = 0;
            slot = 0;
            if (padPortOpen(port, slot, padArea) != 1)
                return 1;
            padSetMainMode(port, slot, PAD_MMODE_DUALSHOCK, PAD_MMODE_LOCK);
            while (padGetState(port, slot) != PAD_STATE_STABLE) {
            }
            for (size_t i = 0; i < frames.size(); i++) {
                while (con::frame() < i + 1)
                    con::wait_vsync();
                if (!frames[i].read)
                    continue;
                before(i);
                readPad(ctx->player, ctx->samples, ctx->bullets, ctx->resistors,
                        &ctx->selectedResistor);
                after(i);
            }
            return 0;
        });
    }

    int activeBullets() const
    {
        int n = 0;
        for (const Bullet &b : ctx->bullets)
            n += b.active ? 1 : 0;
        return n;
    }
};

struct Move {
    uint16_t buttons;
    uint8_t lx, ly;
    int dx, dy;
};

TEST_F(ReadPad, StickAndDirectionButtonsMoveThePointer)
{
    const Move moves[] = {
        // The stick, horizontally and vertically: the dead zone runs from 80 to 170.
        {0, 0, 128, -8, 0},     {0, 2, 128, -8, 0},     {0, 3, 128, -7, 0},
        {0, 13, 128, -7, 0},    {0, 14, 128, -6, 0},    {0, 69, 128, -1, 0},
        {0, 79, 128, -1, 0},    {0, 80, 128, 0, 0},     {0, 89, 128, 0, 0},
        {0, 128, 128, 0, 0},    {0, 170, 128, 0, 0},    {0, 171, 128, 1, 0},
        {0, 181, 128, 1, 0},    {0, 182, 128, 2, 0},    {0, 237, 128, 7, 0},
        {0, 247, 128, 7, 0},    {0, 248, 128, 8, 0},    {0, 255, 128, 8, 0},
        {0, 128, 0, 0, -8},     {0, 128, 3, 0, -7},     {0, 128, 79, 0, -1},
        {0, 128, 80, 0, 0},     {0, 128, 170, 0, 0},    {0, 128, 171, 0, 1},
        {0, 128, 247, 0, 7},    {0, 128, 255, 0, 8},    {0, 0, 255, -8, 8},
        // The direction buttons, alone, against each other and on top of the stick.
        {PAD_LEFT, 128, 128, -8, 0},  {PAD_RIGHT, 128, 128, 8, 0},
        {PAD_DOWN, 128, 128, 0, 8},   {PAD_UP, 128, 128, 0, -8},
        {PAD_LEFT | PAD_RIGHT, 128, 128, 0, 0},
        {PAD_UP | PAD_DOWN, 128, 128, 0, 0},
        {PAD_UP, 128, 0, 0, -16},     {PAD_RIGHT, 255, 128, 16, 0},
        {PAD_LEFT, 255, 128, 0, 0},   {PAD_UP | PAD_LEFT, 128, 128, -8, -8},
    };
    std::vector<Frame> frames;
    for (const Move &m : moves)
        frames.push_back({m.buttons, m.lx, m.ly});
    // The explanation screen reacts only to Start, but the pointer moves there as anywhere.
    scn = SCENE_EXPLANATION;
    std::vector<std::pair<float, float>> seen(frames.size());
    int result = play(
        frames, [&](size_t) { ctx->player.x = 300.0f; ctx->player.y = 200.0f; },
        [&](size_t i) { seen[i] = {ctx->player.x - 300.0f, ctx->player.y - 200.0f}; });
    ASSERT_EQ(result, 0);
    for (size_t i = 0; i < frames.size(); i++) {
        SCOPED_TRACE(testing::Message() << "buttons 0x" << std::hex << moves[i].buttons << std::dec
                                        << " stick " << int(moves[i].lx) << ","
                                        << int(moves[i].ly));
        EXPECT_EQ(seen[i].first, float(moves[i].dx));
        EXPECT_EQ(seen[i].second, float(moves[i].dy));
    }
    EXPECT_EQ(scn, SCENE_EXPLANATION);
}

TEST_F(ReadPad, OnlyANewPressCounts)
{
    // Cross is down at the very first read, held, released, pressed again, then held through
    // frames the game does not read (a crash fall): no new press when reading resumes.
    const std::vector<Frame> frames = {
        {PAD_CROSS}, {PAD_CROSS}, {PAD_CROSS}, {0},
        {PAD_CROSS}, {PAD_CROSS, 128, 128, false}, {PAD_CROSS, 128, 128, false}, {PAD_CROSS},
        {PAD_CROSS | PAD_SELECT},
    };
    const int bulletsAfter[] = {1, 1, 1, 1, 2, 2, 2, 2, 2};
    std::vector<int> seen(frames.size(), -1);
    std::vector<u32> held(frames.size());
    scn = SCENE_FLIGHT;
    ASSERT_EQ(play(frames, [](size_t) {},
                   [&](size_t i) {
                       seen[i] = activeBullets();
                       held[i] = old_pad;
                   }),
              0);
    for (size_t i = 0; i < frames.size(); i++) {
        SCOPED_TRACE(i);
        if (!frames[i].read)
            continue;
        EXPECT_EQ(seen[i], bulletsAfter[i]);
        EXPECT_EQ(held[i], frames[i].buttons);
    }
}

TEST_F(ReadPad, SelectedResistorFreezesThePointerAndEditsOnPressesOnly)
{
    ResistorSlot &r = ctx->resistors[0];
    r.active = 1;
    r.x = 50.0f;
    r.y = 60.0f;
    r.width = 64;
    r.height = 16;
    ctx->selectedResistor = &r;
    scn = SCENE_REPAIR;
    // Down held three frames is one press; released and pressed again is the second. Right
    // moves to the next band once however long it is held.
    const std::vector<Frame> frames = {
        {PAD_DOWN, 255, 0}, {PAD_DOWN, 255, 0}, {PAD_DOWN, 0, 255}, {0, 255, 255},
        {PAD_DOWN | PAD_LEFT, 0, 0}, {PAD_RIGHT}, {PAD_RIGHT}, {PAD_RIGHT | PAD_UP},
    };
    ASSERT_EQ(play(frames, [](size_t) {}, [](size_t) {}), 0);
    EXPECT_EQ(ctx->player.x, 300.0f);
    EXPECT_EQ(ctx->player.y, 200.0f);
    EXPECT_EQ(ctx->selectedResistor, &r);
    EXPECT_EQ(r.bands[0], 2u);
    EXPECT_EQ(r.selectedBand, 1);
    EXPECT_EQ(r.bands[1], 0u) << "Up on a band at 0 stays at 0";
}

TEST_F(ReadPad, StartThatLeavesTheExplanationIsNotAlsoTheRepairCheck)
{
    // An empty job passes the check, so a Start that reached the repair handler would send
    // the game straight back to flight.
    scn = SCENE_EXPLANATION;
    const std::vector<Frame> frames = {{PAD_START}, {PAD_START}, {0}, {PAD_START}};
    const int sceneAfter[] = {SCENE_REPAIR, SCENE_REPAIR, SCENE_REPAIR, SCENE_FLIGHT};
    std::vector<int> seen(frames.size(), -1);
    ASSERT_EQ(play(frames, [](size_t) {}, [&](size_t i) { seen[i] = scn; }), 0);
    for (size_t i = 0; i < frames.size(); i++)
        EXPECT_EQ(seen[i], sceneAfter[i]) << "after read " << i;
    EXPECT_EQ(dismiss_explanation, 1);
}

TEST_F(ReadPad, GameOverStartAndTriangleTogetherPlayAgainAndQuit)
{
    scn = SCENE_GAME_OVER;
    int volume = -1;
    ASSERT_EQ(play({{PAD_START | PAD_TRIANGLE}}, [](size_t) { audsrv_set_volume(75); },
                   [&](size_t) { volume = con::audsrv_stats().volume; }),
              0);
    EXPECT_EQ(scn, SCENE_FLIGHT);
    EXPECT_EQ(break_from_main, 1);
    EXPECT_EQ(volume, 0);
}

TEST_F(ReadPad, SelectMutesInEveryScene)
{
    const int scenes[] = {SCENE_FLIGHT, SCENE_REPAIR, SCENE_EXPLANATION, SCENE_GAME_OVER};
    for (int scene : scenes) {
        SCOPED_TRACE(scene);
        old_pad = 0;
        scn = scene;
        audsrv_set_volume(75);
        int volume = -1;
        ASSERT_EQ(play({{PAD_SELECT}}, [](size_t) {},
                       [&](size_t) { volume = con::audsrv_stats().volume; }),
                  0);
        EXPECT_EQ(volume, 0);
        EXPECT_EQ(scn, scene);
        EXPECT_EQ(break_from_main, 0);
    }
}

TEST_F(ReadPad, UnknownSceneIsReported)
{
    scn = 7;
    int result = -1;
    std::string out =
        capture_stdout([&] { result = play({{PAD_CROSS}}, [](size_t) {}, [](size_t) {}); });
    ASSERT_EQ(result, 0);
    EXPECT_EQ(out, "Unknown scene in getpad\n");
    EXPECT_EQ(activeBullets(), 0);
}

TEST_F(ReadPad, UnpluggedControllerHoldsTheFrameSilentlyUntilItIsBack)
{
    // Unplugged over frames 2 to 4; from frame 5 it is back with Right held. The read of
    // frame 2 waits until the controller is found again, and then reads it once.
    std::vector<Frame> frames = {{0}, {0, 128, 128, true, false}, {0, 128, 128, false, false},
                                 {0, 128, 128, false, false}, {PAD_RIGHT, 128, 128, false}};
    uint64_t returnedAt = 0;
    scn = SCENE_FLIGHT;
    int result = -1;
    std::string out = capture_stdout([&] {
        result = play(frames, [](size_t) {}, [&](size_t i) {
            if (i == 1)
                returnedAt = con::frame();
        });
    });
    ASSERT_EQ(result, 0);
    EXPECT_EQ(out, "");
    EXPECT_GE(returnedAt, 7u) << "found again two vsyncs after the plug";
    EXPECT_EQ(ctx->player.x, 308.0f) << "the held Right is read once the controller is back";
}

}  // namespace
