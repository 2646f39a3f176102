// SPDX-License-Identifier: MIT
// The game's four scenes through its own drawing code on a prepared GameContext: ns per frame,
// frames per second of work, and the heap calls a frame makes (counted, must be none).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "console/control/gs.h"
#include "console/gs.h"
#include "console/machine.h"
#include "game/context.h"

// Every heap call of the process passes through the hook; heap_calls_in counts a run's.
#include "tests/support/heap_counter.h"
#include "tests/support/png_memory.h"

namespace {

using Clock = std::chrono::steady_clock;

struct NullHost final : con::HostLink {
    bool wait_until(con::Time) override { return true; }
    bool vsync(uint64_t, const uint32_t *, int, int) override { return true; }
    bool wants_picture(uint64_t) override { return false; }
    Pad pad(uint64_t) override { return Pad{}; }
    void audio(const int16_t *, size_t) override {}
    int64_t clock() override { return 1700000000; }
};

struct Result {
    const char *name;
    double ns;
    long heap_calls;
};
std::vector<Result> results;
int slices = 40;
const char *shot_dir = nullptr;

GameContext *ctx;
GSGLOBAL *gs;
GSFONTM *font;

// The game's console lines during set-up are not part of the table.
template <class F>
void quietly(F &&f)
{
    fflush(stdout);
    int saved = dup(1), null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    f();
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(null);
}

// Times one scene: `prepare` puts the context back to the prepared state (outside the
// timing), `frame` is the game's drawing plus the queue's execution, as a present does it
// minus the wait for the vertical sync.
template <class P, class F>
void measure(const char *name, P &&prepare, F &&frame)
{
    auto one = [&] {
        frame();
        gsKit_queue_exec(gs);
        gsKit_queue_reset(gs->Per_Queue);
    };
    for (int i = 0; i < 20; i++) prepare(), one();
    // Heap calls of 200 frames, counted apart from the timing.
    long calls = 0;
    for (int i = 0; i < 200; i++) {
        prepare();
        calls += heap_calls_in(one);
    }
    // With a directory given, the scene's picture goes there, for a person to check that the
    // frame timed is the one its name says.
    if (shot_dir) {
        prepare(), one();
        char path[512];
        snprintf(path, sizeof path, "%s/scene_%zu.png", shot_dir, results.size());
        std::vector<u32> px(con::gs_draw_buffer(gs), con::gs_draw_buffer(gs) + gs->Width * gs->Height);
        for (u32 &p : px) p |= 0xff000000u;
        if (!testsupport::write_rgba_png(path, gs->Width, gs->Height, px))
            fprintf(stderr, "bench_scenes: cannot write %s\n", path);
    }
    std::vector<double> ns;
    for (int s = 0; s < slices; s++) {
        double total = 0;
        for (int i = 0; i < 25; i++) {
            prepare();
            auto t0 = Clock::now();
            one();
            total += double(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count());
        }
        ns.push_back(total / 25);
    }
    std::sort(ns.begin(), ns.end());
    results.push_back({name, ns[ns.size() / 2], calls});
}

int bench_main()
{
    if (chdir(VOLTWING_DATA) != 0) {
        fprintf(stderr, "bench_scenes: no data directory %s\n", VOLTWING_DATA);
        return 1;
    }
    quietly([] {
        gs = initDisplay(&font, ctx->palette);
        if (gs)
            loadTextures(gs, *ctx);
    });
    if (!gs)
        return 1;
    initGameContext(*ctx);
    // The count is only worth reading if the hook sees calls: one made on purpose.
    void *volatile probe = nullptr;
    const long probed = heap_calls_in([&] { probe = malloc(16); });
    free(probe);
#if HEAP_HOOK_ENABLED
    if (probed != 1) {
        fprintf(stderr, "bench_scenes: the heap hook does not see malloc\n");
        return 1;
    }
#endif

    // Flight: 8 gears across the screen and 5 bullets in flight, none touching the ship or
    // each other, so the same frame repeats.
    GameContext flight = *ctx;
    flight.player.x = 40, flight.player.y = 200;
    for (int i = 0; i < ENEMY_SLOTS; i++)
        flight.enemies[i] = Enemy{1, 300.0f + 36 * i, 40.0f + 48 * i, (s32)ctx->gearTextures[0].Width,
                                  (s32)ctx->gearTextures[0].Height, u32(i % 3), u8(1 + i % 4)};
    for (int i = 0; i < BULLET_SLOTS; i++)
        flight.bullets[i] = Bullet{1, 120.0f + 20 * i, 420.0f - 4 * i};
    flight.enemyCooldown = 10;   // no spawn during the frame
    flight.player.score = 12;
    measure(
        "flight (8 gears, 5 bullets)", [&] { *ctx = flight; },
        [] {
            renderFlightScene(gs, font, ctx->palette, ctx->gearTextures, ctx->shipTexture,
                              ctx->scoreText, ctx->bullets, ctx->enemies, ctx->player, ctx->samples,
                              ctx->frameCounter, ctx->enemyCooldown, ctx->playerAlive);
        });

    // Repair: four resistors, the first one being edited.
    GameContext repair = *ctx;
    quietly([&] {
        for (unsigned seed = 1; seed < 10000; seed++) {
            srand(seed);
            clearResistors(repair.resistors);
            generateResistors(repair.resistors, repair.resistorTexture, repair.timeLeft);
            int n = 0;
            for (auto &r : repair.resistors) n += r.active != 0;
            if (n == RESISTOR_SLOTS)
                break;
        }
    });
    repair.selectedResistor = &repair.resistors[0];
    repair.resistors[0].selectedBand = 1;
    repair.player.x = repair.resistors[0].x + 4, repair.player.y = repair.resistors[0].y + 4;
    measure(
        "repair (4 resistors, 1 edited)",
        [&] {
            *ctx = repair;
            ctx->selectedResistor = &ctx->resistors[0];
        },
        [] {
            renderRepairScene(gs, font, ctx->palette, ctx->bandColours, ctx->resistors,
                              ctx->selectedResistor, ctx->resistorTexture, ctx->cursorTexture,
                              ctx->player, ctx->valueText, ctx->timeText, ctx->timeLeft,
                              ctx->frameCounter);
        });

    GameContext plain = *ctx;
    measure("explanation", [&] { *ctx = plain; }, [] { renderExplanation(gs, font, ctx->palette); });
    plain.player.score = -5;
    measure("game over", [&] { *ctx = plain; },
            [] { renderGameOver(gs, font, ctx->palette, ctx->player); });
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    slices = argc > 1 ? atoi(argv[1]) : 40;
    shot_dir = argc > 2 ? argv[2] : nullptr;
    if (slices < 1 || slices > 100000) {
        fprintf(stderr, "usage: bench_scenes [SLICES [PICTURE_DIR]]  (1..100000, default 40)\n");
        return 2;
    }
    ctx = new GameContext{};
    NullHost host;
    con::PowerOn on;
    on.host = &host;
    int rc = con::run(on, bench_main);
    if (rc != 0 || results.size() != 4) {
        fprintf(stderr, "bench_scenes: the scenes did not run (%d)\n", rc);
        return 1;
    }
    printf("scenes through the game's own code, drawn and rasterized (median of %d slices of 25):\n", slices);
    for (const Result &r : results) {
#if !HEAP_HOOK_ENABLED
        printf("  %-32s %9.0f ns/frame  %8.0f frames/s  heap calls not counted (sanitizer build)\n",
               r.name, r.ns, 1e9 / r.ns);
#else
        printf("  %-32s %9.0f ns/frame  %8.0f frames/s  %ld heap calls in 200 frames\n", r.name, r.ns,
               1e9 / r.ns, r.heap_calls);
#endif
    }
    return 0;
}
