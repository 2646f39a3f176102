// SPDX-License-Identifier: MIT
// A small libretro frontend for the core's tests: loads the core, answers its calls, keeps
// what it hands out (pictures, sound, log lines) and plays a pad from a table.
#pragma once

#include <dlfcn.h>
#include <errno.h>
#include <libretro.h>
#include <stdarg.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

// Binds a libretro core's entry points into a table of function pointers and plays the frontend's
// side of the interface for it. Two file-wide objects carry the state: `core` holds the entry
// points, `fe` the offers, the pad and what came back. fe_open has to succeed before anything
// else, and fe_start then hands over the callbacks ahead of core.init. From there fe_run sets the
// pad and calls core.run, whose callbacks read options and buttons from `fe` and add sound,
// pictures and log text to it. A test reads its results straight from `fe`, with fe_clear_output
// between two measurements.
struct Core {
    void *dl;
    unsigned (*api_version)(void);
    void (*set_environment)(retro_environment_t);
    void (*set_video_refresh)(retro_video_refresh_t);
    void (*set_audio_sample)(retro_audio_sample_t);
    void (*set_audio_sample_batch)(retro_audio_sample_batch_t);
    void (*set_input_poll)(retro_input_poll_t);
    void (*set_input_state)(retro_input_state_t);
    void (*init)(void);
    void (*deinit)(void);
    void (*get_system_info)(struct retro_system_info *);
    void (*get_system_av_info)(struct retro_system_av_info *);
    void (*set_controller_port_device)(unsigned, unsigned);
    void (*reset)(void);
    void (*run)(void);
    size_t (*serialize_size)(void);
    bool (*serialize)(void *, size_t);
    bool (*unserialize)(const void *, size_t);
    bool (*load_game)(const struct retro_game_info *);
    void (*unload_game)(void);
    unsigned (*get_region)(void);
};

#define FE_MAX_OPTIONS 8
#define FE_LOG_BYTES 8192

// Everything the frontend says to the core and keeps of what the core said.
struct Frontend {
    // What the frontend offers.
    unsigned options_version;       // answer to GET_CORE_OPTIONS_VERSION (0, 1 or 2)
    bool offer_bitmasks;
    const char *system_dir;
    // Filled from the front: the first null key ends a lookup. Keys and values are borrowed
    // pointers, so their strings must outlive their use here.
    const char *option_keys[FE_MAX_OPTIONS];
    const char *option_values[FE_MAX_OPTIONS];
    bool options_updated;
    // What the core said.
    bool no_game;
    int pixel_format;                // -1 until set
    int options_interface;           // 2, 1, 0 (variables) or -1
    unsigned option_count;
    // Pointers into the core's own option tables, not copies, so they hold only as long as those
    // tables do.
    const char *declared_keys[FE_MAX_OPTIONS];
    bool controller_info;
    unsigned controller_types;
    bool shutdown;
    unsigned av_info_sets;
    struct retro_system_av_info av_set;
    // Text adds up from call to call until fe_start clears it, so a search finds messages of
    // earlier calls too.
    char log[FE_LOG_BYTES];
    size_t log_len;
    // What the core handed out.
    int16_t *sound;                  // interleaved stereo
    // Both count stereo frames of two 16-bit samples, 4 bytes a frame.
    size_t sound_frames, sound_cap;
    uint32_t *picture;               // the last picture, XRGB8888, w * h
    unsigned width, height;
    size_t pitch;
    unsigned pictures, dupes;
    // The pad the core reads.
    uint16_t buttons;                // bit n: RETRO_DEVICE_ID_JOYPAD_n
    int16_t lx, ly;
    // How often the core asked for the whole pad as one mask, and how often for a single button.
    unsigned mask_queries, button_queries;
};

static struct Core core;
static struct Frontend fe;

