// SPDX-License-Identifier: MIT
// The libretro core in a test frontend: its calls, its sound and pictures against the headless
// host's for the same clock and pad, the pad's mapping, the options, and a state's round trip.
//
// Usage: core_test CORE VOLTWING DATA WORKDIR
#include "retro_compare.h"
#include "retro_check.h"
#include "retro_frontend.h"

static const char *core_path, *voltwing, *data_dir, *work;
static char system_dir[4096];

#define CLOCK "1700000000"

// The RetroPad presses of the mapping run, and the same run as a controller script.
static const struct Press presses[] = {
    {200, 1u << RETRO_DEVICE_ID_JOYPAD_RIGHT | 1u << RETRO_DEVICE_ID_JOYPAD_DOWN, 0, 0},
    {212, 1u << RETRO_DEVICE_ID_JOYPAD_DOWN, 0, 0},
    {213, 0, 0, 0},
    {330, 1u << RETRO_DEVICE_ID_JOYPAD_B, 0, 0},
    {331, 0, 0, 0},
    {336, 1u << RETRO_DEVICE_ID_JOYPAD_Y | 1u << RETRO_DEVICE_ID_JOYPAD_A |
              1u << RETRO_DEVICE_ID_JOYPAD_X | 1u << RETRO_DEVICE_ID_JOYPAD_L |
              1u << RETRO_DEVICE_ID_JOYPAD_R, 0, 0},
    {337, 0, 0, 0},
    {342, 1u << RETRO_DEVICE_ID_JOYPAD_B | 1u << RETRO_DEVICE_ID_JOYPAD_UP, 0, 0},
    {343, 0, 0, 0},
    {360, 0, -32768, 32767},
    {370, 0, 0, 0},
    {380, 1u << RETRO_DEVICE_ID_JOYPAD_START | 1u << RETRO_DEVICE_ID_JOYPAD_LEFT, 0, 0},
    {381, 0, 0, 0},
    {400, 1u << RETRO_DEVICE_ID_JOYPAD_SELECT, 0, 0},
    {401, 0, 0, 0},
};
static const char script[] =
    "200 right down\n212 down\n213\n330 cross\n331\n336 square circle triangle l1 r1\n337\n"
    "342 cross up\n343\n360 lx=0 ly=255\n370\n380 start left\n381\n400 select\n401\n";
// The console's button bits each RetroPad press must become, read back from the state.
static const struct {
    unsigned frame;
    uint16_t buttons;
    uint8_t lx, ly;
} expected_record[] = {
    {200, 0x0020 | 0x0040, 128, 128}, {212, 0x0040, 128, 128}, {213, 0, 128, 128},
    {330, 0x4000, 128, 128},          {331, 0, 128, 128},
    {336, 0x8000 | 0x2000 | 0x1000 | 0x0400 | 0x0800, 128, 128},
    {337, 0, 128, 128},               {342, 0x4000 | 0x0010, 128, 128}, {343, 0, 128, 128},
    {360, 0, 0, 255},                 {370, 0, 128, 128},
    {380, 0x0008 | 0x0080, 128, 128}, {381, 0, 128, 128},
    {400, 0x0001, 128, 128},          {401, 0, 128, 128},
};
#define RUN_FRAMES 420u
#define N(a) (sizeof(a) / sizeof((a)[0]))

static uint32_t get32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// Powers a fresh frontend on with the game loaded.
static bool start(unsigned options_version, bool bitmasks)
{
    fe_start(system_dir, options_version, bitmasks);
    core.init();
    return core.load_game(NULL);
}

static void stop(void)
{
    core.unload_game();
    core.deinit();
}

