// SPDX-License-Identifier: MIT
// The libretro core: the cost of a frame through the core against the headless host on the
// same busy play, a state's save and load after 10 minutes and an hour of it (in the process,
// and replayed from its record), a rewind step, and the memory a reset keeps.
//
// Usage: bench_libretro CORE VOLTWING DATA BUSY_SCRIPT [RUNS]
#include <malloc.h>
#include <sys/resource.h>
#include <time.h>

#include "tests/libretro/retro_compare.h"
#include "tests/libretro/retro_frontend.h"

static double now_s(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + ts.tv_nsec / 1e9;
}

// The busy script's play (bench/busy_script.cmake), frame by frame and past its end: Cross
// tapped every 4 frames while the ship sweeps up and down, Start every 5 seconds.
static void busy_pad(unsigned f)
{
    fe.buttons = 0;
    if (f == 0)
        return;
    const unsigned step = (f % 2 ? f : f - 1) - 1;
    fe.buttons |= (step / 90) % 2 ? 1u << RETRO_DEVICE_ID_JOYPAD_DOWN : 1u << RETRO_DEVICE_ID_JOYPAD_UP;
    if (step % 4 == 0)
        fe.buttons |= 1u << RETRO_DEVICE_ID_JOYPAD_B;
    if (step % 300 < 4)
        fe.buttons |= 1u << RETRO_DEVICE_ID_JOYPAD_START;
}

static void play(unsigned first, unsigned frames)
{
    for (unsigned f = first; f < first + frames; ++f) {
        busy_pad(f);
        core.run();
        fe.sound_frames = 0;   // the frontend takes the sound; only its hand-over is timed
    }
}

