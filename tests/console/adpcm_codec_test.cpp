// SPDX-License-Identifier: MIT
// The ADPCM sample codec: what it keeps of a signal, and which files it refuses and why.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "console/audsrv/adpcm.h"

namespace {

// Puts an ADPCM encoder and decoder through round trips, spoiled files and one block worked out by
// hand. The round trips decode through decode_all and measure the loss with snr_db, since the
// coding is lossy and samples cannot be compared for equality. The refusal tests alter a copy of a
// valid file and expect a reason back: parse_header and decode return nullptr for success and a
// text for failure, while the encoder signals refusal with an empty vector and decode_block with
// false. Each test builds its own data, so their order does not matter.
constexpr double PI = 3.14159265358979323846;

// Signal energy over error energy, in decibels: 20 dB means the error has at most a hundredth of
// the signal's energy. The loop runs over ref's length, so got must be at least as long.
double snr_db(const std::vector<int16_t> &ref, const std::vector<int16_t> &got)
{
    double s = 0, n = 0;
    for (size_t i = 0; i < ref.size(); i++) {
        s += double(ref[i]) * ref[i];
        double d = double(ref[i]) - got[i];
        n += d * d;
    }
    // The floor under the error energy keeps an exact match from dividing by zero.
    return 10 * std::log10(s / std::max(n, 1e-9));
}

// The header is parsed first because its count, which is per channel, times its channels gives the
// room decode needs. The checks do not stop the caller; h is handed back for it to inspect.
std::vector<int16_t> decode_all(const std::vector<uint8_t> &file, adpcm::Header &h)
{
    EXPECT_EQ(adpcm::parse_header(file.data(), file.size(), h), nullptr);
    std::vector<int16_t> pcm(size_t(h.sample_count) * h.channels);
    const char *why = adpcm::decode(file.data(), file.size(), pcm.data(), pcm.size());
    EXPECT_EQ(why, nullptr) << why;
    return pcm;
}

struct Signal {
    const char *name;
    uint32_t channels;
    uint32_t frames;
    // The signal's value, within -1 to 1, at frame i of channel c; a plain function pointer, so
    // the lambdas in the table cannot capture anything.
    double (*at)(uint32_t i, uint32_t c);
};

const Signal SIGNALS[] = {
    {"440 Hz tone", 1, 22050, [](uint32_t i, uint32_t) { return 0.7 * std::sin(2 * PI * 440 * i / 22050); }},
    {"quiet 3 kHz tone", 1, 4410, [](uint32_t i, uint32_t) { return 0.02 * std::sin(2 * PI * 3000 * i / 22050); }},
    {"chirp 100 Hz to 5 kHz", 1, 22050,
     [](uint32_t i, uint32_t) {
         // The frequency is the slope of the phase, 100 + 4900 * t: 100 Hz at the start and 5000
         // Hz at t = 1, where the 22050 frames end.
         double t = i / 22050.0;
         return 0.8 * std::sin(2 * PI * (100 * t + 2450 * t * t));
     }},
    {"stereo, different tones", 2, 11025,
     [](uint32_t i, uint32_t c) { return 0.6 * std::sin(2 * PI * (c ? 660 : 220) * i / 22050.0); }},
    // A length that is no multiple of 28: the last block is partly padding.
    {"tone of 1001 samples", 1, 1001, [](uint32_t i, uint32_t) { return 0.5 * std::sin(2 * PI * 1000 * i / 22050); }},
};

TEST(AdpcmCodec, EncodedTonesComeBackWithAtLeast20dB)
{
    for (const Signal &sig : SIGNALS) {
        SCOPED_TRACE(sig.name);
        std::vector<int16_t> pcm(size_t(sig.frames) * sig.channels);
        for (uint32_t i = 0; i < sig.frames; i++)
            for (uint32_t c = 0; c < sig.channels; c++)
                pcm[size_t(i) * sig.channels + c] = int16_t(std::lround(sig.at(i, c) * 32767));
        std::vector<uint8_t> file = adpcm::encode(pcm.data(), sig.frames, sig.channels, 22050);
        // An exact size, and fatal if wrong: the checks after it rely on a well-formed file.
        ASSERT_EQ(file.size(), adpcm::file_size(sig.channels, sig.frames));
        adpcm::Header h;
        std::vector<int16_t> back = decode_all(file, h);
        EXPECT_EQ(h.sample_rate, 22050u);
        EXPECT_EQ(h.channels, sig.channels);
        EXPECT_EQ(h.sample_count, sig.frames);
        EXPECT_FALSE(h.loop);
        EXPECT_GE(snr_db(pcm, back), 20.0);
        // Each channel on its own too: a channel mix-up would ruin one of them.
        for (uint32_t c = 0; c < sig.channels; c++) {
            // One channel picked out of the interleaved samples: in stereo, channel 1 is at 1, 3,
            // 5 and so on.
            std::vector<int16_t> a, b;
            for (uint32_t i = 0; i < sig.frames; i++) {
                a.push_back(pcm[size_t(i) * sig.channels + c]);
                b.push_back(back[size_t(i) * sig.channels + c]);
            }
            EXPECT_GE(snr_db(a, b), 20.0) << "channel " << c;
        }
    }
}

TEST(AdpcmCodec, FullScaleSquareDoesNotWrapAround)
{
    // Hard edges at full scale push the predictor past the 16-bit range: the decoder must
    // clamp, never wrap to the opposite sign.
    std::vector<int16_t> pcm(2800);
    // Runs of 50 samples, low first. As 50 is no multiple of the 28 samples in a block, the edges
    // fall at different places within the blocks.
    for (size_t i = 0; i < pcm.size(); i++) pcm[i] = (i / 50) % 2 ? 32767 : -32768;
    std::vector<uint8_t> file = adpcm::encode(pcm.data(), uint32_t(pcm.size()), 1, 44100);
    adpcm::Header h;
    std::vector<int16_t> back = decode_all(file, h);
    EXPECT_GE(snr_db(pcm, back), 15.0);
    // The first six samples after each edge are left out, as the decoded signal may still be
    // catching up with the jump; from the seventh on, a wrong sign means a wrap.
    for (size_t i = 0; i < pcm.size(); i++)
        if (i % 50 > 5) {
            ASSERT_EQ(back[i] > 0, pcm[i] > 0) << "sample " << i;
        }
}

TEST(AdpcmCodec, LoopIsRecordedInHeaderAndBlockFlags)
{
    std::vector<int16_t> pcm(100, 1000);
    // 100 samples take four blocks, three full ones and 16 samples in the last; the loop start of
    // 60 lies in block 60 / 28 = 2, counted from 0.
    std::vector<uint8_t> file = adpcm::encode(pcm.data(), 100, 1, 22050, true, 60);
    adpcm::Header h;
    ASSERT_EQ(adpcm::parse_header(file.data(), file.size(), h), nullptr);
    EXPECT_TRUE(h.loop);
    EXPECT_EQ(h.loop_start, 60u);
    const uint8_t *blocks = file.data() + adpcm::HEADER_SIZE;
    for (uint32_t b = 0; b < 4; b++) {
        const uint8_t flags = blocks[b * adpcm::BLOCK_SIZE + 1];
        // The loop flag is expected on every block, even those before the loop start; the start
        // and end flags mark one block each.
        EXPECT_TRUE(flags & adpcm::FLAG_LOOP) << b;
        EXPECT_EQ((flags & adpcm::FLAG_LOOP_START) != 0, b == 2) << b;   // sample 60 is in block 2
        EXPECT_EQ((flags & adpcm::FLAG_END) != 0, b == 3) << b;
    }
}

// Each call has one argument wrong. The buffer of 64 would hold even the 30 samples that three
// channels of 10 frames ask for, so no call but the null one points at too little data.
TEST(AdpcmCodec, EncoderRefusesArgumentsOutOfRange)
{
    std::vector<int16_t> pcm(64, 0);
    EXPECT_TRUE(adpcm::encode(pcm.data(), 0, 1, 22050).empty());
    EXPECT_TRUE(adpcm::encode(nullptr, 10, 1, 22050).empty());
    EXPECT_TRUE(adpcm::encode(pcm.data(), 10, 3, 22050).empty());
    EXPECT_TRUE(adpcm::encode(pcm.data(), 10, 1, 100).empty());
    // A loop start must be below the sample count: with 10 samples the last valid start is 9.
    EXPECT_TRUE(adpcm::encode(pcm.data(), 10, 1, 22050, true, 10).empty());
}

// A valid 2-block mono file to spoil, one field at a time.
std::vector<uint8_t> good_file()
{
    // 50 samples fill one block and 22 places of the second. Any count from 29 to 56 needs the
    // same two blocks, which is why 28 and 57 serve below as counts that do not fit the file.
    std::vector<int16_t> pcm(50);
    for (size_t i = 0; i < pcm.size(); i++) pcm[i] = int16_t(i * 300);
    return adpcm::encode(pcm.data(), 50, 1, 22050);
}

// Writes the low byte first, over bytes that must already exist: the vector is not grown.
void put16(std::vector<uint8_t> &f, size_t at, uint32_t v)
{
    f[at] = uint8_t(v);
    f[at + 1] = uint8_t(v >> 8);
}
// Low byte first as well: 1000000, which is 0x000F4240, goes in as 40 42 0F 00.
void put32(std::vector<uint8_t> &f, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++) f[at + i] = uint8_t(v >> (8 * i));
}

