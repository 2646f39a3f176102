// SPDX-License-Identifier: MIT
// The libretro core: the frontend's calls in, the console's pictures, sound and states out.
#include <libretro.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/control/audsrv.h"
#include "console/control/files.h"
#include "console/control/lesson.h"
#include "console/control/memory.h"
#include "console/control/pad.h"
#include "host/colour/colour_assist.h"
#include "host/core/files/files.h"
#include "host/core/script_lines.h"
#include "host/core/host.h"
#include "host/libretro/retro_card.h"
#include "host/libretro/retro_console.h"
#include "host/libretro/retro_options.h"
#include "host/libretro/retro_pad.h"
#include "host/libretro/retro_picture.h"
#include "host/libretro/retro_state.h"

namespace {

using namespace host::retro;

// The longest a state's replay may hold the frontend's thread: a longer one is refused.
constexpr double REPLAY_SECONDS = 10;

// Debian lays the game's data out here; the core package shares it with the game's.
constexpr const char *INSTALLED_DATA = "/usr/share/games/voltwing";

struct Core {
    retro_environment_t environ_cb = nullptr;
    retro_video_refresh_t video_cb = nullptr;
    retro_audio_sample_t audio_cb = nullptr;
    retro_audio_sample_batch_t audio_batch_cb = nullptr;
    retro_input_poll_t input_poll_cb = nullptr;
    retro_input_state_t input_state_cb = nullptr;
    retro_log_printf_t log_cb = nullptr;