static long rss_kb(void)
{
    FILE *f = fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if (f) {
        if (fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

static int compare_doubles(const void *a, const void *b)
{
    double x = *(const double *)a, y = *(const double *)b;
    return x < y ? -1 : x > y;
}

int main(int argc, char **argv)
{
    if (argc < 5) {
        fprintf(stderr, "usage: bench_libretro CORE VOLTWING DATA BUSY_SCRIPT [RUNS]\n");
        return 2;
    }
    const char *voltwing = argv[2], *data = argv[3], *busy = argv[4];
    const int runs = argc > 5 ? atoi(argv[5]) : 3;
    char work[] = "/tmp/bench-libretro.XXXXXX", system_dir[4096];
    if (!mkdtemp(work) || !fe_make_system_dir(work, data, system_dir, sizeof system_dir) ||
        !fe_open(argv[1]))
        return 1;
    setenv("VOLTWING_CLOCK", "1700000000", 1);
    if (!freopen("/dev/null", "w", stdout))
        return 1;

    // 1. A frame: 10,000 frames of busy play through the core (pictures converted and sound
    // handed over) against the headless host's run of the same script, start-up included.
    enum { FRAMES = 10000 };
    double core_s[16], headless_s[16];
    for (int r = 0; r < runs && r < 16; ++r) {
        fe_start(system_dir, 2, true);
        core.init();
        double t0 = now_s();
        if (!core.load_game(NULL))
            return 1;
        play(0, FRAMES);
        core_s[r] = now_s() - t0;
        core.deinit();
        char frames_arg[16];
        snprintf(frames_arg, sizeof frames_arg, "%d", FRAMES);
        char *args[] = {(char *)voltwing, "--headless", "--clock", "1700000000", "--data",
                        (char *)data, "--input", (char *)busy, "--frames", frames_arg, NULL};
        t0 = now_s();
        if (run_program(args) != 0)
            return 1;
        headless_s[r] = now_s() - t0;
    }
    qsort(core_s, (size_t)runs, sizeof core_s[0], compare_doubles);
    qsort(headless_s, (size_t)runs, sizeof headless_s[0], compare_doubles);
    const double c = core_s[runs / 2], h = headless_s[runs / 2];
    fprintf(stderr, "frame through the core   %7.1f us  (headless host %.1f us: %.2f x)\n",
            c / FRAMES * 1e6, h / FRAMES * 1e6, c / h);

    // 2. After 10 minutes and after an hour of busy play: a state's save, its load in this
    // process (the machine put back) and from its record alone (a file from another process,
    // replayed), and a rewind step (the state of each of the last 60 frames loaded, newest
    // first).
    enum { TEN_MINUTES = 36000, HOUR = 216000 };
    fe_start(system_dir, 2, true);
    core.init();
    if (!core.load_game(NULL))
        return 1;
    const size_t size = core.serialize_size();
    uint8_t *state = (uint8_t *)malloc(size);
    unsigned played = 0;
    static const unsigned ages[] = {TEN_MINUTES, HOUR};
    for (int a = 0; a < 2; ++a) {
        play(played, ages[a] - played);
        played = ages[a];
        double save[16], load[16], replay[16];
        for (int r = 0; r < runs && r < 16; ++r) {
            double t0 = now_s();
            if (!core.serialize(state, size))
                return 1;
            save[r] = now_s() - t0;
            play(played, 1);   // on a frame, then back
            t0 = now_s();
            if (!core.unserialize(state, size))
                return 1;
            load[r] = now_s() - t0;
        }
        const uint32_t changes = (uint32_t)state[32] | (uint32_t)state[33] << 8 |
                                 (uint32_t)state[34] << 16 | (uint32_t)state[35] << 24;
        // From the record alone: the machine's pages are of no use in another process.
        if (size > (1u << 20))
            memset(state + (1u << 20), 0, 64);
        for (int r = 0; r < runs && r < 16; ++r) {
            const double t0 = now_s();
            const bool ok = core.unserialize(state, size);
            replay[r] = ok ? now_s() - t0 : -1;
        }
        qsort(save, (size_t)runs, sizeof save[0], compare_doubles);
        qsort(load, (size_t)runs, sizeof load[0], compare_doubles);
        qsort(replay, (size_t)runs, sizeof replay[0], compare_doubles);
        const char *when = a ? "an hour" : "10 minutes";
        fprintf(stderr, "state after %-10s   %zu bytes (%u changes of the pad in its record)\n",
                when, size, changes);
        fprintf(stderr, "  save %.3f ms, load %.3f ms in this process, %.2f s from its record%s\n",
                save[runs / 2] * 1e3, load[runs / 2] * 1e3, replay[runs / 2],
                replay[runs / 2] < 0 ? " (refused: past the replay's limit)" : "");
        played = ages[a];
    }
    enum { STEPS = 60 };
    uint8_t *ring = (uint8_t *)malloc(size * STEPS);
    for (unsigned i = 0; i < STEPS; ++i) {
        play(played++, 1);
        if (!core.serialize(ring + size * i, size))
            return 1;
    }
    double step[STEPS];
    for (int i = STEPS - 1; i >= 0; --i) {
        const double t0 = now_s();
        if (!core.unserialize(ring + size * (size_t)i, size))
            return 1;
        step[i] = now_s() - t0;
        core.run();   // a frontend shows each step back
    }
    qsort(step, STEPS, sizeof step[0], compare_doubles);
    fprintf(stderr, "rewind step after an hour  %.3f ms (median of %d; the worst %.3f ms)\n",
            step[STEPS / 2] * 1e3, STEPS, step[STEPS - 1] * 1e3);
    free(ring);

    // 3. What a reset keeps: resident memory over 100 resets of a short run.
    const long before = rss_kb();
    const size_t heap_before = mallinfo2().uordblks + mallinfo2().hblkhd;
    for (int i = 0; i < 100; ++i) {
        core.reset();
        play(0, 30);
    }
    fprintf(stderr, "100 resets               %+ld kB resident, %+ld kB of it in the heap\n",
            rss_kb() - before, (long)(mallinfo2().uordblks + mallinfo2().hblkhd - heap_before) / 1024);
    core.deinit();
    free(state);
    return 0;
}