// The headless host's sound and picture of frame `frames` for the script (or none).
static bool headless(const char *name, const char *script_text, unsigned frames, int16_t **sound,
                     size_t *sound_frames, uint32_t **picture, unsigned *w, unsigned *h)
{
    char dir[4200], wav[4300], input[4300], shot[4400], frames_arg[32];
    snprintf(dir, sizeof dir, "%s/%s", work, name);
    mkdir(dir, 0755);
    snprintf(wav, sizeof wav, "%s/run.wav", dir);
    snprintf(input, sizeof input, "%s/script.txt", dir);
    snprintf(frames_arg, sizeof frames_arg, "%u", frames);
    FILE *f = fopen(input, "w");
    if (!f)
        return false;
    fputs(script_text, f);
    fclose(f);
    char *argv[] = {(char *)voltwing, "--headless", "--clock", CLOCK, "--frames", frames_arg,
                    "--data", (char *)data_dir, "--wav", wav, "--shots", frames_arg,
                    "--shot-dir", dir, "--input", input, NULL};
    if (run_program(argv) != 0)
        return false;
    snprintf(shot, sizeof shot, "%s/%06u.png", dir, frames);
    *sound = read_wav_samples(wav, sound_frames);
    *picture = read_png_xrgb(shot, w, h);
    return *sound && *picture;
}

static bool same_picture(const uint32_t *a, const uint32_t *b, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if ((a[i] & 0xFFFFFFu) != (b[i] & 0xFFFFFFu))
            return false;
    return true;
}

// What the core says before and at loading: no content needed, options, pads, format, timing.
static void test_callbacks(void)
{
    CHECK(core.api_version() == RETRO_API_VERSION, "api version %u", core.api_version());
    struct retro_system_info info;
    core.get_system_info(&info);
    CHECK(strcmp(info.library_name, "Voltwing") == 0, "library name %s", info.library_name);
    CHECK(start(2, true), "load(NULL) refused: %s", fe.log);
    CHECK(fe.no_game, "SET_SUPPORT_NO_GAME not asked for");
    CHECK(fe.pixel_format == RETRO_PIXEL_FORMAT_XRGB8888, "pixel format %d", fe.pixel_format);
    CHECK(fe.controller_info && fe.controller_types == 3, "controller types %u", fe.controller_types);
    struct retro_system_av_info av;
    core.get_system_av_info(&av);
    CHECK(av.geometry.base_width == 640 && av.geometry.base_height == 448, "%ux%u",
          av.geometry.base_width, av.geometry.base_height);
    CHECK(av.timing.fps > 59.93 && av.timing.fps < 59.95, "fps %f", av.timing.fps);
    CHECK(av.timing.sample_rate == 44100.0, "rate %f", av.timing.sample_rate);
    CHECK(core.get_region() == RETRO_REGION_NTSC, "region %u", core.get_region());
    CHECK(strstr(fe.log, "the game's data: ") != NULL, "log: %s", fe.log);
    fe_run(0, 3, NULL, 0);
    CHECK(fe.pictures == 3 && fe.width == 640 && fe.height == 448 && fe.pitch == 640 * 4,
          "%u pictures of %ux%u pitch %zu", fe.pictures, fe.width, fe.height, fe.pitch);
    stop();
}

// The pad table through the core gives the headless host's sound and last picture for the
// same table as a script, and the state's record holds the console's buttons for each press.
static void test_same_run_as_headless(bool bitmasks)
{
    int16_t *sound = NULL;
    uint32_t *picture = NULL;
    size_t frames = 0;
    unsigned w = 0, h = 0;
    if (!headless(bitmasks ? "mapped-mask" : "mapped", script, RUN_FRAMES, &sound, &frames,
                  &picture, &w, &h)) {
        CHECK(false, "the headless run failed");
        return;
    }
    CHECK(start(2, bitmasks), "load refused: %s", fe.log);
    fe_run(0, RUN_FRAMES, presses, N(presses));
    CHECK(bitmasks ? fe.mask_queries > 0 && fe.button_queries == 0 : fe.mask_queries == 0,
          "mask queries %u, button queries %u", fe.mask_queries, fe.button_queries);
    CHECK(fe.sound_frames == frames, "the core gave %zu sound frames, the headless host %zu",
          fe.sound_frames, frames);
    CHECK(fe.sound_frames == frames && memcmp(fe.sound, sound, frames * 4) == 0,
          "the sound differs from the headless host's");
    CHECK(fe.width == w && fe.height == h && same_picture(fe.picture, picture, (size_t)w * h),
          "frame %u differs from the headless host's", RUN_FRAMES);

    static uint8_t state[1u << 26];
    const size_t size = core.serialize_size();
    CHECK(size <= sizeof state && core.serialize(state, size), "serialize refused");
    CHECK(get32(state + 32) == N(expected_record), "%u changes recorded", get32(state + 32));
    for (size_t i = 0; i < N(expected_record) && i < get32(state + 32); ++i) {
        const uint8_t *e = state + 48 + i * 8;
        const uint16_t buttons = (uint16_t)(e[4] | e[5] << 8);
        CHECK(get32(e) == expected_record[i].frame && buttons == expected_record[i].buttons &&
                  e[6] == expected_record[i].lx && e[7] == expected_record[i].ly,
              "change %zu: frame %u buttons %04x stick %u,%u", i, get32(e), buttons, e[6], e[7]);
    }
    stop();
    free(sound);
    free(picture);
}