static inline void fe_log(enum retro_log_level level, const char *fmt, ...)
{
    (void)level;
    va_list ap;
    va_start(ap, fmt);
    // The last byte is kept for the terminating null; once the text reaches it, further messages
    // are dropped.
    if (fe.log_len < FE_LOG_BYTES - 1) {
        int n = vsnprintf(fe.log + fe.log_len, FE_LOG_BYTES - fe.log_len, fmt, ap);
        // vsnprintf returns the length the whole message needed, even when it was cut. With 8000
        // bytes held and a message of 300, the room is 192, so 191 is added and log_len stops at
        // 8191, on the null.
        if (n > 0)
            fe.log_len += (size_t)n < FE_LOG_BYTES - fe.log_len ? (size_t)n : FE_LOG_BYTES - 1 - fe.log_len;
    }
    va_end(ap);
}

static inline const char *fe_option(const char *key)
{
    for (int i = 0; i < FE_MAX_OPTIONS && fe.option_keys[i]; ++i)
        if (strcmp(fe.option_keys[i], key) == 0)
            return fe.option_values[i];
    return NULL;
}

// Sets an option's value as a player would in the menu; the core hears of it at its next run.
static inline void fe_set_option(const char *key, const char *value)
{
    int i = 0;
    // Stops at the key itself, at the first free slot, or at the last slot, which is then
    // overwritten when other keys fill all eight.
    while (i < FE_MAX_OPTIONS - 1 && fe.option_keys[i] && strcmp(fe.option_keys[i], key) != 0)
        ++i;
    fe.option_keys[i] = key;
    fe.option_values[i] = value;
    fe.options_updated = true;
}

static inline void fe_declared(const char *key)
{
    // Keys past the eighth are not kept, and option_count stays at 8.
    if (fe.option_count < FE_MAX_OPTIONS)
        fe.declared_keys[fe.option_count++] = key;
}

// What `data` points to depends on `cmd`. The result tells the core whether the request was met,
// and unlisted commands get false.
static inline bool fe_environment(unsigned cmd, void *data)
{
    switch (cmd) {
    case RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME: fe.no_game = *(const bool *)data; return true;
    case RETRO_ENVIRONMENT_GET_LOG_INTERFACE: ((struct retro_log_callback *)data)->log = fe_log; return true;
    case RETRO_ENVIRONMENT_SET_PIXEL_FORMAT: fe.pixel_format = (int)*(const enum retro_pixel_format *)data; return true;
    case RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY: *(const char **)data = fe.system_dir; return fe.system_dir != NULL;
    case RETRO_ENVIRONMENT_GET_INPUT_BITMASKS: return fe.offer_bitmasks;
    case RETRO_ENVIRONMENT_GET_CORE_OPTIONS_VERSION: *(unsigned *)data = fe.options_version; return true;
    case RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2: {
        // Refused before anything is recorded, so a core that falls back to an older interface
        // leaves that one's number in options_interface.
        if (fe.options_version < 2)
            return false;
        fe.options_interface = 2;
        const struct retro_core_options_v2 *o = (const struct retro_core_options_v2 *)data;
        // The list has no count; an entry with a null key ends it.
        for (const struct retro_core_option_v2_definition *d = o->definitions; d->key; ++d)
            fe_declared(d->key);
        return true;
    }
    case RETRO_ENVIRONMENT_SET_CORE_OPTIONS: {
        if (fe.options_version < 1)
            return false;
        fe.options_interface = 1;
        for (const struct retro_core_option_definition *d = (const struct retro_core_option_definition *)data; d->key; ++d)
            fe_declared(d->key);
        return true;
    }
    case RETRO_ENVIRONMENT_SET_VARIABLES: {
        // Accepted whatever options_version says, as this is the oldest of the three interfaces.
        fe.options_interface = 0;
        for (const struct retro_variable *v = (const struct retro_variable *)data; v->key; ++v)
            fe_declared(v->key);
        return true;
    }
    case RETRO_ENVIRONMENT_GET_VARIABLE: {
        struct retro_variable *v = (struct retro_variable *)data;
        v->value = fe_option(v->key);
        return v->value != NULL;
    }
    case RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE:
        *(bool *)data = fe.options_updated;
        // Asking clears the flag, so one change is reported once, however many options were set
        // before the question.
        fe.options_updated = false;
        return true;
    case RETRO_ENVIRONMENT_SET_CONTROLLER_INFO:
        fe.controller_info = true;
        // Looks at the first entry alone, which describes port 0.
        fe.controller_types = ((const struct retro_controller_info *)data)->num_types;
        return true;
    case RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS: return true;
    case RETRO_ENVIRONMENT_SET_SYSTEM_AV_INFO:
        fe.av_info_sets++;
        fe.av_set = *(const struct retro_system_av_info *)data;
        return true;
    case RETRO_ENVIRONMENT_SHUTDOWN: fe.shutdown = true; return true;
    default: return false;
    }
}

