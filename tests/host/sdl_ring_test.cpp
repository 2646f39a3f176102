// SPDX-License-Identifier: MIT
// The window host's sound queue on simulated clocks: order kept, latency trimmed, gaps silent.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/sdl/ring.h"

namespace {

using host::AudioRing;

constexpr size_t BLOCK = 1024;   // what the console mixes at a time
constexpr size_t PULL = 512;     // what the device takes at a time

// Frame n of the console's output carries n on both channels, so order can be checked.
struct Producer {
    int16_t next = 1;
    void push(AudioRing &ring, size_t frames)
    {
        std::vector<int16_t> block(frames * 2);
        for (size_t i = 0; i < frames; ++i) {
            block[i * 2] = block[i * 2 + 1] = next;
            next = int16_t(next == 32767 ? 1 : next + 1);
        }
        ring.push(block.data(), frames);
    }
};

// What the device heard: every frame is silence or the next console frame after the last
// one heard (skips allowed only where frames were dropped).
struct Listener {
    int16_t last = 0;
    uint64_t silent = 0, heard = 0, skipped = 0;
    bool mixed_channels = false;
    void pull(AudioRing &ring)
    {
        std::vector<int16_t> out(PULL * 2, -1);
        ring.pull(out.data(), PULL);
        for (size_t i = 0; i < PULL; ++i) {
            const int16_t v = out[i * 2];
            mixed_channels |= out[i * 2 + 1] != v;
            if (v == 0) {
                ++silent;
                continue;
            }
            const int16_t expected = int16_t(last == 32767 || last == 0 ? 1 : last + 1);
            if (last != 0 && v != expected)
                skipped += uint64_t(v > last ? v - last - 1 : 32767 - last + v - 1);
            last = v;
            ++heard;
        }
    }
};

// Runs both clocks for `seconds`: a block every `block_us` (plus `jitter_us` on every other
// one), a pull every `pull_us`. Returns the largest number of frames waiting after a push.
size_t run(AudioRing &ring, Producer &p, Listener &l, double seconds, double block_us,
           double pull_us, double jitter_us = 0)
{
    double next_block = 0, next_pull = pull_us / 2;
    size_t worst = 0;
    int blocks = 0;
    while (next_block < seconds * 1e6 || next_pull < seconds * 1e6) {
        const double due = next_block + ((blocks % 2) ? jitter_us : 0);
        if (due <= next_pull) {
            p.push(ring, BLOCK);
            worst = std::max(worst, ring.queued());
            ++blocks;
            next_block += block_us;
        } else {
            l.pull(ring);
            next_pull += pull_us;
        }
    }
    return worst;
}

constexpr double BLOCK_US = 1e6 * BLOCK / 44100;
constexpr double PULL_US = 1e6 * PULL / 44100;

TEST(AudioRing, MatchedClocksWithJitterPlayEveryFrameInOrderWithoutGaps)
{
    AudioRing ring(PULL);
    Producer p;
    Listener l;
    // Every other block 4 ms late: the slack must cover it without clicks.
    const size_t worst = run(ring, p, l, 10, BLOCK_US, PULL_US, 4000);
    EXPECT_FALSE(l.mixed_channels);
    EXPECT_EQ(ring.dropped(), 0u);
    EXPECT_EQ(l.skipped, 0u);
    // The start (before the first block) is silence by design and counts as no underrun.
    EXPECT_LE(ring.underruns(), 1u);
    EXPECT_GT(l.heard, 44100u * 9);
    EXPECT_LE(worst, BLOCK + PULL * 2) << "too much waits: effects would be heard late";
}

TEST(AudioRing, ConsoleRunningAheadIsTrimmedNotQueued)
{
    AudioRing ring(PULL);
    Producer p;
    Listener l;
    // The console's clock 2% fast: without trimming the queue would grow by 880 frames/s.
    const size_t worst = run(ring, p, l, 20, BLOCK_US / 1.02, PULL_US);
    EXPECT_GT(ring.dropped(), 0u);
    EXPECT_EQ(l.skipped, ring.dropped()) << "every frame not heard was counted as dropped";
    EXPECT_LE(worst, BLOCK + PULL * 3) << "the queue grew: the latency is not held";
}

TEST(AudioRing, DeviceRunningAheadHearsSilenceInTheGapsAndNothingTwice)
{
    AudioRing ring(PULL);
    Producer p;
    Listener l;
    // The device 5% fast (as SDL's file-writing driver is): gaps of silence, counted.
    run(ring, p, l, 10, BLOCK_US, PULL_US / 1.05);
    EXPECT_GT(ring.underruns(), 10u);
    EXPECT_EQ(l.skipped, 0u) << "frames were lost or repeated around the gaps";
    EXPECT_EQ(ring.dropped(), 0u);
}

TEST(AudioRing, AFloodKeepsTheNewestFramesWithinTheRing)
{
    AudioRing ring(PULL);
    Producer p;
    for (int i = 0; i < 20; ++i)
        p.push(ring, BLOCK);
    EXPECT_EQ(ring.queued(), AudioRing::CAPACITY);
    EXPECT_EQ(ring.dropped(), 20 * BLOCK - AudioRing::CAPACITY);
    std::vector<int16_t> out(2);
    ring.pull(out.data(), 1);
    EXPECT_EQ(out[0], int16_t(20 * BLOCK - AudioRing::CAPACITY + 1)) << "not the oldest kept";
    // One push larger than the ring keeps its end.
    AudioRing big(PULL);
    Producer q;
    q.push(big, AudioRing::CAPACITY + 100);
    big.pull(out.data(), 1);
    EXPECT_EQ(out[0], int16_t(101));
    EXPECT_EQ(big.dropped(), 100u);
}

}  // namespace
