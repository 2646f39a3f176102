// SPDX-License-Identifier: MIT
// At every scene of a run (loading, flight, tumble, explanation, repair, game over, after a
// quit), a reset, an unload and load, and a state loaded in the same process or from its
// record alone (as a file in another process) give exactly the frames and sound a fresh
// process gives from the same point; and so does a state after two minutes of busy play
// loaded from its record.
//
// Usage: fresh_test CORE VOLTWING DATA WORKDIR
#include "retro_check.h"
#include "retro_frontend.h"

static char system_dir[4096];
#define N(a) (sizeof(a) / sizeof((a)[0]))

#define B(id) (1u << RETRO_DEVICE_ID_JOYPAD_##id)
// Rammed at this clock, Start on the explanation, the repair left until the oxygen runs out
// (game over at 4102), then Triangle quits.
static const struct Press script[] = {
    {0, 0, 0, 0},                   {10, B(RIGHT) | B(DOWN), 0, 0}, {47, B(DOWN), 0, 0}, {62, 0, 0, 0},
    {300, B(START), 0, 0},          {301, 0, 0, 0},      {4150, B(X), 0, 0},
    {4151, 0, 0, 0},
};

// Where each check is made, and how far a fresh run is followed after it: far enough past the
// explanation and into the repair that a kept static (a dismissed explanation, the scene, a
// quit) shows.
static const struct {
    const char *scene;
    unsigned frame;
} scenes[] = {{"loading", 3},  {"flight", 120},     {"tumble", 252},      {"explanation", 280},
              {"repair", 400}, {"game over", 4120}, {"after a quit", 4160}};
#define FOLLOW 330u   // frames of a fresh run compared after a reset or a load
#define AFTER 20u     // frames compared after a state is loaded
#define PICTURE (640u * 448u)
#define RECORD (1u << 20)   // a state's portable record: what another process can use of it

// The pad the traces play: the scenes' script, or the long run's.
static const struct Press *table = script;
static size_t table_size = N(script);

// What a run hands out over some frames: a checksum of each frame's picture and sound.
struct Trace {
    uint32_t sums[FOLLOW];
    unsigned frames;
};

static uint32_t fnv(uint32_t h, const void *data, size_t n)
{
    const uint8_t *p = (const uint8_t *)data;
    for (size_t i = 0; i < n; ++i)
        h = (h ^ p[i]) * 16777619u;
    return h;
}

// Runs frames [first, first + count) and keeps each frame's checksum, from the pad the table
// holds at `first`.
static void trace(unsigned first, unsigned count, struct Trace *t)
{
    t->frames = count;
    fe.buttons = 0;
    for (size_t i = 0; i < table_size && table[i].frame <= first; ++i)
        fe.buttons = table[i].buttons;
    for (unsigned i = 0; i < count; ++i) {
        fe_clear_output();
        fe_run(first + i, 1, table, table_size);
        uint32_t h = 2166136261u;
        if (fe.picture && fe.pictures)
            h = fnv(h, fe.picture, PICTURE * 4);
        h = fnv(h, fe.sound, fe.sound_frames * 4);
        t->sums[i] = h;
    }
}

static bool same(const struct Trace *a, const struct Trace *b, unsigned *at)
{
    for (unsigned i = 0; i < a->frames && i < b->frames; ++i)
        if (a->sums[i] != b->sums[i]) {
            *at = i;
            return false;
        }
    return a->frames == b->frames;
}

static bool load(void)
{
    return core.load_game(NULL);
}

// The state as a file loaded in another process has it: the machine's pages there are of no
// use (the core tells by their head), so its record alone is replayed.
static bool load_record(const uint8_t *state, size_t size)
{
    static uint8_t *copy;
    static size_t copy_size;
    if (copy_size != size) {
        free(copy);
        copy = (uint8_t *)malloc(size);
        copy_size = size;
    }
    memcpy(copy, state, size);
    if (size > RECORD)
        memset(copy + RECORD, 0, 64);
    return core.unserialize(copy, size);
}

