// SPDX-License-Identifier: MIT
// Audio costs: libxmp rendering one 4096-byte block of our module, and the server's mixer with
// 24 busy voices per second of sound, each against a memcpy of the same bytes in this run.
#include <xmp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "console/audsrv/mixer.h"

using Clock = std::chrono::steady_clock;
using con::audsrv_detail::BLOCK_BYTES;
using con::audsrv_detail::BLOCK_FRAMES;
using con::audsrv_detail::Mixer;
using con::audsrv_detail::Sample;

namespace {

constexpr double BLOCK_SECONDS = double(BLOCK_FRAMES) / 44100.0;   // 23.2 ms

// Keeps the compiler from dropping work whose result nobody reads.
volatile int sink;

template <typename F>
double seconds_per(int reps, F &&f)
{
    // Best of five runs: the least disturbed by the rest of the machine.
    double best = 1e30;
    for (int run = 0; run < 5; run++) {
        auto t0 = Clock::now();
        for (int i = 0; i < reps; i++)
            f();
        double s = std::chrono::duration<double>(Clock::now() - t0).count() / reps;
        best = std::min(best, s);
    }
    return best;
}

double memcpy_seconds(size_t bytes, int reps)
{
    std::vector<char> a(bytes, 1), b(bytes);
    return seconds_per(reps, [&] {
        memcpy(b.data(), a.data(), bytes);
        a[0] = char(a[0] + b[bytes - 1]);
        sink = b[0];
    });
}

void bench_render()
{
    const char *path = VOLTWING_DATA "/assets/modules/faraway.xm";
    std::ifstream f(path, std::ios::binary);
    std::vector<char> data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (data.empty()) {
        printf("render: skipped, no module at %s\n", path);
        return;
    }
    xmp_context c = xmp_create_context();
    if (xmp_load_module_from_memory(c, data.data(), long(data.size())) < 0 ||
        xmp_start_player(c, 44100, 0) != 0) {
        printf("render: skipped, libxmp refuses %s\n", path);
        xmp_free_context(c);
        return;
    }
    char block[BLOCK_BYTES];
    // About 46 seconds of music per run: most of the tune, busy parts and quiet ones.
    const double render = seconds_per(2000, [&] {
        xmp_play_buffer(c, block, int(sizeof(block)), 0);
        sink = block[100];
    });
    const double copy = memcpy_seconds(BLOCK_BYTES, 200000);
    printf("render one %zu-byte block: %.1f us = %.2f%% of the block's %.1f ms "
           "(%.0f x a memcpy of it, %.3f us)\n",
           BLOCK_BYTES, render * 1e6, 100.0 * render / BLOCK_SECONDS, BLOCK_SECONDS * 1e3,
           render / copy, copy * 1e6);
    xmp_end_player(c);
    xmp_release_module(c);
    xmp_free_context(c);
}

void bench_mixer()
{
    // A looping 22050 Hz tone on every voice, so all 24 resample and stay busy.
    std::vector<int16_t> pcm(22050);
    for (size_t i = 0; i < pcm.size(); i++)
        pcm[i] = int16_t(8000 * std::sin(6.283185307179586 * 440.0 * double(i) / 22050.0));
    Sample s;
    s.pcm = pcm.data();
    s.frames = uint32_t(pcm.size());
    s.rate = 22050;
    s.loop = true;
    Mixer m;
    m.reset();
    for (int v = 0; v < con::audsrv_detail::VOICES; v++)
        m.start(&s, -1);
    std::vector<int16_t> music(BLOCK_FRAMES * 2, 1000), out(BLOCK_FRAMES * 2);
    const int blocks = int(44100 / BLOCK_FRAMES) + 1;   // one second of sound
    const double mix = seconds_per(20, [&] {
        for (int b = 0; b < blocks; b++)
            m.mix(music.data(), BLOCK_FRAMES, 75, out.data());
        sink = out[7];
    });
    const double copy = memcpy_seconds(size_t(blocks) * BLOCK_BYTES, 2000);
    printf("mix one second with %d busy voices: %.3f ms = %.3f%% of real time "
           "(%.0f x a memcpy of its output, %.1f us)\n",
           m.busy(), mix * 1e3, 100.0 * mix, mix / copy, copy * 1e6);
}

}  // namespace

int main()
{
    bench_render();
    bench_mixer();
    return 0;
}
