// SPDX-License-Identifier: MIT
// The audio server's mixer: effect voices resampled with linear interpolation over the music.
#include "console/audsrv/mixer.h"

#include <algorithm>

namespace con::audsrv_detail {

namespace {

// What mix_voice relies on to stay inside the decoded data.
bool playable(const Sample *s)
{
    return s != nullptr && s->pcm != nullptr && s->frames > 0 &&
           (s->channels == 1 || s->channels == 2) && (!s->loop || s->loop_start < s->frames);
}

}  // namespace

void Mixer::reset()
{
    voices_ = {};
    serial_ = 0;
}

int Mixer::start(const Sample *sample, int ch)
{
    if (ch < -1 || ch >= VOICES || !playable(sample))
        return -1;
    if (ch == -1) {
        // A free voice if there is one; otherwise the effect that has played longest makes
        // room, so a burst of effects never goes unheard.
        int oldest = 0;
        ch = -1;
        for (int i = 0; i < VOICES; i++) {
            if (voices_[i].sample == nullptr) {
                ch = i;
                break;
            }
            if (voices_[i].started < voices_[oldest].started)
                oldest = i;
        }
        if (ch == -1)
            ch = oldest;
    }
    Voice &v = voices_[ch];
    v.sample = sample;
    v.phase = 0;
    v.step = (uint64_t(sample->rate) << 32) / OUTPUT_RATE;
    v.started = ++serial_;
    return ch;
}

void Mixer::stop_sample(const Sample *sample)
{
    for (Voice &v : voices_)
        if (v.sample == sample)
            v.sample = nullptr;
}

int Mixer::busy() const
{
    int n = 0;
    for (const Voice &v : voices_)
        n += v.sample != nullptr;
    return n;
}

void Mixer::mix_voice(Voice &v, int32_t *acc, size_t frames)
{
    const Sample &s = *v.sample;
    const uint32_t ch = s.channels;
    const uint64_t end = uint64_t(s.frames) << 32;
    const uint64_t loop_start = uint64_t(s.loop_start) << 32;
    for (size_t i = 0; i < frames; i++) {
        if (v.phase >= end) {
            if (!s.loop) {
                v.sample = nullptr;
                return;
            }
            // A loop shorter than one step is gone round more than once in a single output
            // frame, so one step back by its length is not always enough.
            v.phase = loop_start + (v.phase - end) % (end - loop_start);
        }
        const uint32_t idx = uint32_t(v.phase >> 32);
        const int64_t frac = int64_t((v.phase >> 16) & 0xFFFF);
        // The sample after the last is where the voice goes on: the loop start, or silence.
        const bool last = idx + 1 >= s.frames;
        const int16_t *a = s.pcm + size_t(idx) * ch;
        const int16_t *b = last ? (s.loop ? s.pcm + size_t(s.loop_start) * ch : nullptr)
                                : a + ch;
        for (uint32_t c = 0; c < 2; c++) {
            const uint32_t k = ch == 1 ? 0 : c;
            const int64_t s0 = a[k];
            const int64_t s1 = b ? b[k] : 0;
            // A full-scale jump times a 16-bit fraction needs more than 32 bits; the result
            // lies between s0 and s1, so it fits the accumulator again.
            acc[i * 2 + c] += int32_t(s0 + (((s1 - s0) * frac) >> 16));
        }
        v.phase += v.step;
    }
}

void Mixer::skip_voice(Voice &v, size_t frames)
{
    const Sample &s = *v.sample;
    const uint64_t end = uint64_t(s.frames) << 32;
    const uint64_t loop_start = uint64_t(s.loop_start) << 32;
    // mix_voice a run at a time: each run goes up to the step that reaches the end, where
    // mix_voice would look at the end before its next frame.
    while (frames > 0) {
        if (v.phase >= end) {
            if (!s.loop) {
                v.sample = nullptr;
                return;
            }
            v.phase = loop_start + (v.phase - end) % (end - loop_start);
        }
        uint64_t run = frames;
        if (v.step > 0) {
            const uint64_t to_end = (end - v.phase + v.step - 1) / v.step;
            run = std::min<uint64_t>(run, to_end);
        }
        v.phase += run * v.step;
        frames -= size_t(run);
    }
}

void Mixer::skip(size_t frames)
{
    for (Voice &v : voices_)
        if (v.sample)
            skip_voice(v, frames);
}

void Mixer::mix(const int16_t *music, size_t frames, int volume, int16_t *out)
{
    volume = std::clamp(volume, 0, 100);
    // Volume on the server's 0..100 scale as a 16.16 gain: 100 passes the sum unchanged.
    const int64_t gain = int64_t(volume) * 65536 / 100;
    while (frames > 0) {
        const size_t n = std::min(frames, BLOCK_FRAMES);
        int32_t *acc = acc_.data();
        if (music)
            for (size_t i = 0; i < n * 2; i++)
                acc[i] = music[i];
        else
            std::fill(acc, acc + n * 2, 0);
        for (Voice &v : voices_)
            if (v.sample)
                mix_voice(v, acc, n);
        for (size_t i = 0; i < n * 2; i++) {
            const int64_t x = (int64_t(acc[i]) * gain) >> 16;
            out[i] = int16_t(std::clamp<int64_t>(x, -32768, 32767));
        }
        if (music)
            music += n * 2;
        out += n * 2;
        frames -= n;
    }
}

}  // namespace con::audsrv_detail
