// The mixer on its own: resampling that joins blocks without a click, looping, saturation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "console/audsrv_mixer.h"
#include "console/audsrv_test_util.h"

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
