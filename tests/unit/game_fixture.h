// SPDX-License-Identifier: MIT
// Shared fixture for the flight, enemy and repair tests: a GameContext on a powered console.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/audsrv.h"
#include "console/control/audsrv.h"
#include "console/control/gs.h"
#include "console/gs.h"
#include "console/machine.h"
#include "game/context.h"
#include "support/png_memory.h"
#include "support/test_support.h"

namespace gamefix {

// Known texture sizes, so positions and hit boxes in the tests can be worked out by hand.
constexpr int CURSOR_W = 32, CURSOR_H = 32;
constexpr int SHIP_W = 64, SHIP_H = 40;      // left half opaque, right half transparent
constexpr int RESISTOR_W = 100, RESISTOR_H = 30;
constexpr int GEAR_W = 32, GEAR_H = 32;

// Texel colours (R, G, B); every gear picture has its own red so a shot shows which was drawn.
constexpr uint32_t CURSOR_RGB = 0xff00ff;   // 0xBBGGRR
constexpr uint32_t SHIP_RGB = 0xffff00;
constexpr uint32_t RESISTOR_RGB = 0x5090c0;
inline uint32_t gearRgb(int picture) { return 0x20c800u | uint32_t(10 + 6 * picture); }

// An 8-bit RGBA PNG image in memory; pixel(x, y) gives 0xAABBGGRR.
inline std::vector<unsigned char> makePng(int w, int h,
                                          const std::function<uint32_t(int, int)> &pixel)
{
    std::vector<uint32_t> rgba(size_t(w) * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            rgba[size_t(y) * w + x] = pixel(x, y);
    return testsupport::rgba_png(w, h, rgba);
}

inline void loadTexture(GSGLOBAL *gs, GSTEXTURE &tex, int w, int h,
                        const std::function<uint32_t(int, int)> &pixel)
{
    std::vector<unsigned char> png = makePng(w, h, pixel);
    ASSERT_EQ(gsKit_texture_png_mem(gs, &tex, png.data(), png.size()), 0);
}

inline uint32_t opaque(uint32_t rgb) { return 0xff000000u | rgb; }

// RGB of a palette colour, as count_colour and rgbAt compare it (0xBBGGRR).
inline uint32_t rgbOf(u64 colour) { return uint32_t(colour & 0xffffff); }

// Captures what the game prints to standard output while fn runs.
using testsupport::capture_stdout;

// A seed whose first draws satisfy pred (called after srand(seed)). The search is short:
// every remainder class the tests ask for turns up within a few thousand seeds.
inline unsigned seedWhere(const std::function<bool()> &pred)
{
    for (unsigned s = 1; s < 1000000; s++) {
        srand(s);
        if (pred())
            return s;
    }
    ADD_FAILURE() << "no seed found";
    return 1;
}

struct GameTest : ::testing::Test {
    std::unique_ptr<GameContext> holder{new GameContext{}};
    GameContext &ctx = *holder;
    GSGLOBAL *gs = nullptr;
    GSFONTM *font = nullptr;
    int W = 0, H = 0;

    // Powers the console on, brings the display up as the game does, loads the textures and
    // sets the context to its starting values, then runs body on the console's main thread.
    void onConsole(const std::function<void()> &body, con::Region region = con::Region::ntsc)
    {
        testsupport::TestHost host;
        host.stop_after = 0;
        int rc = testsupport::run_on_console(
            host,
            [&] {
                setUpGame();
                if (!::testing::Test::HasFatalFailure())
                    body();
                con::gs_shutdown(gs);
                gs = nullptr;
                // The kit hands out the font handle with new and has no call to free it.
                delete font;
                font = nullptr;
                return 0;
            },
            region);
        EXPECT_EQ(rc, 0);
    }

    void setUpGame()
    {
        gs = initDisplay(&font, ctx.palette);
        ASSERT_NE(gs, nullptr);
        W = gs->Width;
        H = gs->Height;
        loadTexture(gs, ctx.cursorTexture, CURSOR_W, CURSOR_H,
                    [](int, int) { return opaque(CURSOR_RGB); });
        loadTexture(gs, ctx.shipTexture, SHIP_W, SHIP_H, [](int x, int) {
            return x < SHIP_W / 2 ? opaque(SHIP_RGB) : 0x00000000u;
        });
        loadTexture(gs, ctx.resistorTexture, RESISTOR_W, RESISTOR_H,
                    [](int, int) { return opaque(RESISTOR_RGB); });
        for (int i = 0; i < GEAR_FRAMES; i++)
            loadTexture(gs, ctx.gearTextures[i], GEAR_W, GEAR_H,
                        [i](int, int) { return opaque(gearRgb(i)); });
        initGameContext(ctx);
        scn = SCENE_FLIGHT;
        dismiss_explanation = 0;
        break_from_main = 0;
        con::audsrv_clear_requests();
    }

    // The effects asked for since the last clear, as SFX numbers (-1 for a foreign record).
    std::vector<int> effects() const
    {
        const audsrv_adpcm_t *req[64];
        size_t n = con::audsrv_requests(req, 64);
        std::vector<int> out;
        for (size_t i = 0; i < n && i < 64; i++) {
            int sfx = -1;
            for (int k = 0; k < SFX_COUNT; k++)
                if (req[i] == &ctx.samples[k])
                    sfx = k;
            out.push_back(sfx);
        }
        return out;
    }

    void flightFrame()
    {
        renderFlightScene(gs, font, ctx.palette, ctx.gearTextures, ctx.shipTexture, ctx.scoreText,
                          ctx.bullets, ctx.enemies, ctx.player, ctx.samples, ctx.frameCounter,
                          ctx.enemyCooldown, ctx.playerAlive);
    }

    void repairFrame()
    {
        renderRepairScene(gs, font, ctx.palette, ctx.bandColours, ctx.resistors,
                          ctx.selectedResistor, ctx.resistorTexture, ctx.cursorTexture,
                          ctx.player, ctx.valueText, ctx.timeText, ctx.timeLeft,
                          ctx.frameCounter);
    }

    void repairPad(u32 pressed)
    {
        if (ctx.selectedResistor != nullptr && pressed != 0)
            editSelectedResistor(ctx.selectedResistor, pressed);
        handleRepairPad(pressed, ctx.player, ctx.resistors, ctx.selectedResistor, ctx.bullets,
                        ctx.samples);
    }

    // Runs the frame's queue into the draw buffer and empties it; the picture stays in the
    // draw buffer for rgbAt and countRgb.
    void drawQueued()
    {
        gsKit_queue_exec(gs);
        gsKit_queue_reset(gs->Per_Queue);
    }
    // Drops what was queued without drawing it (frames whose picture does not matter).
    void dropQueued() { gsKit_queue_reset(gs->Per_Queue); }

    uint32_t rgbAt(int x, int y) const
    {
        return con::gs_draw_buffer(gs)[size_t(y) * W + x] & 0xffffff;
    }
    int countRgb(int x0, int y0, int x1, int y1, uint32_t rgb) const
    {
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++)
                n += rgbAt(x, y) == rgb ? 1 : 0;
        return n;
    }

    Enemy &placeEnemy(int slot, float x, float y, u32 speedMode = 0, u8 animDivisor = 1)
    {
        Enemy &e = ctx.enemies[slot];
        e = Enemy{1, x, y, GEAR_W, GEAR_H, speedMode, animDivisor};
        return e;
    }
};

}  // namespace gamefix
