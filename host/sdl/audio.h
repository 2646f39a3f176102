// SPDX-License-Identifier: MIT
// The window's sound: the audio device, fed from the ring the console's blocks go into.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "host/sdl/ring.h"

namespace host::sdl {

// The audio device: 44,100 Hz, 16-bit stereo, a small buffer fed from the ring.
class Audio {
public:
    Audio();
    ~Audio();
    Audio(const Audio &) = delete;
    Audio &operator=(const Audio &) = delete;
    // Opens the default device; false (after one line on stderr) when there is none.
    bool open();
    void close();
    void push(const int16_t *stereo, size_t frames);
    // Stops and restarts the device; what waits in the ring waits with it.
    void pause(bool paused);
    // The host's output volume, 0 to 100 per cent, applied as the device takes the sound.
    void set_volume(int percent);
    bool playing() const { return device_ != 0; }
    uint64_t underruns() { return ring_.underruns(); }
    // What already waited for the device when a block came, on average and at most (frames),
    // after the first second: how much later than its mixing a block starts to be played.
    double mean_ahead() const { return pushes_ ? double(ahead_sum_) / double(pushes_) : 0; }
    size_t max_ahead() const { return ahead_max_; }
    uint64_t dropped() { return ring_.dropped(); }

private:
    static void callback(void *self, Uint8 *stream, int len);
    SDL_AudioDeviceID device_ = 0;
    AudioRing ring_;
    static constexpr uint64_t STATS_FROM_FRAMES = 44100;
    uint64_t pushed_ = 0;
    uint64_t pushes_ = 0, ahead_sum_ = 0;
    size_t ahead_max_ = 0;
    std::atomic<int> gain_{GAIN_ONE};   // GAIN_ONE is full volume
    static constexpr int GAIN_ONE = 1 << 16;
};

}  // namespace host::sdl