TEST(AdpcmCodec, LyingOrTruncatedHeadersAreRefusedWithAReason)
{
    struct Case {
        const char *name;
        void (*spoil)(std::vector<uint8_t> &);
        const char *reason_has;
    };
    // The offsets written to are 6 for the version, 8 for the rate, 12 for the channels, 14 for
    // the loop flag, 16 for the sample count and 20 for the loop start. Claiming stereo doubles
    // the blocks needed from two to four, so the file comes out too short.
    const Case cases[] = {
        {"empty", [](std::vector<uint8_t> &f) { f.clear(); }, "truncated"},
        {"header cut short", [](std::vector<uint8_t> &f) { f.resize(adpcm::HEADER_SIZE - 1); }, "truncated"},
        {"bad magic", [](std::vector<uint8_t> &f) { f[0] = 'X'; }, "magic"},
        {"magic without its zero", [](std::vector<uint8_t> &f) { f[5] = 'S'; }, "magic"},
        {"version 2", [](std::vector<uint8_t> &f) { put16(f, 6, 2); }, "version"},
        {"version 0", [](std::vector<uint8_t> &f) { put16(f, 6, 0); }, "version"},
        {"rate 0", [](std::vector<uint8_t> &f) { put32(f, 8, 0); }, "rate"},
        {"rate too high", [](std::vector<uint8_t> &f) { put32(f, 8, 1000000); }, "rate"},
        {"no channels", [](std::vector<uint8_t> &f) { put16(f, 12, 0); }, "channel"},
        {"three channels", [](std::vector<uint8_t> &f) { put16(f, 12, 3); }, "channel"},
        {"loop flag 2", [](std::vector<uint8_t> &f) { put16(f, 14, 2); }, "loop"},
        {"loop start without loop", [](std::vector<uint8_t> &f) { put32(f, 20, 5); }, "loop"},
        {"loop start past the end", [](std::vector<uint8_t> &f) { put16(f, 14, 1), put32(f, 20, 50); }, "loop"},
        {"no samples", [](std::vector<uint8_t> &f) { put32(f, 16, 0); }, "count"},
        {"huge count", [](std::vector<uint8_t> &f) { put32(f, 16, 0xFFFFFFFFu); }, "count"},
        {"count needs more blocks", [](std::vector<uint8_t> &f) { put32(f, 16, 57); }, "shorter"},
        {"count needs fewer blocks", [](std::vector<uint8_t> &f) { put32(f, 16, 28); }, "longer"},
        {"stereo claimed for mono data", [](std::vector<uint8_t> &f) { put16(f, 12, 2); }, "shorter"},
        {"last block cut", [](std::vector<uint8_t> &f) { f.pop_back(); }, "shorter"},
        {"trailing byte", [](std::vector<uint8_t> &f) { f.push_back(0); }, "longer"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> f = good_file();
        c.spoil(f);
        adpcm::Header h;
        // A marker value, to show whether a refused parse wrote to the record.
        h.sample_count = 12345;
        const char *why = adpcm::parse_header(f.data(), f.size(), h);
        ASSERT_NE(why, nullptr);
        EXPECT_NE(std::string(why).find(c.reason_has), std::string::npos) << why;
        EXPECT_EQ(h.sample_count, 12345u) << "a refused header must leave the record alone";
        // decode takes the raw file, so it has to refuse by itself. 64 places are more than the
        // valid file's 50 samples, so a lack of room does not explain the refusal where count and
        // channels are untouched.
        std::vector<int16_t> out(64);
        EXPECT_NE(adpcm::decode(f.data(), f.size(), out.data(), out.size()), nullptr);
    }
}

TEST(AdpcmCodec, DecoderRefusesBadBlocksAndShortBuffers)
{
    const std::vector<uint8_t> good = good_file();
    std::vector<int16_t> out(50);
    // Shows that the file is good and 50 places are just enough, so the refusals after it come
    // from the one thing changed.
    ASSERT_EQ(adpcm::decode(good.data(), good.size(), out.data(), out.size()), nullptr);
    EXPECT_NE(adpcm::decode(good.data(), good.size(), out.data(), 49), nullptr);
    EXPECT_NE(adpcm::decode(good.data(), good.size(), nullptr, 50), nullptr);

    struct Case {
        const char *name;
        uint8_t byte0, byte1;
    };
    // The first byte holds the filter in its high half and the shift in its low half: 0x52 is
    // filter 5 with shift 2, 0x0D is filter 0 with shift 13.
    const Case bad[] = {{"filter 5", 0x52, 0}, {"filter 15", 0xF0, 0}, {"shift 13", 0x0D, 0},
                        {"unknown flag bit", 0x00, 0x80}};
    for (const Case &c : bad) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> f = good;
        // Spoiling the second block rather than the first shows that decode checks beyond the
        // start of the data.
        f[adpcm::HEADER_SIZE + adpcm::BLOCK_SIZE] = c.byte0;   // the second block
        f[adpcm::HEADER_SIZE + adpcm::BLOCK_SIZE + 1] = c.byte1;
        EXPECT_NE(adpcm::decode(f.data(), f.size(), out.data(), out.size()), nullptr);
        adpcm::History hist;
        int16_t block[adpcm::SAMPLES_PER_BLOCK];
        EXPECT_FALSE(adpcm::decode_block(&f[adpcm::HEADER_SIZE + adpcm::BLOCK_SIZE], hist, block));
    }
}

