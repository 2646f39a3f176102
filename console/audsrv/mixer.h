// SPDX-License-Identifier: MIT
// The audio server's mixer: 24 effect voices resampled over the music stream, master volume.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace con::audsrv_detail {

constexpr int OUTPUT_RATE = 44100;
constexpr int VOICES = 24;
// One server tick: the amount of sound the server hands on at a time, and the amount after
// which it asks the game for more.
constexpr size_t BLOCK_FRAMES = 1024;
constexpr size_t BLOCK_BYTES = BLOCK_FRAMES * 4;

// A decoded effect as the server keeps it: 16-bit PCM, interleaved when stereo.
struct Sample {
    const int16_t *pcm = nullptr;
    uint32_t frames = 0;
    uint32_t channels = 1;
    uint32_t rate = OUTPUT_RATE;
    bool loop = false;
    uint32_t loop_start = 0;
};

struct Voice {
    const Sample *sample = nullptr;   // null: the voice is free
    uint64_t phase = 0;               // position in the sample, 32.32 fixed point
    uint64_t step = 0;                // sample frames per output frame, 32.32
    uint64_t started = 0;             // start order, to find the oldest voice
};

class Mixer {
public:
    void reset();
    // Starts `sample` on voice `ch`, or on a free voice for ch = -1 (the oldest voice when
    // every one is busy). Returns the voice, or -1 for a channel out of range or a sample
    // that does not hold what it claims (no data, 0 frames, not 1 or 2 channels, a loop
    // start past its end).
    int start(const Sample *sample, int ch);
    // Silences every voice playing `sample` (it is about to be replaced or freed).
    void stop_sample(const Sample *sample);
    // Mixes `frames` stereo frames into `out`: the music (null: silence) plus every busy voice
    // at its own rate, scaled by the master volume (0..100) and saturated to 16 bits. Voices
    // keep their position between calls, so consecutive blocks join without a click.
    void mix(const int16_t *music, size_t frames, int volume, int16_t *out);
    // Moves every voice on by `frames` exactly as mix() would, mixing nothing: for sound
    // nobody hears, where only where each voice is (or that it ended) matters afterwards.
    void skip(size_t frames);
    int busy() const;
    const Voice &voice(int i) const { return voices_[i]; }

private:
    void mix_voice(Voice &v, int32_t *acc, size_t frames);
    static void skip_voice(Voice &v, size_t frames);

    std::array<Voice, VOICES> voices_{};
    uint64_t serial_ = 0;
    std::array<int32_t, BLOCK_FRAMES * 2> acc_{};
};

}  // namespace con::audsrv_detail