    bool initialised = false;
    bool loaded = false;
    bool bitmasks = false;          // the frontend answers the whole pad in one query
    bool pad_plugged = true;        // port 0's device is a pad, not "none"
    bool av_changed = false;        // the region changed: tell the frontend in retro_run
    bool shutdown_sent = false;
    bool card = false;              // the start card is up: the console waits for a press
    bool swallow = false;           // the press that ended the card reaches the console once let go
    bool full_said = false;         // said once that the record outgrew a state
    CoreOptions options;
    host::ColourAssistChoice colour;
    RetroConsole console;
    std::vector<uint8_t> kept;      // the machine before a state is replayed, to put back
    std::vector<uint32_t> picture;  // the picture handed to the frontend (XRGB8888)
};

Core &core()
{
    // Never destroyed: a frontend may end its process without unloading, and the console's
    // parked contexts must not be torn down under it.
    static Core *c = new Core;
    return *c;
}

void say(retro_log_level level, const char *format, ...) __attribute__((format(printf, 2, 3)));
void say(retro_log_level level, const char *format, ...)
{
    char line[1024];
    va_list ap;
    va_start(ap, format);
    vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    if (core().log_cb)
        core().log_cb(level, "voltwing: %s\n", line);
    else
        fprintf(stderr, "voltwing: %s\n", line);
}

// The clock the console powers on with: VOLTWING_CLOCK (for tests and replays, as --clock)
// or the real one. False when VOLTWING_CLOCK is set but not a number of seconds.
bool power_on_clock(int64_t &out)
{
    const char *text = getenv("VOLTWING_CLOCK");
    if (!text) {
        out = host::real_clock();
        return true;
    }
    uint64_t v = 0;
    if (!host::parse_uint(text, uint64_t(1) << 40, v)) {
        say(RETRO_LOG_ERROR, "VOLTWING_CLOCK=\"%s\" is not a number of seconds since 1970", text);
        return false;
    }
    out = int64_t(v);
    return true;
}

void apply_options()
{
    Core &c = core();
    if (!c.environ_cb)
        return;
    c.options = read_options(c.environ_cb);
    if (c.options.practice_unknown)
        say(RETRO_LOG_WARN, "voltwing_practice is not off, practice or relaxed: the game starts");
    c.colour.set(c.options.colour_assist);
    c.colour.set_projector(c.options.projector);
    con::audsrv_set_music(c.options.music);
}

// A frontend's player first sees the start card, so an idle player is not handed a game over
// before touching the pad; a run on a set clock (VOLTWING_CLOCK: tests, replays) starts at once.
bool wants_start_card() { return getenv("VOLTWING_CLOCK") == nullptr; }

bool power_on(con::Region region)
{
    Core &c = core();
    int64_t clock = 0;
    if (!power_on_clock(clock))
        return false;
    // The practice option takes effect here, at the power-on, as the region does.
    con::lesson_set_mode(c.options.practice);
    std::string error;
    if (!c.console.power_on(State{clock, region, 0, {}}, error)) {
        say(RETRO_LOG_ERROR, "%s", error.c_str());
        return false;
    }
    c.shutdown_sent = false;
    c.full_said = false;
    return true;
}

// The game's data: the frontend's system directory's voltwing/, else the installed data.
// Each is checked as the other hosts check theirs (assets/ and audsrv.irx); the one found is
// where the game's names start. False, with a line saying where it looked, when none is.
bool find_data_dir()
{
    Core &c = core();
    std::vector<std::string> tried;
    const char *system = nullptr;
    if (c.environ_cb && c.environ_cb(RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY, &system) && system &&
        *system)
        tried.push_back(host::join_path(system, "voltwing"));
    tried.push_back(INSTALLED_DATA);
    for (const std::string &dir : tried)
        if (host::holds_data(dir) && con::set_start_dir(dir.c_str())) {
            say(RETRO_LOG_INFO, "the game's data: %s", dir.c_str());
            return true;
        }
    std::string list;
    for (const std::string &dir : tried)
        list += (list.empty() ? "" : ", ") + dir;
    say(RETRO_LOG_ERROR, "cannot find the game's data (assets/ and audsrv.irx); looked in %s",
        list.c_str());
    return false;
}

void set_av_info(retro_system_av_info &info, con::Region region)
{
    const bool pal = region == con::Region::pal;
    info = retro_system_av_info{};
    info.geometry.base_width = 640;
    info.geometry.base_height = pal ? 512 : 448;
    info.geometry.max_width = 640;
    info.geometry.max_height = 512;
    info.geometry.aspect_ratio = 4.0f / 3.0f;
    info.timing.fps = pal ? 50.0 : 60000.0 / 1001.0;
    info.timing.sample_rate = 44100.0;
}

RetroPadState read_pad()
{
    Core &c = core();
    RetroPadState s;
    s.plugged = c.pad_plugged;
    if (!s.plugged || !c.input_state_cb)
        return s;
    if (c.bitmasks) {
        s.buttons = uint16_t(c.input_state_cb(0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_MASK));
    } else {
        for (unsigned id = 0; id <= RETRO_DEVICE_ID_JOYPAD_R3; ++id)
            if (c.input_state_cb(0, RETRO_DEVICE_JOYPAD, 0, id))
                s.buttons |= uint16_t(1u << id);
    }
    s.lx = c.input_state_cb(0, RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_LEFT, RETRO_DEVICE_ID_ANALOG_X);
    s.ly = c.input_state_cb(0, RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_LEFT, RETRO_DEVICE_ID_ANALOG_Y);
    return s;
}

void hand_out_sound()
{
    Core &c = core();
    std::vector<int16_t> &s = c.console.sound();
    const size_t frames = s.size() / 2;
    if (c.audio_batch_cb) {
        size_t done = 0;
        while (done < frames) {
            size_t n = c.audio_batch_cb(s.data() + done * 2, frames - done);
            if (n == 0)
                break;   // the frontend takes no more this frame: the rest is dropped
            done += n;
        }
    } else if (c.audio_cb) {
        for (size_t i = 0; i < frames; ++i)
            c.audio_cb(s[i * 2], s[i * 2 + 1]);
    }
    s.clear();
}

void hand_out_picture()
{
    Core &c = core();
    if (!c.video_cb)
        return;
    const int w = c.console.width(), h = c.console.height();
    const size_t n = size_t(w) * size_t(h);
    c.picture.resize(n);
    const uint32_t *rgba = c.console.picture();
    if (!rgba) {
        // Before the game has brought the display up, the television shows black.
        std::fill(c.picture.begin(), c.picture.end(), 0u);
    } else {
        // The filter works on the console's words (R, G, B, A in memory); the frontend takes
        // 0x00RRGGBB. Only this copy is filtered, never the console's picture.
        const uint32_t *from = rgba;
        if (const host::ColourFilter *f = c.colour.filter()) {
            f->apply(rgba, c.picture.data(), n);
            from = c.picture.data();
        }
        to_xrgb8888(from, c.picture.data(), n);
    }
    c.video_cb(c.picture.data(), unsigned(w), unsigned(h), size_t(w) * 4);
}

// One retro_run on the start card: true when a button ended it and the console is on.
bool leave_start_card(const RetroPadState &pad)
{
    Core &c = core();
    if (pad.buttons) {
        c.card = false;
        c.swallow = true;
        if (power_on(c.options.region))
            return true;
        c.console.power_off();
    }
    if (c.video_cb) {
        c.picture.resize(size_t(640) * 448);
        draw_start_card(c.picture.data(), 640, 448);
        c.video_cb(c.picture.data(), 640, 448, 640 * 4);
    }
    return false;
}

}  // namespace