// Saved at frame 250, loaded after more play: the next frames' sound and pictures are those
// that followed the save. The size stays the same, loaded or not.
static void test_state_round_trip(void)
{
    const size_t size_before = core.serialize_size();
    CHECK(start(2, true), "load refused: %s", fe.log);
    // Where the machine cannot be copied the core says so, and a state is its record alone;
    // elsewhere a state carries the machine too.
    const bool replays = getenv("VOLTWING_CORE_REPLAYS") != NULL;
    CHECK((strstr(fe.log, "states are replayed from their record") != NULL) == replays,
          "the core %s that states are replayed: %s", replays ? "did not say" : "said", fe.log);
    CHECK((size_before == (1u << 20)) == replays, "a state of %zu bytes", size_before);
    CHECK(core.serialize_size() == size_before, "the state's size changed with loading");
    uint8_t *state = (uint8_t *)malloc(size_before);
    fe_run(0, 250, presses, N(presses));
    CHECK(core.serialize(state, size_before), "serialize refused");
    fe_clear_output();
    fe_run(250, 150, presses, N(presses));
    const size_t n = fe.sound_frames;
    int16_t *first = (int16_t *)malloc(n * 4 + 4);
    memcpy(first, fe.sound, n * 4);
    uint32_t first_picture[640 * 448];
    if (fe.picture)
        memcpy(first_picture, fe.picture, sizeof first_picture);

    CHECK(core.unserialize(state, size_before), "unserialize refused: %s", fe.log);
    fe_clear_output();
    fe_run(250, 150, presses, N(presses));
    CHECK(fe.sound_frames == n && memcmp(fe.sound, first, n * 4) == 0,
          "after the load: %zu sound frames, %zu before, or other samples", fe.sound_frames, n);
    CHECK(same_picture(fe.picture, first_picture, 640 * 448), "after the load: another picture");
    CHECK(core.serialize_size() == size_before, "the state's size changed with play");
    free(first);
    free(state);
    stop();
}

// A state loaded runs on as the run it was saved from: the next frame's picture and sound are
// the same, whether saved during the loading screen, just after it or in flight (a load replays
// without drawing until its last frames).
static void test_state_next_frame(void)
{
    static const unsigned at[] = {1, 3, 5, 8, 13, 40, 120, 299};
    enum { K = sizeof at / sizeof at[0] };
    const size_t size = core.serialize_size();
    uint8_t *states = (uint8_t *)malloc(size * K);
    static uint32_t next_picture[K][640 * 448];
    size_t next_sound[K];
    CHECK(start(2, true), "load refused");
    size_t k = 0;
    for (unsigned f = 0; f < 300 && k < K; ++f) {
        fe_run(f, 1, presses, N(presses));
        if (f + 1 == at[k]) {
            CHECK(core.serialize(states + k * size, size), "serialize at %u refused", at[k]);
            fe_clear_output();
            fe_run(f + 1, 1, presses, N(presses));
            memcpy(next_picture[k], fe.picture, sizeof next_picture[k]);
            next_sound[k] = fe.sound_frames;
            ++f;
            ++k;
            CHECK(k == K || at[k] > f + 1, "the table must leave a frame between saves");
        }
    }
    for (k = 0; k < K; ++k) {
        CHECK(core.unserialize(states + k * size, size), "unserialize of %u refused", at[k]);
        fe_clear_output();
        fe_run(at[k], 1, presses, N(presses));
        CHECK(fe.pictures == 1 && same_picture(fe.picture, next_picture[k], 640 * 448),
              "the frame after loading the state of frame %u differs", at[k]);
        CHECK(fe.sound_frames == next_sound[k], "the frame after loading the state of frame %u: "
              "%zu sound frames, %zu before", at[k], fe.sound_frames, next_sound[k]);
    }
    free(states);
    stop();
}

