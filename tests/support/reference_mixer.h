// SPDX-License-Identifier: MIT
// A plain mixer to check the audio server's against: each output frame worked out on its own.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "console/audsrv/adpcm.h"

namespace refmix {

// A decoded effect: interleaved 16-bit PCM, `frames` frames of 1 or 2 channels.
struct Effect {
    std::vector<int16_t> pcm;
    uint32_t frames = 0;
    uint32_t channels = 1;
    uint32_t rate = 44100;
    bool loop = false;
    uint32_t loop_start = 0;
};

// A sample file as the codec decodes it; nullptr, or why the codec refuses it.
inline const char *decode_file(const void *data, size_t size, Effect &out)
{
    adpcm::Header h;
    if (const char *why = adpcm::parse_header(data, size, h))
        return why;
    out.pcm.assign(size_t(h.sample_count) * h.channels, 0);
    if (const char *why = adpcm::decode(data, size, out.pcm.data(), out.pcm.size()))
        return why;
    out.frames = h.sample_count;
    out.channels = h.channels;
    out.rate = h.sample_rate;
    out.loop = h.loop;
    out.loop_start = h.loop_start;
    return nullptr;
}

constexpr uint32_t OUTPUT_RATE = 44100;

// Sample frames per output frame in 32.32 fixed point: the server's resampling step.
inline uint64_t step(uint32_t rate) { return (uint64_t(rate) << 32) / OUTPUT_RATE; }

// Where a voice is after `n` output frames, in 32.32 fixed point: n steps along, folded back
// into the loop once past the end. False when a voice that does not loop has ended. With a
// step below 2^34 (a rate below 176 kHz), n * step stays below 2^64 for n under 2^30 frames
// (six hours of sound).
inline bool position(const Effect &e, uint64_t n, uint64_t &pos)
{
    const uint64_t p = n * step(e.rate);
    const uint64_t end = uint64_t(e.frames) << 32;
    if (p < end) {
        pos = p;
        return true;
    }
    if (!e.loop)
        return false;
    const uint64_t start = uint64_t(e.loop_start) << 32;
    pos = start + (p - end) % (end - start);
    return true;
}

// The voice's stereo frame `n` output frames after it started; false once it has ended.
// Between two sample frames the value is the straight line between them, rounded down, with
// the fraction taken to 16 bits; after the last frame comes the loop start, or silence.
inline bool voice_frame(const Effect &e, uint64_t n, int64_t out[2])
{
    uint64_t pos;
    if (!position(e, n, pos))
        return false;
    const uint64_t idx = pos >> 32;
    const double frac = double((pos >> 16) & 0xFFFF) / 65536.0;
    const bool last = idx + 1 >= e.frames;
    for (uint32_t c = 0; c < 2; c++) {
        const uint32_t k = e.channels == 1 ? 0 : c;
        const double s0 = e.pcm[idx * e.channels + k];
        const double s1 = last ? (e.loop ? e.pcm[size_t(e.loop_start) * e.channels + k] : 0.0)
                               : e.pcm[(idx + 1) * e.channels + k];
        out[c] = int64_t(std::floor(s0 + (s1 - s0) * frac));
    }
    return true;
}

// The server's output for a frame whose sum of music and voices is `sum`: scaled by the master
// volume (0..100, as a 16.16 gain rounded down) and saturated to 16 bits.
inline int16_t output(int64_t sum, int volume)
{
    const int64_t gain = int64_t(std::clamp(volume, 0, 100)) * 65536 / 100;
    const int64_t x = int64_t(std::floor(double(sum) * double(gain) / 65536.0));
    return int16_t(std::clamp<int64_t>(x, -32768, 32767));
}

// Output frames a voice of `e` sounds for before it ends (never, for a loop).
inline uint64_t length(const Effect &e)
{
    if (e.loop)
        return UINT64_MAX;
    const uint64_t end = uint64_t(e.frames) << 32, s = step(e.rate);
    return (end + s - 1) / s;
}

// Voices started at chosen output frames, with the server's rule for a start: a free voice if
// there is one, otherwise the one started longest ago. A voice that has ended is free once the
// frame after its last has been mixed.
class Scene {
public:
    static constexpr int VOICES = 24;

    // Starts `e` at output frame `at` on voice `ch` (-1: a free or the oldest voice). Starts
    // come in time order.
    void start(const Effect *e, uint64_t at, int ch = -1)
    {
        if (ch < 0) {
            int oldest = -1;
            for (int i = 0; i < VOICES && ch < 0; i++) {
                if (slot_[i] < 0 || ended(voices_[size_t(slot_[i])], at))
                    ch = i;
                else if (oldest < 0 || voices_[size_t(slot_[i])].start <
                                           voices_[size_t(slot_[oldest])].start)
                    oldest = i;
            }
            if (ch < 0)
                ch = oldest;
        }
        if (slot_[ch] >= 0) {
            Voice &old = voices_[size_t(slot_[ch])];
            old.stop = std::min(old.stop, at);
        }
        slot_[ch] = int(voices_.size());
        const uint64_t len = length(*e);
        voices_.push_back({e, at, len == UINT64_MAX ? UINT64_MAX : at + len});
    }

    // Output frames [from, from + n) into `out` (interleaved stereo): the music (null: silence)
    // plus every voice sounding then, at `volume`.
    void mix(uint64_t from, size_t n, const int16_t *music, int volume, int16_t *out) const
    {
        std::vector<int64_t> sum(n * 2, 0);
        if (music)
            for (size_t i = 0; i < n * 2; i++)
                sum[i] = music[i];
        for (const Voice &v : voices_) {
            const uint64_t a = std::max(from, v.start), b = std::min(from + n, v.stop);
            for (uint64_t t = a; t < b; t++) {
                int64_t lr[2];
                if (!voice_frame(*v.effect, t - v.start, lr))
                    break;
                sum[(t - from) * 2] += lr[0];
                sum[(t - from) * 2 + 1] += lr[1];
            }
        }
        for (size_t i = 0; i < n * 2; i++)
            out[i] = output(sum[i], volume);
    }

    size_t starts() const { return voices_.size(); }

private:
    struct Voice {
        const Effect *effect;
        uint64_t start;
        uint64_t stop;   // stolen by a later start, or past its end
    };
    static bool ended(const Voice &v, uint64_t at)
    {
        const uint64_t len = length(*v.effect);
        return len != UINT64_MAX && at > v.start + len;
    }

    std::array<int, VOICES> slot_ = [] {
        std::array<int, VOICES> a{};
        a.fill(-1);
        return a;
    }();
    std::vector<Voice> voices_;
};

}  // namespace refmix