static inline void fe_video(const void *data, unsigned width, unsigned height, size_t pitch)
{
    // Null data is libretro's way to say the last picture is to be shown again, so the stored
    // picture and its size stay as they are.
    if (!data) {
        fe.dupes++;
        return;
    }
    fe.pictures++;
    fe.width = width;
    fe.height = height;
    fe.pitch = pitch;
    fe.picture = (uint32_t *)realloc(fe.picture, (size_t)width * height * 4);
    // Copied row by row because the core's rows may be padded. With width 640 and pitch 2816, row
    // 1 is read from byte 2816 but stored at pixel 640, so the kept picture has no gaps. Pixels
    // are taken as 4 bytes whatever pixel_format holds.
    for (unsigned y = 0; y < height; ++y)
        memcpy(fe.picture + (size_t)y * width, (const uint8_t *)data + y * pitch, (size_t)width * 4);
}

static inline size_t fe_audio_batch(const int16_t *data, size_t frames)
{
    // Grows to twice what is needed, so most calls don't reallocate. From empty, 800 frames make
    // room for 1600; the next 800 just fit, and a third 800 raises it to 4800.
    if (fe.sound_frames + frames > fe.sound_cap) {
        fe.sound_cap = (fe.sound_frames + frames) * 2;
        fe.sound = (int16_t *)realloc(fe.sound, fe.sound_cap * 4);
    }
    // `sound` points to single samples, hence two steps for each frame.
    memcpy(fe.sound + fe.sound_frames * 2, data, frames * 4);
    fe.sound_frames += frames;
    return frames;
}

static inline void fe_audio_sample(int16_t l, int16_t r)
{
    // Sent through the batch path as one frame, so both sound callbacks fill the same buffer in
    // the order of the calls.
    int16_t two[2] = {l, r};
    fe_audio_batch(two, 1);
}

// Nothing to gather: fe_run has already put the pad in `fe` when the core polls.
static inline void fe_input_poll(void) {}

static inline int16_t fe_input_state(unsigned port, unsigned device, unsigned index, unsigned id)
{
    if (port != 0)
        return 0;
    if (device == RETRO_DEVICE_JOYPAD) {
        if (id == RETRO_DEVICE_ID_JOYPAD_MASK) {
            fe.mask_queries++;
            // The sixteen buttons fill the whole word, so bit 15 makes the result negative; the
            // bits themselves are unchanged.
            return fe.offer_bitmasks ? (int16_t)fe.buttons : 0;
        }
        fe.button_queries++;
        // The range check keeps the shift inside the sixteen buttons; other ids read as released.
        return id < 16 ? (fe.buttons >> id) & 1 : 0;
    }
    if (device == RETRO_DEVICE_ANALOG && index == RETRO_DEVICE_INDEX_ANALOG_LEFT)
        return id == RETRO_DEVICE_ID_ANALOG_X ? fe.lx : fe.ly;
    return 0;
}

// Opens the core and finds its entry points; false (with a line) when one is missing.
static inline bool fe_open(const char *path)
{
    memset(&core, 0, sizeof core);
    // RTLD_NOW resolves the core's functions here, so a missing one fails the open and not a later
    // call. RTLD_LOCAL keeps its symbols out of other libraries' lookups.
    core.dl = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!core.dl) {
        fprintf(stderr, "cannot open %s: %s\n", path, dlerror());
        return false;
    }