// Pixels of exactly this XRGB colour in a rectangle of the picture handed out.
static int count_xrgb(const uint32_t *picture, int x0, int y0, int x1, int y1, uint32_t xrgb)
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += (picture[y * 640 + x] & 0xffffff) == xrgb;
    return n;
}

// v2 where the frontend has it, else v1, else the list of variables; the same five keys.
// Music off leaves the effects alone; colour assist and the projector view change the picture
// handed out and nothing else; the region changes at the reset only.
static void test_options(void)
{
    for (unsigned version = 0; version <= 2; ++version) {
        CHECK(start(version, true), "load refused");
        CHECK(fe.options_interface == (int)version, "options version %u: interface %d", version,
              fe.options_interface);
        CHECK(fe.option_count == 5 && strcmp(fe.declared_keys[0], "voltwing_region") == 0 &&
                  strcmp(fe.declared_keys[1], "voltwing_colour_assist") == 0 &&
                  strcmp(fe.declared_keys[2], "voltwing_music") == 0 &&
                  strcmp(fe.declared_keys[3], "voltwing_projector") == 0 &&
                  strcmp(fe.declared_keys[4], "voltwing_practice") == 0,
              "options declared: %u", fe.option_count);
        stop();
    }

    // Music: off, the sound before the first effect (about a second in) is silence; on, it is not.
    size_t loud[2] = {0, 0};
    uint32_t plain[640 * 448];
    for (int on = 0; on < 2; ++on) {
        CHECK(start(2, true), "load refused");
        if (!on)
            fe_set_option("voltwing_music", "off");
        fe_run(0, 320, NULL, 0);
        const size_t quiet_part = 40000 * 2 < fe.sound_frames * 2 ? 40000 * 2 : fe.sound_frames * 2;
        for (size_t i = 0; i < quiet_part; ++i)
            loud[on] += fe.sound[i] != 0;
        if (on && fe.picture)
            memcpy(plain, fe.picture, sizeof plain);
        if (!on)
            stop();
    }
    CHECK(loud[0] == 0 && loud[1] > 0, "loud samples: %zu with the music off, %zu on", loud[0],
          loud[1]);
    const size_t plain_frames = fe.sound_frames;
    int16_t *plain_sound = (int16_t *)malloc(plain_frames * 4 + 4);
    memcpy(plain_sound, fe.sound, plain_frames * 4);
    stop();

    // Colour assist and the projector view: the same run, another picture handed out, the same
    // game (its sound).
    static const char *const filters[2][3] = {{"voltwing_colour_assist", "deutan", "none"},
                                              {"voltwing_projector", "on", "off"}};
    for (int f = 0; f < 2; ++f) {
        CHECK(start(2, true), "load refused");
        fe_set_option(filters[f][0], filters[f][1]);
        fe_run(0, 320, NULL, 0);
        CHECK(!same_picture(fe.picture, plain, 640 * 448), "%s %s left the picture as it was",
              filters[f][0], filters[f][1]);
        CHECK(fe.sound_frames == plain_frames &&
                  memcmp(fe.sound, plain_sound, plain_frames * 4) == 0,
              "%s changed the sound", filters[f][0]);
        fe_set_option(filters[f][0], filters[f][2]);
        stop();
    }
    free(plain_sound);

    // Region: PAL from the next reset on, with the frontend told in the run after it.
    CHECK(start(2, true), "load refused");
    fe_set_option("voltwing_region", "pal");
    fe_run(0, 5, NULL, 0);
    CHECK(fe.height == 448 && core.get_region() == RETRO_REGION_NTSC, "PAL before the reset");
    core.reset();
    fe_run(0, 5, NULL, 0);
    CHECK(fe.height == 512 && core.get_region() == RETRO_REGION_PAL, "height %u after the reset",
          fe.height);
    CHECK(fe.av_info_sets == 1 && fe.av_set.timing.fps == 50.0 &&
              fe.av_set.geometry.base_height == 512,
          "av info set %u times, fps %f", fe.av_info_sets, fe.av_set.timing.fps);
    stop();

    // Practice: from the next reset on, straight to the explanation's white text where the
    // plain run flies.
    CHECK(start(2, true), "load refused");
    fe_set_option("voltwing_practice", "practice");
    fe_run(0, 320, NULL, 0);
    const int flying = fe.picture ? count_xrgb(fe.picture, 100, 15, 300, 40, 0xffffff) : -1;
    core.reset();
    fe_run(0, 320, NULL, 0);
    const int practising = fe.picture ? count_xrgb(fe.picture, 100, 15, 300, 40, 0xffffff) : -1;
    CHECK(flying == 0 && practising > 20, "white text pixels: %d before the reset, %d after",
          flying, practising);
    // A value the core does not know is said, and the next reset starts the game.
    fe_set_option("voltwing_practice", "fast");
    fe_run(0, 1, NULL, 0);
    core.reset();
    fe_run(0, 320, NULL, 0);
    CHECK(strstr(fe.log, "voltwing_practice is not off, practice or relaxed: the game starts") &&
              fe.picture && count_xrgb(fe.picture, 100, 15, 300, 40, 0xffffff) == 0,
          "a bad practice value: no line, or a practice after the reset");
    stop();
}

