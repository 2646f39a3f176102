// SPDX-License-Identifier: MIT
// The audio server's ADPCM sample format ("VWSAD"): header check, block decoding and the encoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace adpcm {

// Layout (all little-endian), 24 bytes:
//   0  magic "VWSAD\0"          6  u16 version (1)
//   8  u32 sample rate (Hz)     12 u16 channels (1 or 2)
//   14 u16 loop flag (0 or 1)   16 u32 sample count (frames per channel)
//   20 u32 loop start (frame; 0 unless looping, below the count when looping)
// followed by 16-byte blocks of 28 samples; stereo alternates one block per channel.
constexpr size_t HEADER_SIZE = 24;
constexpr size_t BLOCK_SIZE = 16;
constexpr uint32_t SAMPLES_PER_BLOCK = 28;
constexpr uint16_t VERSION = 1;
constexpr uint32_t MIN_RATE = 4000;
constexpr uint32_t MAX_RATE = 96000;
constexpr uint32_t MAX_CHANNELS = 2;
// About 6 minutes at 44100 Hz: far more than an effect needs, small enough that a lying
// header can never make a reader allocate without bound.
constexpr uint32_t MAX_SAMPLES = 1u << 24;

// Block byte 1: flags.
constexpr uint8_t FLAG_END = 0x01;         // last block of its channel
constexpr uint8_t FLAG_LOOP = 0x02;        // the sample loops (set on every block of a looping sample)
constexpr uint8_t FLAG_LOOP_START = 0x04;  // this block holds the loop start
constexpr uint8_t FLAG_KNOWN = FLAG_END | FLAG_LOOP | FLAG_LOOP_START;

constexpr int FILTERS = 5;
constexpr int MAX_SHIFT = 12;

struct Header {
    uint16_t version = 0;
    uint32_t sample_rate = 0;
    uint32_t channels = 0;
    bool loop = false;
    uint32_t sample_count = 0;   // frames per channel
    uint32_t loop_start = 0;
};

// Blocks one channel needs for `frames` samples.
uint32_t blocks_per_channel(uint32_t frames);
// The exact file size a header declares.
size_t file_size(uint32_t channels, uint32_t frames);

// Checks a whole file (header and the size of the data). Returns nullptr when it can be
// used, otherwise a one-line reason; `out` is filled only on success.
const char *parse_header(const void *data, size_t size, Header &out);

// Decoder state of one channel: the two previous output samples.
struct History {
    int s1 = 0;
    int s2 = 0;
};
// Decodes one 16-byte block into 28 samples. Returns false for a block with an unknown
// filter, a shift above MAX_SHIFT or unknown flag bits (out is then silence).
bool decode_block(const uint8_t *block, History &h, int16_t *out);

// Decodes a whole checked file into `out` (interleaved, sample_count * channels samples).
// Returns nullptr on success or a one-line reason (bad header, out too small, bad block).
const char *decode(const void *data, size_t size, int16_t *out, size_t out_samples);

// Encodes interleaved 16-bit PCM. Each block takes the filter and shift that give the
// smallest squared error against the input. An empty input yields an empty vector, as do
// arguments out of range.
std::vector<uint8_t> encode(const int16_t *pcm, uint32_t frames, uint32_t channels,
                            uint32_t sample_rate, bool loop = false, uint32_t loop_start = 0);

}  // namespace adpcm
