// SPDX-License-Identifier: MIT
// libxmp's mixer while nobody hears the sound: the frame it keeps is the one its own loop mixes.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include <xmp.h>

#include "console/control/audsrv.h"

extern "C" {
#include "common.h"
#include "mixer.h"

void __real_libxmp_mix_stereo_16bit_linear(struct mixer_voice *vi, int *buffer, int count, int vl,
                                           int vr, int step, int ramp, int delta_l, int delta_r);
void __wrap_libxmp_mix_stereo_16bit_linear(struct mixer_voice *vi, int *buffer, int count, int vl,
                                           int vr, int step, int ramp, int delta_l, int delta_r);
}

namespace {

struct Heard {
    explicit Heard(bool on) { con::audsrv_set_heard(on); }
    ~Heard() { con::audsrv_set_heard(true); }
};

}  // namespace

// Random voices (positions with and without a fraction, slow and fast steps, every kind of
// volume ramp, full-scale samples) over a buffer that already holds other voices: unheard,
// the last frame gains exactly what libxmp's own mixer adds to it, which is all that its
// click removal reads back; heard, the whole buffer is libxmp's own.
TEST(XmpQuiet, TheLastFrameIsTheMixersOwnAndHeardIsUntouched)
{
    std::mt19937 rng(32);
    auto below = [&](uint32_t n) { return int(rng() % n); };
    // Noise, full-scale jumps and quiet noise.
    std::vector<int16> styles[3];
    for (int style = 0; style < 3; style++)
        for (int i = 0; i < 1 << 16; i++)
            styles[style].push_back(style == 0   ? int16(rng())
                                    : style == 1 ? int16(below(2) ? 32767 : -32768)
                                                 : int16(below(201) - 100));
    for (int trial = 0; trial < 4000; trial++) {
        SCOPED_TRACE(trial);
        const std::vector<int16> &pcm = styles[below(3)];
        mixer_voice vi{};
        vi.sptr = const_cast<int16 *>(pcm.data());
        const int steps[] = {1 << 16, 1 << 15, 3 << 16, 1, below(1 << 18) + 1};
        const int step = steps[below(5)];
        const int count = below(8) == 0 ? 1 : below(2000) + 1;
        const double whole = below(1000);
        vi.pos = below(2) ? whole : whole + below(65536) / 65536.0;
        vi.old_vl = below(64 * 256 * 2) - 64 * 256;
        vi.old_vr = below(64 * 256 * 2) - 64 * 256;
        const int vl = below(64 * 2) - 64, vr = below(64 * 2) - 64;
        const int ramps[] = {0, count, count - 1, below(count + 1), count + below(50)};
        const int ramp = ramps[below(5)];
        const int delta_l = below(3) ? below(513) - 256 : 0;
        const int delta_r = below(3) ? below(513) - 256 : 0;
        ASSERT_LT(vi.pos + double(count) * step / 65536 + 2, double(pcm.size()));

        std::vector<int> before(size_t(count) * 2);
        for (int &x : before)
            x = int(rng() % 2000001) - 1000000;
        std::vector<int> real = before, quiet = before, heard = before;
        const mixer_voice start = vi;
        __real_libxmp_mix_stereo_16bit_linear(&vi, real.data(), count, vl, vr, step, ramp,
                                              delta_l, delta_r);
        {
            Heard off(false);
            __wrap_libxmp_mix_stereo_16bit_linear(&vi, quiet.data(), count, vl, vr, step, ramp,
                                                  delta_l, delta_r);
        }
        __wrap_libxmp_mix_stereo_16bit_linear(&vi, heard.data(), count, vl, vr, step, ramp,
                                              delta_l, delta_r);
        const size_t last = size_t(count - 1) * 2;
        EXPECT_EQ(quiet[last] - before[last], real[last] - before[last]) << "right";
        EXPECT_EQ(quiet[last + 1] - before[last + 1], real[last + 1] - before[last + 1]) << "left";
        EXPECT_EQ(heard, real);
        // The voice itself is libxmp's to move on: the mixer leaves it as it was.
        EXPECT_EQ(memcmp(&vi, &start, sizeof vi), 0);
    }
}
