// SPDX-License-Identifier: MIT
// The six generated sound effects and the audio server's module image, as the console will read them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "console/audsrv/adpcm.h"
#include "support/test_support.h"

namespace {

// Checks generated audio files under VOLTWING_DATA by reading them whole and taking them apart.
// The sound test runs the console's own ADPCM parser and decoder, then judges length, loudness and
// the end samples. The module test walks the image's fields with le32 and recomputes its checksum
// with crc32_of.
std::string data(const std::string &rel) { return std::string(VOLTWING_DATA) + "/" + rel; }

TEST(AssetSounds, SixEffectsDecodeWithFittingLengthsAndNoClicks)
{
    struct Effect {
        const char *name;
        double min_s, max_s;
    };
    const Effect effects[] = {{"fall", 0.7, 1.3},  {"throw", 0.08, 0.25}, {"enemy", 0.2, 0.45},
                              {"hit", 0.2, 0.45},  {"ui", 0.05, 0.15},    {"success", 0.5, 1.1}};
    for (const Effect &e : effects) {
        SCOPED_TRACE(e.name);
        std::string bytes = testsupport::read_file(data(std::string("assets/adpcm/") + e.name + ".sad"));
        adpcm::Header h;
        // parse_header and decode return null on success and otherwise a text saying what was
        // wrong.
        const char *why = adpcm::parse_header(bytes.data(), bytes.size(), h);
        ASSERT_EQ(why, nullptr) << why;
        EXPECT_EQ(h.channels, 1u);
        EXPECT_FALSE(h.loop);
        const double seconds = double(h.sample_count) / h.sample_rate;
        EXPECT_GE(seconds, e.min_s);
        EXPECT_LE(seconds, e.max_s);
        std::vector<int16_t> pcm(h.sample_count);
        ASSERT_EQ(adpcm::decode(bytes.data(), bytes.size(), pcm.data(), pcm.size()), nullptr);
        int peak = 0;
        for (int16_t s : pcm) peak = std::max(peak, std::abs(int(s)));
        // The loudest sample must exceed 10922, a third of the 16-bit maximum.
        EXPECT_GT(peak, 32767 / 3) << "too quiet to hear over the music";
        // Effects start and stop near silence, so they never click.
        EXPECT_LT(std::abs(int(pcm.front())), 1500);
        EXPECT_LT(std::abs(int(pcm.back())), 1500);
    }
}

// Bitwise CRC-32 (the zlib polynomial), written out so the check does not lean on the
// same library that made the image.
uint32_t crc32_of(const uint8_t *p, size_t n)
{
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; i++) {
        c ^= p[i];
        // 0u - (c & 1) is all ones when the low bit is set and 0 otherwise, so the polynomial is
        // applied without a branch.
        for (int k = 0; k < 8; k++) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    // The final inversion is part of this CRC; for n of 0 it gives 0.
    return ~c;
}

uint32_t le32(const std::string &b, size_t at)
{
    // The uint8_t casts stop bytes from 0x80 up being sign-extended over the others. Bytes 78 56
    // 34 12 give 0x12345678.
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

TEST(AssetIrx, AudioServerImageHasItsLayoutAndCrc)
{
    std::string b = testsupport::read_file(data("audsrv.irx"));
    ASSERT_GE(b.size(), 24u);
    // memcmp with a length of 8 takes in the two null bytes, where a string compare would stop.
    EXPECT_EQ(0, std::memcmp(b.data(), "VWIRX\x1a\0\0", 8));
    EXPECT_EQ(le32(b, 8), 1u);
    const uint32_t n = le32(b, 12);
    ASSERT_GE(n, 1u);
    ASSERT_LE(n, 32u);
    EXPECT_EQ(b.substr(16, n), "audsrv");
    const uint32_t size = le32(b, 16 + n);
    EXPECT_LE(size, 1u << 20);
    // The fixed fields take 24 bytes. With the 6-letter name, size sits at 22, the body at 26 and
    // the checksum at 26 + size, which ends the file exactly.
    ASSERT_EQ(b.size(), 24u + n + size);
    EXPECT_NE(b.substr(20 + n, size).find("audio server"), std::string::npos);
    // The checksum covers all bytes before its own four.
    EXPECT_EQ(le32(b, 20 + n + size), crc32_of(reinterpret_cast<const uint8_t *>(b.data()), b.size() - 4));
}

}  // namespace