// Two minutes of the benchmarks' busy play (Cross tapped every 4 frames while the ship
// sweeps up and down, Start every 5 seconds: past many game overs), as a pad table.
#define LONG_FRAMES 7200u
#define LONG_AFTER 300u
static struct Press *busy_table(size_t *n)
{
    struct Press *t = (struct Press *)calloc(LONG_FRAMES + LONG_AFTER + 1, sizeof *t);
    size_t k = 0;
    for (unsigned f = 0; f < LONG_FRAMES + LONG_AFTER; ++f) {
        uint16_t b = 0;
        if (f > 0) {
            const unsigned step = (f % 2 ? f : f - 1) - 1;
            b |= (step / 90) % 2 ? B(DOWN) : B(UP);
            b |= step % 4 == 0 ? B(B) : 0;
            b |= step % 300 < 4 ? B(START) : 0;
        }
        if (k == 0 || t[k - 1].buttons != b)
            t[k++] = (struct Press){f, b, 0, 0};
    }
    *n = k;
    return t;
}

// A state at a long age loaded from its record, as another process loads it: the next seconds
// are those that followed the save.
static void long_age(uint8_t *state, size_t size)
{
    size_t n = 0;
    struct Press *busy = busy_table(&n);
    table = busy;
    table_size = n;
    static struct Trace want, got;
    core.reset();
    fe_run(0, LONG_FRAMES, busy, n);
    CHECK(core.serialize(state, size), "no state after %u frames of busy play", LONG_FRAMES);
    trace(LONG_FRAMES, LONG_AFTER, &want);
    unsigned at = 0;
    CHECK(load_record(state, size), "the record after %u frames refused: %s", LONG_FRAMES, fe.log);
    trace(LONG_FRAMES, LONG_AFTER, &got);
    CHECK(same(&got, &want, &at), "the record after %u frames differs at its frame %u",
          LONG_FRAMES, at);
    table = script;
    table_size = N(script);
    free(busy);
}

int main(int argc, char **argv)
{
    if (argc != 5) {
        fprintf(stderr, "usage: fresh_test CORE VOLTWING DATA WORKDIR\n");
        return 2;
    }
    if (!fe_make_system_dir(argv[4], argv[3], system_dir, sizeof system_dir))
        return 1;
    setenv("VOLTWING_CLOCK", "1700000000", 1);
    if (!fe_open(argv[1]))
        return 1;
    fe_start(system_dir, 2, true);
    core.init();
    CHECK(load(), "load refused: %s", fe.log);

    // The first power-on of the process is a fresh process's: its first frames, and what
    // follows each scene, are the reference.
    static struct Trace fresh, after[N(scenes)], got;
    trace(0, FOLLOW, &fresh);
    const size_t size = core.serialize_size();
    uint8_t *state = (uint8_t *)malloc(size);
    core.reset();
    unsigned f = 0;
    for (size_t s = 0; s < N(scenes); ++s) {
        fe_run(f, scenes[s].frame - f, script, N(script));
        f = scenes[s].frame;
        CHECK(core.serialize(state, size) || s + 1 == N(scenes), "no state at %s", scenes[s].scene);
        trace(f, AFTER, &after[s]);
        f += AFTER;
        unsigned at = 0;

        // A reset here: the same frames as power-on.
        core.reset();
        trace(0, FOLLOW, &got);
        CHECK(same(&got, &fresh, &at), "a reset at the %s differs from a fresh process at frame %u",
              scenes[s].scene, at);
        // Unloaded and loaded again: the same.
        core.unload_game();
        CHECK(load(), "load refused after an unload at the %s", scenes[s].scene);
        trace(0, FOLLOW, &got);
        CHECK(same(&got, &fresh, &at),
              "an unload and load at the %s differs from a fresh process at frame %u",
              scenes[s].scene, at);
        // The state of this scene loaded after all that: what followed it.
        if (s + 1 < N(scenes)) {
            CHECK(core.unserialize(state, size), "the state of the %s refused: %s", scenes[s].scene,
                  fe.log);
            trace(scenes[s].frame, AFTER, &got);
            CHECK(same(&got, &after[s], &at), "the state of the %s differs at its frame %u",
                  scenes[s].scene, at);
            CHECK(load_record(state, size), "the record of the %s refused: %s", scenes[s].scene,
                  fe.log);
            trace(scenes[s].frame, AFTER, &got);
            CHECK(same(&got, &after[s], &at), "the record of the %s differs at its frame %u",
                  scenes[s].scene, at);
        }
        // The state has brought the run back to where it was: on to the next scene.
        f = scenes[s].frame + AFTER;
    }
    long_age(state, size);
    free(state);
    core.unload_game();
    core.deinit();
    printf("fresh_test: %s\n", failures ? "FAILED" : "passed");
    return failures ? 1 : 0;
}