extern "C" {

RETRO_API unsigned retro_api_version(void) { return RETRO_API_VERSION; }

RETRO_API void retro_set_environment(retro_environment_t cb)
{
    Core &c = core();
    c.environ_cb = cb;
    if (!cb)
        return;
    bool no_game = true;
    cb(RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME, &no_game);
    retro_log_callback log{};
    c.log_cb = cb(RETRO_ENVIRONMENT_GET_LOG_INTERFACE, &log) ? log.log : nullptr;
    declare_options(cb);
    static const retro_controller_description pads[] = {
        {"RetroPad", RETRO_DEVICE_JOYPAD}, {"RetroPad with analog", RETRO_DEVICE_ANALOG},
        {"None", RETRO_DEVICE_NONE}};
    static const retro_controller_info ports[] = {{pads, 3}, {nullptr, 0}};
    cb(RETRO_ENVIRONMENT_SET_CONTROLLER_INFO, (void *)ports);
}

RETRO_API void retro_set_video_refresh(retro_video_refresh_t cb) { core().video_cb = cb; }
RETRO_API void retro_set_audio_sample(retro_audio_sample_t cb) { core().audio_cb = cb; }
RETRO_API void retro_set_audio_sample_batch(retro_audio_sample_batch_t cb) { core().audio_batch_cb = cb; }
RETRO_API void retro_set_input_poll(retro_input_poll_t cb) { core().input_poll_cb = cb; }
RETRO_API void retro_set_input_state(retro_input_state_t cb) { core().input_state_cb = cb; }

RETRO_API void retro_init(void)
{
    Core &c = core();
    // Every power-on from here on starts from a fresh machine, and a state of this process
    // is put back whole; without the machine's memory each service resets itself.
    con::memory::enable();
    if (const char *why = RetroConsole::machine_missing())
        say(RETRO_LOG_INFO, "states are replayed from their record, since %s", why);
    c.initialised = true;
    c.bitmasks = c.environ_cb && c.environ_cb(RETRO_ENVIRONMENT_GET_INPUT_BITMASKS, nullptr);
}

RETRO_API void retro_unload_game(void);

RETRO_API void retro_deinit(void)
{
    Core &c = core();
    if (c.loaded)
        retro_unload_game();
    c.initialised = false;
}

RETRO_API void retro_get_system_info(retro_system_info *info)
{
    if (!info)
        return;
    *info = retro_system_info{};
    info->library_name = "Voltwing";
    info->library_version = VOLTWING_VERSION;
    info->valid_extensions = "";
    info->need_fullpath = false;
    info->block_extract = false;
}

RETRO_API void retro_get_system_av_info(retro_system_av_info *info)
{
    if (!info)
        return;
    Core &c = core();
    set_av_info(*info, c.console.on() ? c.console.region() : c.options.region);
}

RETRO_API void retro_set_controller_port_device(unsigned port, unsigned device)
{
    // Port 0 is the console's; with "none" the game sees an unplugged controller and waits.
    if (port == 0)
        core().pad_plugged = (device & RETRO_DEVICE_MASK) != RETRO_DEVICE_NONE;
}

RETRO_API bool retro_load_game(const retro_game_info *)
{
    Core &c = core();
    if (!c.initialised) {
        say(RETRO_LOG_ERROR, "load refused: the core is not initialised");
        return false;
    }
    if (c.loaded) {
        say(RETRO_LOG_ERROR, "load refused: the game is already loaded");
        return false;
    }
    retro_pixel_format format = RETRO_PIXEL_FORMAT_XRGB8888;
    if (!c.environ_cb || !c.environ_cb(RETRO_ENVIRONMENT_SET_PIXEL_FORMAT, &format)) {
        say(RETRO_LOG_ERROR, "load refused: the frontend does not take XRGB8888 pictures");
        return false;
    }
    static const retro_input_descriptor inputs[] = {
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_B, "Cross (fire, set a band)"},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_Y, "Square"},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_A, "Circle"},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_X, "Triangle"},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_START, "Start"},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_SELECT, "Select (mute)"},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_UP, "Up"},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_DOWN, "Down"},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_LEFT, "Left"},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_RIGHT, "Right"},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_L, "L1"},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_R, "R1"},
        {0, RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_LEFT, RETRO_DEVICE_ID_ANALOG_X, "Left stick X"},
        {0, RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_LEFT, RETRO_DEVICE_ID_ANALOG_Y, "Left stick Y"},
        {0, 0, 0, 0, nullptr}};
    c.environ_cb(RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS, (void *)inputs);
    if (!find_data_dir())
        return false;
    apply_options();
    c.card = wants_start_card();
    c.swallow = false;
    if (!c.card && !power_on(c.options.region)) {
        con::set_start_dir(nullptr);
        return false;
    }
    c.loaded = true;
    return true;
}