// "None" in port 0: the console's controller is unplugged, and the record says so.
static void test_no_pad(void)
{
    CHECK(start(2, true), "load refused");
    core.set_controller_port_device(0, RETRO_DEVICE_NONE);
    fe.buttons = 1u << RETRO_DEVICE_ID_JOYPAD_B;
    fe_run(0, 60, NULL, 0);
    static uint8_t state[1u << 26];
    CHECK(core.serialize(state, core.serialize_size()), "serialize refused");
    CHECK(get32(state + 32) == 1 && get32(state + 48) == 0x80000000u,
          "record: %u changes, first word %08x", get32(state + 32), get32(state + 48));
    core.set_controller_port_device(0, RETRO_DEVICE_JOYPAD);
    stop();
}

// A player's load opens on the start card, drawn on the frontend's picture: the console is off
// (no state), and the first button powers it on without pressing anything on it.
static void test_start_card(void)
{
    unsetenv("VOLTWING_CLOCK");
    CHECK(start(2, true), "load refused: %s", fe.log);
    fe_run(0, 5, NULL, 0);
    size_t lit = 0;
    for (size_t i = 0; fe.picture && i < 640 * 448; ++i)
        lit += (fe.picture[i] & 0xFFFFFFu) != 0;
    CHECK(fe.pictures == 5 && lit > 2000 && lit < 640 * 448 / 4, "no start card: %zu pixels lit", lit);
    static uint8_t state[1u << 21];
    CHECK(!core.serialize(state, sizeof state), "a state of the start card");
    static uint32_t card[640 * 448];
    memcpy(card, fe.picture, sizeof card);
    fe.buttons = 1u << RETRO_DEVICE_ID_JOYPAD_START;
    core.run();
    fe.buttons = 0;
    fe_run(6, 30, NULL, 0);
    CHECK(!same_picture(fe.picture, card, 640 * 448), "the card stayed after a button");
    stop();
    setenv("VOLTWING_CLOCK", CLOCK, 1);
}

int main(int argc, char **argv)
{
    if (argc != 5) {
        fprintf(stderr, "usage: core_test CORE VOLTWING DATA WORKDIR\n");
        return 2;
    }
    core_path = argv[1];
    voltwing = argv[2];
    data_dir = argv[3];
    work = argv[4];
    if (!fe_make_system_dir(work, data_dir, system_dir, sizeof system_dir))
        return 1;
    setenv("VOLTWING_CLOCK", CLOCK, 1);
    if (!fe_open(core_path))
        return 1;
    test_callbacks();
    test_same_run_as_headless(true);
    test_same_run_as_headless(false);
    test_state_round_trip();
    test_state_next_frame();
    test_options();
    test_no_pad();
    test_start_card();
    printf("core_test: %s\n", failures ? "FAILED" : "passed");
    return failures ? 1 : 0;
}
