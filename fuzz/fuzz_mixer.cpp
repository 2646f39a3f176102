// SPDX-License-Identifier: MIT
// Fuzzes the audio server past its reader: a sample loaded and played for seconds, checked against a plain mixer.
//
// An input is 10 bytes of settings followed by a sample file. With bit 0 of the first byte
// clear the file goes to the server as it is. With it set the harness makes the file one the
// reader accepts, so nearly every input gets played: the header is rewritten from the
// settings (rate 4 to 96 kHz, channels, loop flag, count and loop start, which may be the last
// frame) to fit the blocks there are, and each block's filter, shift and flags are brought
// into range. Either way the sample then plays on up to 26 voices started some blocks apart,
// and the server's output must be what the plain mixer in the tests makes of the decoded data.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/audsrv/adpcm.h"
#include "console/audsrv.h"
#include "console/machine.h"
#include "console/sif.h"
#include "tests/console/audsrv_test_util.h"
#include "tests/support/reference_mixer.h"

namespace {

constexpr size_t SETTINGS = 10;
constexpr size_t BLOCK = 1024;
constexpr size_t SECONDS_OF_SOUND = 3;
constexpr size_t BLOCKS_PLAYED = SECONDS_OF_SOUND * 44100 / BLOCK;
constexpr double BLOCK_NS = double(BLOCK) * 1e9 / 44100.0;

struct Host : con::HostLink {
    std::vector<int16_t> sound;
    bool wait_until(con::Time) override { return true; }
    bool vsync(uint64_t, const uint32_t *, int, int) override { return true; }
    bool wants_picture(uint64_t) override { return false; }
    Pad pad(uint64_t) override { return Pad{}; }
    void audio(const int16_t *stereo, size_t frames) override
    {
        sound.insert(sound.end(), stereo, stereo + frames * 2);
    }
    int64_t clock() override { return 1700000000; }
};

void put16(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void put32(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b[at + i] = uint8_t(v >> (8 * i));
}

// The file as the harness hands it on: as given, or made acceptable to the reader.
std::vector<uint8_t> sample_file(const uint8_t *s, const uint8_t *data, size_t size)
{
    std::vector<uint8_t> f(data, data + size);
    if ((s[0] & 1) == 0)
        return f;
    const uint32_t channels = 1 + ((s[0] >> 1) & 1);
    const bool loop = (s[0] >> 2) & 1;
    const uint32_t rate = adpcm::MIN_RATE + (s[1] | s[2] << 8 | s[3] << 16) %
                                                (adpcm::MAX_RATE - adpcm::MIN_RATE + 1);
    size_t blocks = size > adpcm::HEADER_SIZE ? (size - adpcm::HEADER_SIZE) / adpcm::BLOCK_SIZE : 0;
    blocks = blocks / channels * channels;
    if (blocks == 0)
        blocks = channels;
    // Keep the frames bounded so one input is a few seconds of sound, not minutes of decoding.
    blocks = std::min<size_t>(blocks, 4096 / channels * channels);
    f.resize(adpcm::HEADER_SIZE + blocks * adpcm::BLOCK_SIZE, 0);
    const uint32_t per_channel = uint32_t(blocks / channels);
    // The last block may be short by up to 27 padding samples.
    const uint32_t count = per_channel * adpcm::SAMPLES_PER_BLOCK - s[4] % adpcm::SAMPLES_PER_BLOCK;
    const uint32_t loop_start = !loop ? 0 : (s[4] & 0x80) ? count - 1 : (s[5] | s[6] << 8) % count;
    memcpy(f.data(), "VWSAD", 6);
    put16(f, 6, adpcm::VERSION);
    put32(f, 8, rate);
    put16(f, 12, channels);
    put16(f, 14, loop);
    put32(f, 16, count);
    put32(f, 20, loop_start);
    for (size_t b = 0; b < blocks; b++) {
        uint8_t *blk = f.data() + adpcm::HEADER_SIZE + b * adpcm::BLOCK_SIZE;
        blk[0] = uint8_t(((blk[0] >> 4) % adpcm::FILTERS) << 4 | (blk[0] & 15) % (adpcm::MAX_SHIFT + 1));
        blk[1] &= adpcm::FLAG_KNOWN;
    }
    return f;
}

size_t first_mismatch(const std::vector<int16_t> &a, const std::vector<int16_t> &b)
{
    size_t i = 0;
    while (i < a.size() && a[i] == b[i])
        i++;
    return i;
}

// What the console's main thread is given, and what it found.
std::vector<uint8_t> g_file;
size_t g_voices = 0, g_spacing = 0;
bool g_loaded = false;

int console_main()
{
    SifLoadModule("rom0:LIBSD", 0, nullptr);
    const std::string image = audsrv_test::module_image("audsrv", "test");
    int start = -1;
    SifExecModuleBuffer(const_cast<char *>(image.data()), u32(image.size()), 0, nullptr, &start);
    if (start != 0 || audsrv_init() != 0) {
        fprintf(stderr, "the audio server did not start\n");
        abort();
    }
    const con::Time t0 = con::now();
    audsrv_adpcm_t record{};
    // The server is handed a heap block of exactly the file's size, as the game does.
    std::vector<uint8_t> copy(g_file);
    g_loaded = audsrv_load_adpcm(&record, copy.empty() ? nullptr : copy.data(), int(copy.size())) == 0;
    copy.clear();
    copy.shrink_to_fit();
    if (g_loaded) {
        // Voice i starts in the middle of block i * spacing, so it is heard from the next one.
        for (size_t i = 0; i < g_voices; i++) {
            const con::Time at = t0 + con::Time((double(i * g_spacing) + 0.5) * BLOCK_NS);
            if (at > con::now())
                con::delay(at - con::now());
            if (audsrv_ch_play_adpcm(-1, &record) < 0) {
                fprintf(stderr, "a loaded sample did not start\n");
                abort();
            }
        }
    }
    const con::Time end = t0 + con::Time((double(BLOCKS_PLAYED) + 0.5) * BLOCK_NS);
    if (end > con::now())
        con::delay(end - con::now());
    audsrv_quit();
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < SETTINGS)
        return 0;
    const uint8_t *s = data;
    g_file = sample_file(s, data + SETTINGS, size - SETTINGS);
    // Mostly a voice or three; one input in eight starts more voices than there are, so the
    // oldest are taken over. The mixing costs in proportion, so most inputs stay quick.
    g_voices = (s[7] & 0xE0) == 0xE0 ? 1 + s[7] % 26 : 1 + s[7] % 3;
    g_spacing = s[8] % 16;
    g_loaded = false;

    Host host;
    con::PowerOn on;
    on.host = &host;
    con::run(on, console_main);

    // What the server decoded, decoded again by the codec, through the plain mixer.
    refmix::Effect e;
    if (g_loaded != (refmix::decode_file(g_file.data(), g_file.size(), e) == nullptr)) {
        fprintf(stderr, "the server and the codec disagree about the sample\n");
        abort();
    }
    refmix::Scene ref;
    if (g_loaded)
        for (size_t i = 0; i < g_voices; i++)
            ref.start(&e, i * g_spacing * BLOCK);
    const size_t frames = host.sound.size() / 2;
    if (frames < BLOCKS_PLAYED * BLOCK) {
        fprintf(stderr, "%zu frames of sound, not %zu\n", frames, BLOCKS_PLAYED * BLOCK);
        abort();
    }
    std::vector<int16_t> want(frames * 2);
    ref.mix(0, frames, nullptr, 100, want.data());
    const size_t i = first_mismatch(want, host.sound);
    if (i < want.size()) {
        fprintf(stderr, "stereo frame %zu: the server gives %d, the plain mixer %d\n", i / 2,
                host.sound[i], want[i]);
        abort();
    }
    return 0;
}
