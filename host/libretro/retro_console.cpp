// SPDX-License-Identifier: MIT
// The console stepped one vertical sync at a time for a frontend; states put back or replayed.
#include "host/libretro/retro_console.h"

#include <chrono>

#include "console/control/audsrv.h"
#include "console/control/gs.h"
#include "console/control/memory.h"
#include "console/control/pad.h"
#include "console/startup.h"
#include "host/libretro/retro_heap.h"
#undef main

namespace host::retro {

namespace {

// A replay draws only its last frames: every scene clears the whole screen, so these cover
// both buffers' last frames (and the loading screen's two passes near power-on).
constexpr uint64_t REPLAY_DRAWN_FRAMES = 4;
// It mixes sound only in its last second (60 frames): what is mixed before that (libxmp's
// tick, the music thread's block, the server's queue: under 200 ms) has all been played by
// its end, and what nobody hears is only moved on (con::audsrv_set_heard).
constexpr uint64_t REPLAY_HEARD_FRAMES = 60;

// What a replay turns off, on again however it ends.
struct Unseen {
    void at(uint64_t frame, uint64_t frames)
    {
        con::gs_set_drawing(frame + REPLAY_DRAWN_FRAMES >= frames);
        con::audsrv_set_heard(frame + REPLAY_HEARD_FRAMES >= frames);
    }
    ~Unseen()
    {
        con::gs_set_drawing(true);
        con::audsrv_set_heard(true);
    }
};

// The frontend's RetroPad is a DualShock, set on the fresh machine at every power-on.
void plug_dualshock(void *) { con::pad_set_kind(con::PadKind::dualshock); }

}  // namespace

bool RetroConsole::make_run(int64_t clock, con::Region region, std::string *error)
{
    Options options;
    options.headless = true;
    options.clock_set = true;
    options.clock = clock;
    options.region = region;
    run_ = std::make_unique<Run>(options);
    std::string why;
    if (run_->prepare(why))
        return true;
    run_.reset();
    if (error)
        *error = why;
    return false;
}

bool RetroConsole::start(int64_t clock, con::Region region, std::string &error)
{
    power_off();
    if (!make_run(clock, region, &error))
        return false;
    state_.clock = run_->clock();
    state_.region = region;
    state_.frames = 0;
    pad_ = Pad{};
    state_.record.clear();
    state_.cut = false;
    picture_ = nullptr;
    width_ = 640;
    height_ = region == con::Region::pal ? 512 : 448;
    sound_.clear();
    ended_ = false;
    heap_power_on();
    con::PowerOn on;
    on.region = region;
    on.host = this;
    on.prepare = &plug_dualshock;
    if (!con::power_on(on, console_game_main)) {
        error = "the console's scheduler could not be given a context";
        forget_run();
        return false;
    }
    return true;
}

bool RetroConsole::power_on(const State &state, std::string &error, double max_seconds)
{
    const auto began = std::chrono::steady_clock::now();
    if (!start(state.clock, state.region, error))
        return false;
    // A state is loaded by running its record again on virtual time, the sound dropped and
    // only the last picture asked for.
    const uint64_t frames = state.frames;
    replay_until_ = frames;
    replaying_ = true;
    Pad held;
    size_t next = 0;
    Unseen unseen;
    for (uint64_t f = 0; f < frames; ++f) {
        while (next < state.record.size() && state.record[next].frame <= f)
            held = state.record[next++].pad;
        unseen.at(f, frames);
        if (!run_frame(held)) {
            replaying_ = false;
            error = "the game ended at frame " + std::to_string(state_.frames) +
                    ", before the state's frame " + std::to_string(frames);
            return false;
        }
        sound_.clear();
        if (max_seconds > 0 && f % 256 == 255 &&
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count() >
                max_seconds) {
            replaying_ = false;
            power_off();
            error = "replaying it would hold the frontend for more than " +
                    std::to_string(int(max_seconds)) + " s (" + std::to_string(f + 1) + " of its " +
                    std::to_string(frames) + " frames replayed)";
            return false;
        }
    }
    replaying_ = false;
    return true;
}

bool RetroConsole::run_frame(const Pad &pad)
{
    if (!on())
        return false;
    pad_ = pad;
    const Pad before = state_.record.empty() ? Pad{} : state_.record.back().pad;
    // The record keeps no more than a state holds, so a stick that moves every frame costs
    // bounded memory; past that the run's states are this process's alone.
    if (!same_pad(pad, before) && !state_.cut) {
        if (state_.record.size() < STATE_MAX_CHANGES)
            state_.record.push_back(ScriptEntry{state_.frames, pad});
        else
            state_.cut = true;
    }
    if (con::step() == con::Step::vsync)
        return true;
    // Off: the game's main returned (the player quit).
    ended_ = true;
    picture_ = nullptr;
    forget_run();
    return false;
}

void RetroConsole::power_off()
{
    con::power_off();
    picture_ = nullptr;
    forget_run();
}

void RetroConsole::forget_run()
{
    if (run_) {
        run_->finish();
        run_.reset();
    }
}

size_t RetroConsole::machine_bytes() { return machine_missing() ? 0 : con::memory::snapshot_bytes(); }

const char *RetroConsole::machine_missing()
{
    if (!con::memory::enabled())
        return "the machine's memory could not be mapped";
    if (!con::memory::statics_gathered())
        return "the core was linked without the machine's statics gathered";
    if (!con::memory::can_snapshot())
        return "this build runs the console's threads as host threads (the sanitizers)";
    if (!libraries_in_machine())
        return "its libxmp is the system's shared library (built without VOLTWING_XMP_SOURCE)";
    return nullptr;
}

bool RetroConsole::save_machine(uint8_t *out, size_t size) const
{
    return on() && machine_bytes() && con::memory::save(out, size);
}

bool RetroConsole::restore_machine(State &&state, const uint8_t *in, size_t size)
{
    if (!machine_bytes() || !con::memory::restore(in, size))
        return false;
    if (!run_ && !make_run(state.clock, state.region))
        return false;
    // The machine is back where it was; what this host knows of the run follows it.
    state_ = std::move(state);
    pad_ = state_.record.empty() ? Pad{} : state_.record.back().pad;
    picture_ = nullptr;
    width_ = 640;
    height_ = state_.region == con::Region::pal ? 512 : 448;
    sound_.clear();
    ended_ = false;
    return true;
}

bool RetroConsole::wants_picture(uint64_t frame) { return !replaying_ || frame >= replay_until_; }

RetroConsole::Pad RetroConsole::pad(uint64_t frame)
{
    return run_->pad(frame, [this] { return pad_; });
}

bool RetroConsole::vsync(uint64_t frame, const uint32_t *rgba, int width, int height)
{
    // The run stops only on what it was asked for (no stop frame is set).
    if (!run_->vsync(frame, rgba, width, height))
        return false;
    state_.frames = frame;
    picture_ = rgba;
    width_ = width;
    height_ = height;
    return true;
}

void RetroConsole::audio(const int16_t *stereo, size_t frames)
{
    run_->audio(stereo, frames);
    if (!replaying_)
        sound_.insert(sound_.end(), stereo, stereo + frames * 2);
}

}  // namespace host::retro
