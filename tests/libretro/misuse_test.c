// SPDX-License-Identifier: MIT
// A frontend calling the core in an order it should not: each case is refused or a clean
// no-op, never a crash (the sanitizers' builds run this table too). Each case runs in a
// process of its own, with the core opened afresh.
//
// Usage: misuse_test CORE VOLTWING DATA WORKDIR
#include "retro_compare.h"
#include "retro_frontend.h"

static char system_dir[4096], empty_dir[4096];
static int failed;   // in the child: a check of the case failed

#define EXPECT(cond)                                                                        \
    do {                                                                                    \
        if (!(cond)) {                                                                      \
            fprintf(stderr, "  %s:%d: %s\n", __FILE__, __LINE__, #cond);                    \
            failed = 1;                                                                     \
        }                                                                                   \
    } while (0)

static void loaded(void)
{
    fe_start(system_dir, 2, true);
    core.init();
    EXPECT(core.load_game(NULL));
}

static uint8_t state[1u << 26];

// A state of the running game, made after some frames with a few presses in its record.
static size_t good_state(void)
{
    static const struct Press presses[] = {{5, 1u << RETRO_DEVICE_ID_JOYPAD_B, 0, 0},
                                           {9, 0, 0, 0}};
    fe_run(0, 30, presses, 2);
    size_t size = core.serialize_size();
    EXPECT(size <= sizeof state && core.serialize(state, size));
    return size;
}

// After a refused state the game runs on as if nothing had been asked.
static void runs_on(void)
{
    fe_clear_output();
    fe_run(0, 5, NULL, 0);
    EXPECT(fe.pictures == 5);
}

static void run_before_load(void)
{
    fe_start(system_dir, 2, true);
    core.init();
    core.run();
    core.reset();
    EXPECT(fe.pictures == 0 && fe.sound_frames == 0);
    core.deinit();
}

static void calls_before_init(void)
{
    fe_start(system_dir, 2, true);
    core.run();
    EXPECT(!core.serialize(state, core.serialize_size()));
    EXPECT(!core.unserialize(state, core.serialize_size()));
    EXPECT(!core.load_game(NULL));
    core.unload_game();
    core.deinit();
}

static void states_before_load(void)
{
    fe_start(system_dir, 2, true);
    core.init();
    memset(state, 0, sizeof state);
    EXPECT(!core.serialize(state, core.serialize_size()));
    EXPECT(!core.unserialize(state, core.serialize_size()));
    core.deinit();
}

static void load_twice(void)
{
    loaded();
    EXPECT(!core.load_game(NULL));
    runs_on();
    core.unload_game();
    core.unload_game();
    core.deinit();
}

static void deinit_without_unload(void)
{
    loaded();
    fe_run(0, 10, NULL, 0);
    core.deinit();
    // A frontend may open the core again in the same process.
    loaded();
    runs_on();
    core.deinit();
}

static void damaged_state(void)
{
    loaded();
    size_t size = good_state();
    state[52] ^= 0x01;   // the first change's buttons
    EXPECT(!core.unserialize(state, size));
    EXPECT(strstr(fe.log, "damaged") != NULL);
    runs_on();
    core.deinit();
}

static void foreign_states(void)
{
    loaded();
    size_t size = core.serialize_size();
    memset(state, 0, sizeof state);
    EXPECT(!core.unserialize(state, size));
    memset(state, 0xA5, sizeof state);
    EXPECT(!core.unserialize(state, size));
    EXPECT(!core.unserialize(NULL, 0));
    EXPECT(!core.unserialize(state, 3));
    runs_on();
    core.deinit();
}

static void short_and_huge_records(void)
{
    loaded();
    size_t size = good_state();
    // Cut short: the record claims more changes than the data has.
    EXPECT(!core.unserialize(state, 48));
    // A record claiming more changes than any state holds.
    state[32] = state[33] = state[34] = 0xFF;
    EXPECT(!core.unserialize(state, size));
    runs_on();
    core.deinit();
}

static void other_version_state(void)
{
    loaded();
    size_t size = good_state();
    state[8] ^= 0xFF;   // the build that made it
    EXPECT(!core.unserialize(state, size));
    EXPECT(strstr(fe.log, "another version") != NULL);
    runs_on();
    core.deinit();
}

static void small_buffer(void)
{
    loaded();
    fe_run(0, 5, NULL, 0);
    EXPECT(!core.serialize(state, 100));
    core.deinit();
}

static void no_data(void)
{
    struct stat st;
    if (stat("/usr/share/games/voltwing/assets", &st) == 0) {
        fprintf(stderr, "  (skipped: the game's data is installed on this machine)\n");
        return;
    }
    fe_start(empty_dir, 2, true);
    core.init();
    EXPECT(!core.load_game(NULL));
    EXPECT(strstr(fe.log, "looked in") != NULL && strstr(fe.log, empty_dir) != NULL);
    core.run();
    EXPECT(fe.pictures == 0);
    core.deinit();
}

static void bad_clock(void)
{
    setenv("VOLTWING_CLOCK", "soon", 1);
    fe_start(system_dir, 2, true);
    core.init();
    EXPECT(!core.load_game(NULL));
    EXPECT(strstr(fe.log, "VOLTWING_CLOCK") != NULL);
    core.deinit();
}

static void no_callbacks(void)
{
    // A frontend that never set the pictures' or the sound's callbacks.
    core.set_environment(fe_environment);
    memset(&fe, 0, sizeof fe);
    fe.system_dir = system_dir;
    fe.options_version = 2;
    core.set_video_refresh(NULL);
    core.set_audio_sample_batch(NULL);
    core.set_audio_sample(NULL);
    core.set_input_state(NULL);
    core.set_input_poll(NULL);
    core.init();
    EXPECT(core.load_game(NULL));
    for (int i = 0; i < 5; ++i)
        core.run();
    core.deinit();
}

static void reset_and_unplug_midway(void)
{
    loaded();
    fe_run(0, 100, NULL, 0);
    core.set_controller_port_device(0, RETRO_DEVICE_NONE);
    core.set_controller_port_device(7, RETRO_DEVICE_JOYPAD);
    core.reset();
    core.reset();
    runs_on();
    core.deinit();
}

static const struct {
    const char *name;
    void (*run)(void);
} cases[] = {
    {"run and reset before load", run_before_load},
    {"calls before init", calls_before_init},
    {"states before load", states_before_load},
    {"load twice, unload twice", load_twice},
    {"deinit without unload, then again", deinit_without_unload},
    {"a damaged state", damaged_state},
    {"foreign states: zeros, noise, null, 3 bytes", foreign_states},
    {"a short state, a record past any state", short_and_huge_records},
    {"a state of another version", other_version_state},
    {"serialize into a small buffer", small_buffer},
    {"no data in the system directory", no_data},
    {"VOLTWING_CLOCK not a number", bad_clock},
    {"no callbacks set", no_callbacks},
    {"resets and an unplugged pad midway", reset_and_unplug_midway},
};

int main(int argc, char **argv)
{
    if (argc != 5) {
        fprintf(stderr, "usage: misuse_test CORE VOLTWING DATA WORKDIR\n");
        return 2;
    }
    const char *core_path = argv[1], *data_dir = argv[3], *work = argv[4];
    if (!fe_make_system_dir(work, data_dir, system_dir, sizeof system_dir))
        return 1;
    snprintf(empty_dir, sizeof empty_dir, "%s/empty", work);
    mkdir(empty_dir, 0755);
    int bad = 0;
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        fflush(NULL);
        pid_t pid = fork();
        if (pid == 0) {
            setenv("VOLTWING_CLOCK", "1700000000", 1);
            if (freopen("/dev/null", "w", stdout) == NULL || !fe_open(core_path))
                _exit(3);
            cases[i].run();
            _exit(failed);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (WIFSIGNALED(status))
            fprintf(stderr, "%s: killed by signal %d\n", cases[i].name, WTERMSIG(status));
        fprintf(stderr, "%s: %s\n", cases[i].name, ok ? "ok" : "FAILED");
        bad += !ok;
    }
    printf("misuse_test: %d of %zu cases failed\n", bad, sizeof cases / sizeof cases[0]);
    return bad ? 1 : 0;
}
