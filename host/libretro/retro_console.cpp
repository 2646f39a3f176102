// SPDX-License-Identifier: MIT
// The console run one vertical sync at a time on a context of its own, and states replayed.
#include "host/libretro/retro_console.h"

#include "console/control/gs.h"
#include "console/startup.h"
#include "host/libretro/retro_heap.h"
#undef main

namespace host::retro {

namespace {

// The scheduler's stack: it runs the console's devices and this host's calls, never the game.
constexpr size_t SCHEDULER_STACK = 1u << 20;
// A replay draws only its last frames: every scene clears the whole screen, so these cover
// both buffers' last frames (and the loading screen's two passes near power-on).
constexpr uint64_t REPLAY_DRAWN_FRAMES = 4;

con::detail::ContextBackend &backend() { return con::detail::thread_backend(); }

}  // namespace

bool RetroConsole::power_on(int64_t clock, con::Region region,
                            const std::vector<ScriptEntry> &record, uint64_t frames,
                            std::string &error)
{
    power_off();
    Options options;
    options.headless = true;
    options.clock_set = true;
    options.clock = clock;
    options.region = region;
    run_ = std::make_unique<Run>(options);
    if (!run_->prepare(error))
        return false;
    clock_ = run_->clock();
    region_ = region;
    frame_ = 0;
    pad_ = Pad{};
    record_.clear();
    picture_ = nullptr;
    width_ = 640;
    height_ = region == con::Region::pal ? 512 : 448;
    sound_.clear();
    ended_ = stopping_ = false;
    frontend_ = backend().adopt_current();
    console_ = backend().create(&RetroConsole::entry, this, SCHEDULER_STACK);
    if (!console_) {
        backend().release(frontend_);
        frontend_ = nullptr;
        error = "the console's scheduler could not be given a context";
        return false;
    }
    running_ = true;
    // A state is loaded by running its record again on virtual time, the sound dropped and
    // only the last picture asked for.
    replay_until_ = frames;
    replaying_ = true;
    Pad held;
    size_t next = 0;
    for (uint64_t f = 0; f < frames; ++f) {
        while (next < record.size() && record[next].frame <= f)
            held = record[next++].pad;
        con::gs_set_drawing(f + REPLAY_DRAWN_FRAMES >= frames);
        if (!run_frame(held)) {
            con::gs_set_drawing(true);
            replaying_ = false;
            error = "the game ended at frame " + std::to_string(frame_) +
                    ", before the state's frame " + std::to_string(frames);
            return false;
        }
        sound_.clear();
    }
    con::gs_set_drawing(true);
    replaying_ = false;
    return true;
}

bool RetroConsole::run_frame(const Pad &pad)
{
    if (!running_)
        return false;
    pad_ = pad;
    const Pad before = record_.empty() ? Pad{} : record_.back().pad;
    if (!same_pad(pad, before))
        record_.push_back(ScriptEntry{frame_, pad});
    step();
    return running_;
}

void RetroConsole::power_off()
{
    if (running_) {
        stopping_ = true;
        step();
    }
    if (frontend_) {
        backend().release(frontend_);
        frontend_ = nullptr;
    }
    if (run_) {
        run_->finish();
        run_.reset();
    }
    stopping_ = false;
}

void RetroConsole::step() { backend().switch_to(frontend_, console_); }

bool RetroConsole::wants_picture(uint64_t frame) { return !replaying_ || frame >= replay_until_; }

RetroConsole::Pad RetroConsole::pad(uint64_t frame)
{
    return run_->pad(frame, [this] { return pad_; });
}

bool RetroConsole::vsync(uint64_t frame, const uint32_t *rgba, int width, int height)
{
    // The run stops only on what it was asked for (no stop frame is set): then the console
    // powers off here, as when the game ends.
    if (!run_->vsync(frame, rgba, width, height))
        return false;
    frame_ = frame;
    picture_ = rgba;
    width_ = width;
    height_ = height;
    // Powering off before the first frame was asked for runs the console only to here.
    if (stopping_)
        return false;
    // Back to the frontend; the console carries on from here at its next call.
    backend().switch_to(console_, frontend_);
    return !stopping_;
}

void RetroConsole::audio(const int16_t *stereo, size_t frames)
{
    run_->audio(stereo, frames);
    if (!replaying_)
        sound_.insert(sound_.end(), stereo, stereo + frames * 2);
}

void RetroConsole::entry(void *p)
{
    auto *self = static_cast<RetroConsole *>(p);
    con::PowerOn on;
    on.region = self->region_;
    on.host = self;
    heap_power_on();
    con::run(on, console_game_main);
    heap_power_off();
    // Off: either asked for (a reset, a state, unloading) or the game's main returned.
    self->ended_ = !self->stopping_;
    self->running_ = false;
    self->picture_ = nullptr;
    con::detail::Context *mine = self->console_;
    self->console_ = nullptr;
    backend().exit_to(mine, self->frontend_);
}

}  // namespace host::retro