RETRO_API bool retro_load_game_special(unsigned, const retro_game_info *, size_t) { return false; }

RETRO_API void retro_unload_game(void)
{
    Core &c = core();
    if (!c.loaded)
        return;
    c.console.power_off();
    con::set_start_dir(nullptr);
    c.loaded = false;
}

RETRO_API unsigned retro_get_region(void)
{
    Core &c = core();
    const con::Region r = c.console.on() ? c.console.region() : c.options.region;
    return r == con::Region::pal ? RETRO_REGION_PAL : RETRO_REGION_NTSC;
}

RETRO_API void retro_reset(void)
{
    Core &c = core();
    if (!c.loaded || c.card)
        return;
    const con::Region before = c.console.region();
    apply_options();
    // The region option takes effect here, at the power-on.
    if (power_on(c.options.region) && c.options.region != before)
        c.av_changed = true;
}

RETRO_API void retro_run(void)
{
    Core &c = core();
    if (!c.loaded)
        return;
    bool updated = false;
    if (c.environ_cb && c.environ_cb(RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE, &updated) && updated)
        apply_options();
    if (c.av_changed) {
        retro_system_av_info info;
        set_av_info(info, c.console.region());
        c.environ_cb(RETRO_ENVIRONMENT_SET_SYSTEM_AV_INFO, &info);
        c.av_changed = false;
    }
    if (c.input_poll_cb)
        c.input_poll_cb();
    const RetroPadState pad = read_pad();
    if (c.card && !leave_start_card(pad))
        return;
    // The button that ended the card presses nothing until it is let go.
    if (c.swallow && pad.buttons == 0)
        c.swallow = false;
    if (!c.console.run_frame(c.swallow ? RetroConsole::Pad{} : console_pad(pad))) {
        if (c.console.ended() && !c.shutdown_sent) {
            // The player quit from the game-over screen: the program has ended.
            c.shutdown_sent = true;
            hand_out_sound();
            say(RETRO_LOG_INFO, "the game has ended");
            c.environ_cb(RETRO_ENVIRONMENT_SHUTDOWN, nullptr);
        }
        if (c.video_cb)
            c.video_cb(nullptr, unsigned(c.console.width()), unsigned(c.console.height()), 0);
        return;
    }
    hand_out_sound();
    hand_out_picture();
}

// A state is the portable record (STATE_BYTES: replayed in any process of this build) and,
// where the machine can be copied, the machine itself for this process: loading puts it back
// whole at any age, and another process, which cannot use it, replays the record.
RETRO_API size_t retro_serialize_size(void) { return STATE_BYTES + RetroConsole::machine_bytes(); }

