// SPDX-License-Identifier: MIT
// The mixer on its own: resampling that joins blocks without a click, looping, saturation,
// skipping what nobody hears.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "console/audsrv/mixer.h"
#include "console/audsrv_test_util.h"
#include "support/reference_mixer.h"

using con::audsrv_detail::Mixer;
using con::audsrv_detail::Sample;

namespace {

std::vector<int16_t> mix_in_pieces(const Sample &s, const std::vector<size_t> &pieces)
{
    Mixer m;
    m.reset();
    m.start(&s, -1);
    std::vector<int16_t> out;
    for (size_t n : pieces) {
        std::vector<int16_t> part(n * 2);
        m.mix(nullptr, n, 100, part.data());
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

Sample sample_of(const refmix::Effect &e)
{
    Sample s;
    s.pcm = e.pcm.data();
    s.frames = e.frames;
    s.channels = e.channels;
    s.rate = e.rate;
    s.loop = e.loop;
    s.loop_start = e.loop_start;
    return s;
}

// Index of the first sample where the two outputs differ, or -1.
long first_difference(const std::vector<int16_t> &a, const std::vector<int16_t> &b)
{
    if (a.size() != b.size())
        return long(std::min(a.size(), b.size()));
    for (size_t i = 0; i < a.size(); i++)
        if (a[i] != b[i])
            return long(i);
    return -1;
}

// One to four effects of random rates, lengths, loops and sounds (noise, full-scale jumps,
// quiet noise), and the mixer's samples of them.
struct RandomEffects {
    explicit RandomEffects(std::mt19937_64 &rng);
    std::vector<refmix::Effect> effects;
    std::vector<Sample> samples;
};

RandomEffects::RandomEffects(std::mt19937_64 &rng)
{
    auto below = [&](uint64_t n) { return rng() % n; };
    effects.resize(1 + below(4));
    for (refmix::Effect &e : effects) {
        const uint32_t rates[] = {4000, 11025, 30000, 44100, 48000, 96000,
                                  uint32_t(4000 + below(92001))};
        e.rate = rates[below(std::size(rates))];
        e.channels = uint32_t(1 + below(2));
        const uint32_t lengths[] = {1, 2, 3, uint32_t(1 + below(40)), uint32_t(1 + below(3000))};
        e.frames = lengths[below(std::size(lengths))];
        e.loop = below(2) == 1;
        const uint32_t starts[] = {0, e.frames - 1, uint32_t(below(e.frames))};
        e.loop_start = e.loop ? starts[below(3)] : 0;
        const uint64_t style = below(3);
        for (uint32_t i = 0; i < e.frames * e.channels; i++)
            e.pcm.push_back(style == 0   ? int16_t(rng())
                            : style == 1 ? int16_t(i % 2 ? -32768 : 32767)
                                         : int16_t(int(below(201)) - 100));
    }
    for (const refmix::Effect &e : effects)
        samples.push_back(sample_of(e));
}

}  // namespace

// However the output is cut into blocks, a voice plays the same samples: its position
// carries over, so the join between two blocks is as smooth as the rest.
TEST(AudsrvMixer, BlocksJoinWithoutAClickAtAnyRate)
{
    for (uint32_t rate : {11025u, 22050u, 32000u, 44100u, 48000u}) {
        SCOPED_TRACE(rate);
        std::vector<int16_t> pcm = audsrv_test::tone(rate, 16000, 440.0, rate);
        Sample s;
        s.pcm = pcm.data();
        s.frames = uint32_t(pcm.size());
        s.rate = rate;
        std::vector<int16_t> whole = mix_in_pieces(s, {4096});
        std::vector<int16_t> cut = mix_in_pieces(s, {1000, 1024, 7, 1024, 1041});
        ASSERT_EQ(whole, cut);
        // A 440 Hz tone at 16000 moves at most 2*pi*440*16000/44100 per output frame.
        int worst = 0;
        for (size_t i = 2; i < whole.size(); i += 2)
            worst = std::max(worst, std::abs(whole[i] - whole[i - 2]));
        EXPECT_LE(worst, 1010);
        EXPECT_GT(worst, 900) << "the tone is actually playing";
    }
}

TEST(AudsrvMixer, AVoiceEndsOrLoopsAtItsEnd)
{
    std::vector<int16_t> pcm(100, 3000);
    Sample once;
    once.pcm = pcm.data();
    once.frames = 100;
    Sample looped = once;
    looped.loop = true;
    looped.loop_start = 40;
    for (const Sample *s : {&once, &looped}) {
        Mixer m;
        m.reset();
        ASSERT_EQ(m.start(s, -1), 0);
        std::vector<int16_t> out(300 * 2);
        m.mix(nullptr, 300, 100, out.data());
        EXPECT_EQ(out[50 * 2], 3000);
        EXPECT_EQ(out[250 * 2], s->loop ? 3000 : 0);
        EXPECT_EQ(m.busy(), s->loop ? 1 : 0);
    }
}

TEST(AudsrvMixer, StereoSamplesKeepTheirSidesAndTheSumSaturates)
{
    std::vector<int16_t> pcm;
    for (int i = 0; i < 64; i++) {
        pcm.push_back(30000);
        pcm.push_back(-30000);
    }
    Sample s;
    s.pcm = pcm.data();
    s.frames = 64;
    s.channels = 2;
    Mixer m;
    m.reset();
    m.start(&s, -1);
    m.start(&s, -1);
    std::vector<int16_t> music(32 * 2, 0), out(32 * 2);
    m.mix(music.data(), 32, 100, out.data());
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[1], -32768);
}

// The effects a hostile file can describe: loops shorter than one resampling step (one to three
// frames at 22 to 96 kHz, alone or at the end of a longer sample), loops at the end of a sample
// of a rate far below the output's, and jumps from one end of the range to the other at a rate
// that leaves a large fraction; a tone beside them. Each plays for three seconds, as the plain
// mixer says.
TEST(AudsrvMixer, ShortLoopsAndFullScaleJumpsPlayAsThePlainMixerSays)
{
    struct Case {
        const char *name;
        uint32_t rate, channels, frames;
        bool loop;
        uint32_t loop_start;
        bool tone = false;   // a tone (a different one on each side) instead of the jumps
    } cases[] = {
        {"one-frame loop at 48 kHz", 48000, 1, 1, true, 0},
        {"one-frame loop at 96 kHz", 96000, 1, 1, true, 0},
        {"three-frame loop at 22 kHz", 22050, 1, 3, true, 0},
        {"one-frame loop at the end, 96 kHz", 96000, 1, 300, true, 299},
        {"one-frame loop at the end of a tone, 48 kHz", 48000, 1, 2000, true, 1999, true},
        {"one-frame loop at the end of a tone, 96 kHz", 96000, 1, 2000, true, 1999, true},
        {"two-frame loop at the end, 96 kHz stereo", 96000, 2, 300, true, 298},
        {"one-frame loop at the end of a tone, 96 kHz stereo", 96000, 2, 500, true, 499, true},
        {"one-frame loop at the end, 4 kHz", 4000, 1, 50, true, 49},
        {"two-frame loop at the end, 4 kHz", 4000, 1, 400, true, 398},
        {"hundred-frame loop of a tone, 44.1 kHz stereo", 44100, 2, 1000, true, 900, true},
        {"full-scale jumps at 30 kHz", 30000, 1, 3000, false, 0},
        {"full-scale jumps at 30 kHz, a 29-frame loop", 30000, 1, 57, true, 28},
        {"full-scale jumps at 30 kHz stereo", 30000, 2, 3000, false, 0},
        {"full-scale jumps at 30 kHz stereo, looped", 30000, 2, 3000, true, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        refmix::Effect e{{}, c.frames, c.channels, c.rate, c.loop, c.loop_start};
        for (uint32_t i = 0; i < c.frames; i++)
            for (uint32_t ch = 0; ch < c.channels; ch++)
                e.pcm.push_back(c.tone ? int16_t(std::lround(20000.0 * std::cos(
                                             6.283185307179586 * (440.0 + 110.0 * ch) * i / c.rate)))
                                       : int16_t((i * c.channels + ch) % 2 ? -32768 : 32767));
        const Sample s = sample_of(e);
        Mixer m;
        m.reset();
        ASSERT_EQ(m.start(&s, -1), 0);
        const size_t n = 3 * 44100;
        std::vector<int16_t> got(n * 2), want(n * 2);
        m.mix(nullptr, n, 100, got.data());
        refmix::Scene ref;
        ref.start(&e, 0);
        ref.mix(0, n, nullptr, 100, want.data());
        EXPECT_EQ(first_difference(got, want), -1);
        EXPECT_EQ(m.busy(), c.loop ? 1 : 0);
    }
}

// Random effects on random voices, started between mixes of random length over random music
// at random volumes, more voices than there are so the oldest are taken over: the mixer's
// output matches the plain one sample for sample.
TEST(AudsrvMixer, RandomVoicesMatchThePlainMixer)
{
    std::mt19937_64 rng(15);
    auto below = [&](uint64_t n) { return rng() % n; };
    for (int trial = 0; trial < 300; trial++) {
        SCOPED_TRACE(trial);
        RandomEffects fx(rng);
        std::vector<refmix::Effect> &effects = fx.effects;
        std::vector<Sample> &samples = fx.samples;

        const size_t total = 1 + below(12000);
        std::vector<int16_t> music;
        if (below(2))
            for (size_t i = 0; i < total * 2; i++)
                music.push_back(int16_t(rng()));
        const int volumes[] = {100, 75, 0, -5, 150, int(below(101))};
        const int volume = volumes[below(std::size(volumes))];

        Mixer m;
        m.reset();
        refmix::Scene ref;
        std::vector<int16_t> got(total * 2), want(total * 2);
        size_t voices = 1 + below(30);
        size_t t = 0;
        while (t < total) {
            // Starts come between two mixes, as the server's ticks and the game's calls do.
            while (voices > 0 && below(3) == 0) {
                const size_t k = below(effects.size());
                const int ch = below(5) == 0 ? int(below(24)) : -1;
                ASSERT_GE(m.start(&samples[k], ch), 0);
                ref.start(&effects[k], t, ch);
                voices--;
            }
            const size_t n = std::min(total - t, size_t(1 + below(3000)));
            m.mix(music.empty() ? nullptr : music.data() + t * 2, n, volume, got.data() + t * 2);
            t += n;
        }
        ref.mix(0, total, music.empty() ? nullptr : music.data(), volume, want.data());
        const long at = first_difference(got, want);
        ASSERT_EQ(at, -1) << "stereo frame " << at / 2 << " of " << total << ", "
                          << ref.starts() << " voices started";
    }
}

// Output nobody hears is skipped, not mixed: random pieces of it, among pieces mixed, leave
// every voice where mixing them would (the same place in its sample, or ended), so what is
// mixed after a skip is the same sound.
TEST(AudsrvMixer, SkippedOutputLeavesEveryVoiceWhereMixingWould)
{
    std::mt19937_64 rng(32);
    auto below = [&](uint64_t n) { return rng() % n; };
    for (int trial = 0; trial < 300; trial++) {
        SCOPED_TRACE(trial);
        RandomEffects fx(rng);
        std::vector<Sample> &samples = fx.samples;
        Mixer mixed, skipped;
        mixed.reset();
        skipped.reset();
        std::vector<int16_t> a, b;
        for (int piece = 0; piece < 20; piece++) {
            while (below(3) == 0) {
                const size_t k = below(samples.size());
                const int ch = below(5) == 0 ? int(below(24)) : -1;
                ASSERT_EQ(mixed.start(&samples[k], ch), skipped.start(&samples[k], ch));
            }
            const size_t n = 1 + below(3000);
            a.assign(n * 2, 0);
            b.assign(n * 2, 0);
            mixed.mix(nullptr, n, 100, a.data());
            if (below(2)) {
                skipped.skip(n);
            } else {
                skipped.mix(nullptr, n, 100, b.data());
                ASSERT_EQ(a, b) << "piece " << piece;
            }
            for (int v = 0; v < con::audsrv_detail::VOICES; v++) {
                ASSERT_EQ(mixed.voice(v).sample, skipped.voice(v).sample) << "voice " << v;
                ASSERT_EQ(mixed.voice(v).phase, skipped.voice(v).phase) << "voice " << v;
            }
        }
    }
}

TEST(AudsrvMixer, ASampleThatDoesNotHoldWhatItClaimsIsNotStarted)
{
    std::vector<int16_t> pcm(16, 1000);
    Sample good;
    good.pcm = pcm.data();
    good.frames = 8;
    good.channels = 2;
    struct Case {
        const char *name;
        Sample s;
    } cases[] = {
        {"no data", [&] { Sample s = good; s.pcm = nullptr; return s; }()},
        {"no frames", [&] { Sample s = good; s.frames = 0; return s; }()},
        {"no channels", [&] { Sample s = good; s.channels = 0; return s; }()},
        {"three channels", [&] { Sample s = good; s.channels = 3; return s; }()},
        {"loop start at the end", [&] { Sample s = good; s.loop = true; s.loop_start = 8; return s; }()},
    };
    Mixer m;
    m.reset();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(m.start(&c.s, -1), -1);
        EXPECT_EQ(m.start(&c.s, 3), -1);
    }
    EXPECT_EQ(m.busy(), 0);
    EXPECT_EQ(m.start(&good, -1), 0);
}