// Stores through a void pointer because ISO C defines no conversion from dlsym's object pointer to
// a function pointer. The return inside leaves fe_open itself at the first missing name.
#define FIND(field, name)                                                                   \
    *(void **)(&core.field) = dlsym(core.dl, name);                                          \
    if (!core.field) {                                                                       \
        fprintf(stderr, "%s has no %s\n", path, name);                                     \
        return false;                                                                        \
    }
    FIND(api_version, "retro_api_version");
    FIND(set_environment, "retro_set_environment");
    FIND(set_video_refresh, "retro_set_video_refresh");
    FIND(set_audio_sample, "retro_set_audio_sample");
    FIND(set_audio_sample_batch, "retro_set_audio_sample_batch");
    FIND(set_input_poll, "retro_set_input_poll");
    FIND(set_input_state, "retro_set_input_state");
    FIND(init, "retro_init");
    FIND(deinit, "retro_deinit");
    FIND(get_system_info, "retro_get_system_info");
    FIND(get_system_av_info, "retro_get_system_av_info");
    FIND(set_controller_port_device, "retro_set_controller_port_device");
    FIND(reset, "retro_reset");
    FIND(run, "retro_run");
    FIND(serialize_size, "retro_serialize_size");
    FIND(serialize, "retro_serialize");
    FIND(unserialize, "retro_unserialize");
    FIND(load_game, "retro_load_game");
    FIND(unload_game, "retro_unload_game");
    FIND(get_region, "retro_get_region");
#undef FIND
    return true;
}

// A fresh frontend (options version 2, bitmasks offered) hands the core its callbacks, in the
// order frontends call them.
static inline void fe_start(const char *system_dir, unsigned options_version, bool bitmasks)
{
    // Freed before the memset, which would lose the pointers. On the first call both are null and
    // free does nothing.
    free(fe.sound);
    free(fe.picture);
    memset(&fe, 0, sizeof fe);
    // Zero is a real answer for both this and options_interface, so -1 marks that the core has
    // said nothing yet.
    fe.pixel_format = -1;
    fe.options_interface = -1;
    fe.system_dir = system_dir;
    fe.options_version = options_version;
    fe.offer_bitmasks = bitmasks;
    core.set_environment(fe_environment);
    core.set_video_refresh(fe_video);
    core.set_audio_sample(fe_audio_sample);
    core.set_audio_sample_batch(fe_audio_batch);
    core.set_input_poll(fe_input_poll);
    core.set_input_state(fe_input_state);
}

static inline void fe_clear_output(void)
{
    // Only the counts go back to zero. The buffers and the last picture stay, so `pictures` tells
    // whether `picture` is from after the clearing.
    fe.sound_frames = 0;
    fe.pictures = fe.dupes = 0;
}

// One entry of a pad table: from run `frame` on, these RetroPad buttons and stick.
struct Press {
    unsigned frame;
    uint16_t buttons;
    int16_t lx, ly;
};

// Runs the core `frames` times from run number `first`, holding the table's pad.
static inline void fe_run(unsigned first, unsigned frames, const struct Press *table, size_t n)
{
    for (unsigned f = first; f < first + frames; ++f) {
        // Entries apply on an exact match and then hold until another one. Those before `first`
        // are not replayed: starting at 120, an entry for 62 counts only if `fe` still holds its
        // pad. If two share a frame, the later in the table wins.
        for (size_t i = 0; i < n; ++i)
            if (table[i].frame == f) {
                fe.buttons = table[i].buttons;
                fe.lx = table[i].lx;
                fe.ly = table[i].ly;
            }
        core.run();
    }
}

// The test's work folder, and in it a frontend's system directory holding the game's data as
// voltwing/ (a link to `data`); false, with a line, when they cannot be made.
static inline bool fe_make_system_dir(const char *work, const char *data, char *out, size_t size)
{
    snprintf(out, size, "%s/system", work);
    // The results are not looked at, since the folders may exist from an earlier run; a folder
    // that is really absent makes symlink fail below.
    mkdir(work, 0755);
    mkdir(out, 0755);
    char link[4200];
    snprintf(link, sizeof link, "%s/voltwing", out);
    // Removes the link of an earlier run, without which symlink would fail because the name
    // exists.
    unlink(link);
    // The link stores `data` as written, so a relative path is resolved from the system folder and
    // not from the working directory.
    if (symlink(data, link) != 0) {
        fprintf(stderr, "cannot link %s: %s\n", link, strerror(errno));
        return false;
    }
    return true;
}