namespace {

// Whether the frontend says this state is for another instance or another process (run-ahead's
// second instance, netplay), where the machine's own pages are of no use.
bool state_leaves_process()
{
    Core &c = core();
    int context = RETRO_SAVESTATE_CONTEXT_NORMAL;
    if (!c.environ_cb || !c.environ_cb(RETRO_ENVIRONMENT_GET_SAVESTATE_CONTEXT, &context))
        return false;
    return context == RETRO_SAVESTATE_CONTEXT_RUNAHEAD_SAME_BINARY ||
           context == RETRO_SAVESTATE_CONTEXT_ROLLBACK_NETPLAY;
}

// A state refused: the log, and the player's screen where the frontend shows messages.
void refuse_state(const std::string &why)
{
    say(RETRO_LOG_ERROR, "state refused: %s", why.c_str());
    Core &c = core();
    if (!c.environ_cb)
        return;
    const std::string text = "Voltwing: state refused: " + why;
    retro_message message{text.c_str(), 240};
    c.environ_cb(RETRO_ENVIRONMENT_SET_MESSAGE, &message);
}

}  // namespace

RETRO_API bool retro_serialize(void *data, size_t size)
{
    Core &c = core();
    if (!c.loaded || !c.console.on() || !data)
        return false;
    const State &s = c.console.state();
    auto *out = static_cast<uint8_t *>(data);
    if (!write_state(s, out, size))
        return false;
    if (s.cut && !c.full_said) {
        c.full_said = true;
        say(RETRO_LOG_WARN,
            "the controller has changed more than %zu times since power-on, more than a state's "
            "record holds: until the next reset, states load only in this run of the frontend",
            STATE_MAX_CHANGES);
    }
    const size_t machine = RetroConsole::machine_bytes();
    if (machine && size >= STATE_BYTES + machine) {
        uint8_t *pages = out + STATE_BYTES;
        if (state_leaves_process() || !c.console.save_machine(pages, size - STATE_BYTES))
            memset(pages, 0, 64);   // no machine: the record alone is replayed
    }
    return true;
}

RETRO_API bool retro_unserialize(const void *data, size_t size)
{
    Core &c = core();
    if (!c.loaded) {
        refuse_state("no game is loaded");
        return false;
    }
    State s;
    std::string error;
    const auto *in = static_cast<const uint8_t *>(data);
    if (!read_state(in, size, s, error)) {
        refuse_state(error);
        return false;
    }
    const con::Region region_before = c.console.region();
    const bool was_on = c.console.on();
    const bool was_card = c.card;
    c.card = false;
    const con::Region region = s.region;
    if (size > STATE_BYTES &&
        c.console.restore_machine(std::move(s), in + STATE_BYTES, size - STATE_BYTES)) {
        c.av_changed = c.av_changed || region != region_before;
        return true;
    }
    // Not put back whole (`s` is as it was): replayed, the run before it kept to put back.
    if (s.cut) {
        c.card = was_card;
        refuse_state("its record was cut short (the controller changed more often than a state "
                     "holds), so only the run of the frontend that saved it can load it");
        return false;
    }
    const State before = c.console.state();
    // Replayed: the machine as it is now is kept first, so that a refusal puts it back as it
    // was, at once.
    const size_t machine = RetroConsole::machine_bytes();
    if (machine && c.kept.size() != machine)
        c.kept.assign(machine, 0);
    const bool kept = was_on && machine && c.console.save_machine(c.kept.data(), c.kept.size());
    if (c.console.power_on(s, error, REPLAY_SECONDS)) {
        c.av_changed = c.av_changed || s.region != region_before;
        return true;
    }
    // The state replays to an end before its frame (not one this build made), or too slowly:
    // the run that was going on is put back.
    refuse_state(error);
    c.card = was_card;
    if (kept && c.console.restore_machine(State(before), c.kept.data(), c.kept.size()))
        return false;
    if (was_on && !c.console.power_on(before, error))
        say(RETRO_LOG_ERROR, "the run before the state could not be put back: %s", error.c_str());
    return false;
}

RETRO_API void retro_cheat_reset(void) {}
RETRO_API void retro_cheat_set(unsigned, bool, const char *) {}
RETRO_API void *retro_get_memory_data(unsigned) { return nullptr; }
RETRO_API size_t retro_get_memory_size(unsigned) { return 0; }

}  // extern "C"
