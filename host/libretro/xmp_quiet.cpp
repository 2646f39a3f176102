// SPDX-License-Identifier: MIT
// libxmp's 16-bit stereo mixer, cut to the one frame it keeps while nobody hears the sound.
//
// Stands in at link time (--wrap) for the mixer libxmp's softmixer calls for the game's
// module. While the audio server is heard it is libxmp's own; while it is not (a state being
// replayed), the block libxmp renders is dropped, and the only thing its mixing leaves behind
// is the last frame's sample of each voice, which libxmp keeps for its click removal
// (mixer_voice::sleft and sright: that frame of the buffer less what was there before). So
// only that frame is mixed, as libxmp's own loop would reach it. Where each voice is in its
// sample and its volume ramp are libxmp's to move on, and it does.
#include <cstdint>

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

void __wrap_libxmp_mix_stereo_16bit_linear(struct mixer_voice *vi, int *buffer, int count, int vl,
                                           int vr, int step, int ramp, int delta_l, int delta_r)
{
    if (con::audsrv_heard() || count <= 0) {
        __real_libxmp_mix_stereo_16bit_linear(vi, buffer, count, vl, vr, step, ramp, delta_l,
                                              delta_r);
        return;
    }
    // The mixer's start, in its own conversions: a whole position and a 16-bit fraction.
    const int16 *sptr = static_cast<const int16 *>(vi->sptr);
    unsigned int pos = vi->pos;
    const int frac0 = (1 << SMIX_SHIFT) * (vi->pos - (int)vi->pos);
    // Its loop adds `step` to the fraction and carries the whole part into the position once
    // a frame; after count - 1 frames that is one sum.
    const int64_t moved = int64_t(frac0) + int64_t(count - 1) * step;
    pos += unsigned(moved >> SMIX_SHIFT);
    const int frac = int(moved & SMIX_MASK);
    const int smp_l1 = sptr[pos];
    const int smp_dt = sptr[pos + 1] - smp_l1;
    const int smp_in = smp_l1 + (((frac >> 1) * smp_dt) >> (SMIX_SHIFT - 1));
    // The first count - ramp frames ramp the volume from the voice's last one; the rest,
    // the last frame among them whenever ramp > 0, are at the new volume.
    int right = vr, left = vl;
    if (ramp <= 0) {
        right = int(unsigned(vi->old_vr) + unsigned(count - 1) * unsigned(delta_r)) >> 8;
        left = int(unsigned(vi->old_vl) + unsigned(count - 1) * unsigned(delta_l)) >> 8;
    }
    buffer[2 * (count - 1)] += smp_in * right;
    buffer[2 * (count - 1) + 1] += smp_in * left;
}
