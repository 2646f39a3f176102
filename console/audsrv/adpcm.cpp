// SPDX-License-Identifier: MIT
// The ADPCM sample codec: header checks, decoding for the audio server, encoding for the tools.
#include "console/audsrv/adpcm.h"

#include <cstring>

namespace adpcm {
namespace {

// Prediction coefficient pairs in 1/64: filter 0 is no prediction, 1 first order, 2..4
// second order tuned for progressively lower frequencies.
constexpr int COEF[FILTERS][2] = {{0, 0}, {60, 0}, {115, -52}, {98, -55}, {122, -60}};

// The closing zero belongs to the magic: all six bytes are compared, and the version field starts
// right after them at offset 6.
const uint8_t MAGIC[6] = {'V', 'W', 'S', 'A', 'D', 0};

uint16_t rd16(const uint8_t *p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t rd32(const uint8_t *p)
{
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would be
    // shifted into the sign bit. Reading bytewise also works at any alignment and host byte order.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
void wr16(uint8_t *p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void wr32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

int clamp16(int v) { return v < -32768 ? -32768 : v > 32767 ? 32767 : v; }

int predict(const History &h, int filter)
{
    // Adding 32, half of 64, makes the shift round to nearest. With filter 1 and s1 = 100 this is
    // (6000 + 32) >> 6 = 94.
    return (h.s1 * COEF[filter][0] + h.s2 * COEF[filter][1] + 32) >> 6;
}

// Runs one block through the decoder's arithmetic with a given filter and shift, choosing
// each nibble; returns the squared error and, when `nibbles` is given, stores the choices.
int64_t trial(const int *x, uint32_t n, History h, int filter, int shift, int8_t *nibbles,
              History *after, int16_t *decoded)
{
    // A larger shift means finer steps: shift 12 gives step 1 and reaches -8..7 around the
    // prediction, shift 0 gives step 4096 and reaches -32768..28672.
    const int step = 1 << (MAX_SHIFT - shift);
    int64_t err = 0;
    for (uint32_t i = 0; i < SAMPLES_PER_BLOCK; i++) {
        // Positions past the end of the input aim at silence and still get a nibble, but do not
        // count towards the error.
        const int target = i < n ? x[i] : 0;
        const int pred = predict(h, filter);
        const int residual = target - pred;
        // Round to the nearest step, halves away from zero.
        int q = residual >= 0 ? (residual + step / 2) / step : -((-residual + step / 2) / step);
        if (q > 7) q = 7;
        if (q < -8) q = -8;
        // This must stay the same arithmetic as decode_block. The next prediction builds on the
        // decoded value, not the input, so any difference would grow from sample to sample.
        const int out = clamp16(q * step + pred);
        if (i < n) {
            // One squared difference can reach 65535 * 65535, which does not fit in 32 bits.
            const int64_t d = int64_t(out) - target;
            err += d * d;
        }
        if (nibbles) nibbles[i] = int8_t(q);
        if (decoded) decoded[i] = int16_t(out);
        h.s2 = h.s1;
        h.s1 = out;
    }
    // h is the function's own copy, so the caller's history moves on only when it passes `after`.
    if (after) *after = h;
    return err;
}

}  // namespace

uint32_t blocks_per_channel(uint32_t frames)
{
    // Rounds up, so a partly filled last block counts: 28 frames need 1 block, 29 need 2. The sum
    // cannot wrap for counts up to MAX_SAMPLES.
    return (frames + SAMPLES_PER_BLOCK - 1) / SAMPLES_PER_BLOCK;
}

size_t file_size(uint32_t channels, uint32_t frames)
{
    // 29 stereo frames take 24 + 2 * 2 * 16 = 88 bytes.
    return HEADER_SIZE + size_t(channels) * blocks_per_channel(frames) * BLOCK_SIZE;
}

const char *parse_header(const void *data, size_t size, Header &out)
{
    const uint8_t *p = static_cast<const uint8_t *>(data);
    // Has to come first, since the fixed offsets below are read without further length checks.
    if (!p || size < HEADER_SIZE) return "truncated header";
    if (std::memcmp(p, MAGIC, sizeof MAGIC) != 0) return "not a VWSAD sample (bad magic)";
    Header h;
    h.version = rd16(p + 6);
    h.sample_rate = rd32(p + 8);
    h.channels = rd16(p + 12);
    const uint16_t loop = rd16(p + 14);
    h.sample_count = rd32(p + 16);
    h.loop_start = rd32(p + 20);
    if (h.version != VERSION) return "unsupported version";
    if (h.sample_rate < MIN_RATE || h.sample_rate > MAX_RATE) return "sample rate out of range";
    if (h.channels < 1 || h.channels > MAX_CHANNELS) return "channel count out of range";
    if (loop > 1) return "bad loop flag";
    h.loop = loop == 1;
    if (h.sample_count < 1 || h.sample_count > MAX_SAMPLES) return "sample count out of range";
    // A looping sample must start its loop inside the data; one that does not loop must store 0.
    if (h.loop ? h.loop_start >= h.sample_count : h.loop_start != 0) return "bad loop start";
    // Computed only after channels and sample count have passed their range checks, which keeps
    // the product small.
    const size_t want = file_size(h.channels, h.sample_count);
    if (size < want) return "data shorter than the sample count";
    if (size > want) return "data longer than the sample count";
    out = h;
    return nullptr;
}

bool decode_block(const uint8_t *block, History &h, int16_t *out)
{
    // The low half of byte 0 is the shift and the high half the filter: 0x1C means filter 1, shift
    // 12.
    const int shift = block[0] & 0x0F;
    const int filter = block[0] >> 4;
    if (filter >= FILTERS || shift > MAX_SHIFT || (block[1] & ~FLAG_KNOWN) != 0) {
        // A refused block leaves the history as it was.
        std::memset(out, 0, SAMPLES_PER_BLOCK * sizeof *out);
        return false;
    }
    for (uint32_t i = 0; i < SAMPLES_PER_BLOCK; i++) {
        const uint8_t byte = block[2 + i / 2];
        // Even samples sit in the low nibble, odd ones in the high nibble, matching the packing in
        // encode.
        int nib = (i & 1) ? byte >> 4 : byte & 0x0F;
        // Nibbles are signed four-bit values: 15 stands for -1 and 8 for -8.
        if (nib >= 8) nib -= 16;
        // Multiplies rather than shifting nib itself, because nib may be negative.
        const int v = clamp16(nib * (1 << (MAX_SHIFT - shift)) + predict(h, filter));
        out[i] = int16_t(v);
        h.s2 = h.s1;
        h.s1 = v;
    }
    return true;
}

const char *decode(const void *data, size_t size, int16_t *out, size_t out_samples)
{
    Header h;
    if (const char *why = parse_header(data, size, h)) return why;
    if (!out || out_samples < size_t(h.sample_count) * h.channels) return "output buffer too small";
    const uint8_t *blocks = static_cast<const uint8_t *>(data) + HEADER_SIZE;
    const uint32_t nblocks = blocks_per_channel(h.sample_count);
    // Each channel keeps its own history across all its blocks; sharing or resetting it would
    // break the predictions.
    History hist[MAX_CHANNELS];
    int16_t tmp[SAMPLES_PER_BLOCK];
    for (uint32_t b = 0; b < nblocks; b++) {
        for (uint32_t c = 0; c < h.channels; c++) {
            // With two channels, block 1 of channel 1 is the fourth block, 48 bytes into the data.
            const uint8_t *blk = blocks + (size_t(b) * h.channels + c) * BLOCK_SIZE;
            // Samples of earlier blocks are already in `out` when this fails, so the caller must
            // not take the buffer as untouched.
            if (!decode_block(blk, hist[c], tmp)) return "bad block (filter, shift or flags)";
            const uint32_t first = b * SAMPLES_PER_BLOCK;
            // The second condition drops the padding of the last block, which would otherwise run
            // past sample_count.
            for (uint32_t i = 0; i < SAMPLES_PER_BLOCK && first + i < h.sample_count; i++)
                out[size_t(first + i) * h.channels + c] = tmp[i];
        }
    }
    return nullptr;
}

std::vector<uint8_t> encode(const int16_t *pcm, uint32_t frames, uint32_t channels,
                            uint32_t sample_rate, bool loop, uint32_t loop_start)
{
    std::vector<uint8_t> file;
    if (!pcm || frames < 1 || frames > MAX_SAMPLES || channels < 1 || channels > MAX_CHANNELS ||
        sample_rate < MIN_RATE || sample_rate > MAX_RATE || (loop && loop_start >= frames))
        return file;
    // parse_header refuses a non-zero loop start without the loop flag, so a leftover argument is
    // cleared here.
    if (!loop) loop_start = 0;
    file.assign(file_size(channels, frames), 0);
    uint8_t *p = file.data();
    std::memcpy(p, MAGIC, sizeof MAGIC);
    wr16(p + 6, VERSION);
    wr32(p + 8, sample_rate);
    wr16(p + 12, channels);
    wr16(p + 14, loop ? 1 : 0);
    wr32(p + 16, frames);
    wr32(p + 20, loop_start);

    const uint32_t nblocks = blocks_per_channel(frames);
    History hist[MAX_CHANNELS];
    int x[SAMPLES_PER_BLOCK];
    int8_t nib[SAMPLES_PER_BLOCK];
    for (uint32_t b = 0; b < nblocks; b++) {
        const uint32_t first = b * SAMPLES_PER_BLOCK;
        // The last block may be short: for 30 frames, block 1 starts at 28 and holds n = 2.
        const uint32_t n = frames - first < SAMPLES_PER_BLOCK ? frames - first : SAMPLES_PER_BLOCK;
        for (uint32_t c = 0; c < channels; c++) {
            for (uint32_t i = 0; i < n; i++) x[i] = pcm[size_t(first + i) * channels + c];
            int best_f = 0, best_s = 0;
            int64_t best = INT64_MAX;
            // Tries all 5 * 13 = 65 pairs from the same starting history. The strict comparison
            // keeps the first of equal results, so silence from a zero history takes filter 0 and
            // shift 0.
            for (int f = 0; f < FILTERS; f++)
                for (int s = 0; s <= MAX_SHIFT; s++) {
                    const int64_t e = trial(x, n, hist[c], f, s, nullptr, nullptr, nullptr);
                    if (e < best) {
                        best = e;
                        best_f = f;
                        best_s = s;
                    }
                }
            // The search stored nothing, so the winner runs once more to fill nib and move this
            // channel's history to where the decoder will stand after the block.
            trial(x, n, hist[c], best_f, best_s, nib, &hist[c], nullptr);
            uint8_t *blk = p + HEADER_SIZE + (size_t(b) * channels + c) * BLOCK_SIZE;
            blk[0] = uint8_t((best_f << 4) | best_s);
            uint8_t flags = 0;
            if (b + 1 == nblocks) flags |= FLAG_END;
            if (loop) flags |= FLAG_LOOP;
            // A loop start at frame 30 marks block 1. A looping sample of a single block carries
            // all three flags.
            if (loop && loop_start / SAMPLES_PER_BLOCK == b) flags |= FLAG_LOOP_START;
            blk[1] = flags;
            // The mask strips the sign extension, turning -1 into 0x0F. Reading nib[i + 1] stays
            // in bounds because a block has an even number of samples.
            for (uint32_t i = 0; i < SAMPLES_PER_BLOCK; i += 2)
                blk[2 + i / 2] = uint8_t((nib[i] & 0x0F) | ((nib[i + 1] & 0x0F) << 4));
        }
    }
    return file;
}

}  // namespace adpcm
