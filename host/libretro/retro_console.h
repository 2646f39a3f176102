// SPDX-License-Identifier: MIT
// The console run one vertical sync at a time for a frontend: its host link and its own context.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "console/machine.h"
#include "host/core/run.h"
#include "host/libretro/retro_state.h"

namespace host::retro {

// The console stepped one vertical sync at a time (con::power_on, con::step). Console time is
// virtual, as in the headless host: the frontend paces the frames. Each power-on is one
// host::Run, driven frame by frame from here: the frontend's pad as its live controller, no
// outputs of its own. A power-on starts from a fresh machine; where the machine's memory can
// be copied (con::memory::can_snapshot), a state of this process is put back whole, and any
// other state is replayed from its record.
class RetroConsole final : public con::HostLink {
public:
    RetroConsole() = default;
    RetroConsole(const RetroConsole &) = delete;
    RetroConsole &operator=(const RetroConsole &) = delete;
    ~RetroConsole() override { power_off(); }

    // Powers on at the state's clock and region, then replays its record up to its frame
    // without handing out sound. False, with the reason, when the console could not start,
    // ended before reaching that frame, or would take longer than `max_seconds` (0: no limit)
    // of the caller's time to get there.
    bool power_on(const State &state, std::string &error, double max_seconds = 0);
    // Runs to the next vertical sync with `pad` held from now on. False when the console is
    // off (the game has ended; it says so once through ended()).
    bool run_frame(const Pad &pad);
    // Powers off at once, wherever the console is; no-op when it is off.
    void power_off();

    bool on() const { return con::stepping(); }
    // The game's main returned (the player quit): the console is off.
    bool ended() const { return ended_; }
    uint64_t frames() const { return state_.frames; }
    con::Region region() const { return state_.region; }
    int64_t power_on_clock() const { return state_.clock; }
    // The state that replays this run to where it is (kept as the run goes, never copied).
    const State &state() const { return state_; }

    // The whole machine as it is now, for this process (0 bytes where it cannot be copied).
    static size_t machine_bytes();
    // Why the machine cannot be copied in this build (null where it can).
    static const char *machine_missing();
    bool save_machine(uint8_t *out, size_t size) const;
    // Puts a machine this process saved back, with `state` its record (taken over); false
    // (nothing changed) when the bytes are not a machine of this process.
    bool restore_machine(State &&state, const uint8_t *in, size_t size);

    // The picture of the last vertical sync (null before the game brought the display up),
    // its size, and the sound since the previous frame (interleaved stereo, 44,100 Hz).
    const uint32_t *picture() const { return picture_; }
    int width() const { return width_; }
    int height() const { return height_; }
    std::vector<int16_t> &sound() { return sound_; }

    // con::HostLink, called on the console's context.
    bool wait_until(con::Time) override { return true; }
    bool vsync(uint64_t frame, const uint32_t *rgba, int width, int height) override;
    bool wants_picture(uint64_t frame) override;
    Pad pad(uint64_t frame) override;
    void audio(const int16_t *stereo, size_t frames) override;
    int64_t clock() override { return state_.clock; }

private:
    static Options run_options(int64_t clock, con::Region region);
    // A run for a machine put back, which is not powered on again.
    bool make_run(int64_t clock, con::Region region);
    bool start(int64_t clock, con::Region region, std::string &error);
    void forget_run();

    bool ended_ = false;
    bool replaying_ = false;
    uint64_t replay_until_ = 0;
    std::unique_ptr<Run> run_;                   // this power-on's
    State state_;                                // its clock, region, frames and record
    Pad pad_;
    const uint32_t *picture_ = nullptr;
    int width_ = 640, height_ = 448;
    std::vector<int16_t> sound_;
};

}  // namespace host::retro