TEST(AdpcmCodec, EveryCutAndEveryByteChangeIsEitherRefusedOrDecodedInBounds)
{
    // Stereo, so the header's channel count and the block order both matter.
    std::vector<int16_t> pcm(2 * 60);
    // The multiplication scatters the bits, giving noise that is the same on each run.
    for (size_t i = 0; i < pcm.size(); i++) pcm[i] = int16_t((i * 2654435761u) >> 16);
    const std::vector<uint8_t> good = adpcm::encode(pcm.data(), 60, 2, 22050);
    ASSERT_FALSE(good.empty());
    auto check = [](const std::vector<uint8_t> &f) {
        adpcm::Header h;
        // A refusal is a good outcome here; only an accepted header has more to prove.
        if (adpcm::parse_header(f.data(), f.size(), h) != nullptr) return;
        ASSERT_EQ(f.size(), adpcm::file_size(h.channels, h.sample_count));
        // Exactly the room the header asks for: the sanitizers catch any write beyond it.
        std::vector<int16_t> out(size_t(h.sample_count) * h.channels);
        // The result is ignored on purpose, since a changed block may be refused or decoded; what
        // counts is staying within the buffers.
        adpcm::decode(f.data(), f.size(), out.data(), out.size());
    };
    // Every shorter length from 0 up, each as its own vector, so a read past the cut leaves that
    // vector's data.
    for (size_t n = 0; n < good.size(); n++) check(std::vector<uint8_t>(good.begin(), good.begin() + long(n)));
    for (size_t at = 0; at < good.size(); at++)
        for (int v : {0x00, 0x01, 0x02, 0x7F, 0x80, 0xFF}) {
            // A fresh copy for each value, so only one byte differs at a time.
            std::vector<uint8_t> f = good;
            f[at] = uint8_t(v);
            check(f);
        }
}

TEST(AdpcmCodec, BlockDecoderFollowsTheFormatArithmetic)
{
    // Filter 1 (60/64 of the last sample, rounded), shift 12 (a nibble is worth 1): after
    // a history of 1000 the nibbles 7, -8, 1, 0 give 938 + 7, then 886 - 8, and so on.
    uint8_t block[16] = {0x1C, 0, 0x87, 0x01};
    adpcm::History h{1000, 0};
    int16_t out[28];
    ASSERT_TRUE(adpcm::decode_block(block, h, out));
    int s1 = 1000;
    const int nib[4] = {7, -8, 1, 0};
    for (int i = 0; i < 4; i++) {
        // Gives 945, 878, 824 and 773 in turn. The nibbles are taken low half first, so the byte
        // 0x87 is 7 and then -8.
        s1 = (s1 * 60 + 32) / 64 + nib[i];
        EXPECT_EQ(out[i], s1) << i;
    }
    // The history must end as the block's last two samples, newest first, for the next block to
    // carry on from them.
    EXPECT_EQ(h.s1, out[27]);
    EXPECT_EQ(h.s2, out[26]);
}

}  // namespace
