// SPDX-License-Identifier: MIT
// Effect files at the edges of what the reader accepts, played by the real binary for a minute of sound.
//
// Each case runs over its own copy of the data directory with one effect replaced by the case's
// file, and the music and the other effects left out, so the capture holds that effect's voices
// alone. The game starts them whenever its events say; the test finds each start (a voice starts
// at the beginning of an output block) by matching the capture block by block with the plain
// mixer, which must then account for every sample of the minute.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "console/audsrv/adpcm.h"
#include "e2e/soak_driver.h"
#include "support/reference_mixer.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

const std::string kData = VOLTWING_DATA;
// A minute of the game's frames at 59.94 Hz. Under the address sanitizer, which reports the
// first byte read out of place, twenty seconds of sound are enough and cost a third as much.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kFrames = 1200;
#else
constexpr int kFrames = 3600;
#endif
// The sound starts a few blocks into the run: all but a second of the frames' time is there.
constexpr size_t kSoundFrames = size_t(kFrames / 60 - 1) * 44100;
constexpr int kVolume = 75;             // the game's volume from start-up on
constexpr size_t kBlock = 1024;         // the audio server's block

// A voice that loops on a frame or two holds its level for good and the game starts the effect
// again and again, so a looped tone is quiet enough for all its voices to add up unclipped:
// each start must show in the sound to be found.
enum class Content { quiet_tone, jumps };

struct Case {
    const char *name;
    const char *effect;      // the file replaced, under assets/adpcm/
    uint32_t rate, channels, frames;
    bool loop;
    uint32_t loop_start;
    Content content;
};

void put16(std::string &b, size_t at, uint32_t v)
{
    b[at] = char(v & 0xff);
    b[at + 1] = char((v >> 8) & 0xff);
}
void put32(std::string &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b[at + i] = char((v >> (8 * i)) & 0xff);
}

// Blocks with no prediction and no shift, each nibble straight to a sample: 7 and -8 in turn
// decode to 28672 and -32768, the largest step the format can make. The right channel starts
// on the other side.
std::string jumps_file(const Case &c)
{
    const uint32_t per_channel = adpcm::blocks_per_channel(c.frames);
    std::string b(adpcm::file_size(c.channels, c.frames), '\0');
    memcpy(b.data(), "VWSAD", 6);
    put16(b, 6, adpcm::VERSION);
    put32(b, 8, c.rate);
    put16(b, 12, c.channels);
    put16(b, 14, c.loop);
    put32(b, 16, c.frames);
    put32(b, 20, c.loop_start);
    for (uint32_t k = 0; k < per_channel; k++)
        for (uint32_t ch = 0; ch < c.channels; ch++) {
            char *blk = b.data() + adpcm::HEADER_SIZE + (k * c.channels + ch) * adpcm::BLOCK_SIZE;
            uint8_t flags = 0;
            if (k + 1 == per_channel)
                flags |= adpcm::FLAG_END;
            if (c.loop)
                flags |= adpcm::FLAG_LOOP;
            if (c.loop && c.loop_start / adpcm::SAMPLES_PER_BLOCK == k)
                flags |= adpcm::FLAG_LOOP_START;
            blk[0] = 0;
            blk[1] = char(flags);
            for (int i = 2; i < 16; i++)
                blk[i] = char(ch == 0 ? 0x87 : 0x78);
        }
    return b;
}

// A quiet tone (a different one on each side in stereo), through the real encoder.
std::string tone_file(const Case &c)
{
    std::vector<int16_t> pcm(size_t(c.frames) * c.channels);
    for (uint32_t i = 0; i < c.frames; i++)
        for (uint32_t ch = 0; ch < c.channels; ch++)
            pcm[size_t(i) * c.channels + ch] = int16_t(std::lround(
                1300.0 * std::cos(6.283185307179586 * (440.0 + 110.0 * ch) * i / c.rate)));
    std::vector<uint8_t> f = adpcm::encode(pcm.data(), c.frames, c.channels, c.rate, c.loop, c.loop_start);
    return std::string(f.begin(), f.end());
}

// The data directory of a case: the build tree's, the music and every effect but this one out.
std::string case_dir(const std::string &name, const std::string &effect, const std::string &file)
{
    std::string dir = temp_dir("effect-" + name);
    fs::copy(kData + "/assets", dir + "/assets", fs::copy_options::recursive);
    fs::copy_file(kData + "/audsrv.irx", dir + "/audsrv.irx");
    fs::remove(dir + "/assets/modules/faraway.xm");
    for (const auto &entry : fs::directory_iterator(dir + "/assets/adpcm"))
        fs::remove(entry.path());
    write_file(dir + "/assets/adpcm/" + effect + ".sad", file);
    return dir;
}

struct Played {
    size_t starts = 0;
    long first_unexplained = -1;   // the block the plain mixer cannot make, or -1
};

// Matches the capture block by block: where the voices known so far do not give the block,
// one more voice of the effect starts at its beginning, until they do (or they cannot).
Played explain(const Wav &w, const refmix::Effect &e)
{
    refmix::Scene scene;
    std::vector<int16_t> want(kBlock * 2);
    for (size_t from = 0; from < w.frames(); from += kBlock) {
        const size_t n = std::min(kBlock, w.frames() - from);
        for (int tries = 0;; tries++) {
            scene.mix(from, n, nullptr, kVolume, want.data());
            if (memcmp(want.data(), w.samples.data() + from * 2, n * 4) == 0)
                break;
            if (tries == refmix::Scene::VOICES)
                return {scene.starts(), long(from / kBlock)};
            scene.start(&e, from);
        }
    }
    return {scene.starts(), -1};
}

soak::Run play(const std::string &dir, const std::string &wav)
{
    return soak::run_bounded(VOLTWING_BINARY,
                             {"--headless", "--clock", "1700000000", "--frames", std::to_string(kFrames),
                              "--input", std::string(VOLTWING_SOURCE) + "/examples/full-cycle.txt",
                              "--wav", wav, "--data", dir},
                             120 * soak::time_scale());
}

// Exit status 0 after the frames asked for, no sanitizer report; false when it hung or crashed.
bool ended_cleanly(const soak::Run &r)
{
    EXPECT_FALSE(r.timed_out) << r.err;
    EXPECT_EQ(r.signal, 0) << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(soak::runtime_complained(r.err)) << r.err;
    EXPECT_NE(r.err.find("stopped after " + std::to_string(kFrames) + " frames"), std::string::npos)
        << r.err;
    return !r.timed_out && r.signal == 0;
}

// One case: a clean end, and a minute of sound the plain mixer makes exactly.
void play_case(const Case &c)
{
    const std::string file = c.content == Content::jumps ? jumps_file(c) : tone_file(c);
    const std::string dir = case_dir(c.name, c.effect, file);
    const std::string wav = dir + "/sound.wav";
    const soak::Run r = play(dir, wav);
    if (!ended_cleanly(r))
        return;
    EXPECT_EQ(r.err.find("sample refused"), std::string::npos) << r.err;

    // The plain mixer plays what the codec makes of the file.
    refmix::Effect e;
    ASSERT_EQ(refmix::decode_file(file.data(), file.size(), e), nullptr);

    Wav w;
    ASSERT_TRUE(read_wav(wav, w));
    EXPECT_GE(w.frames(), kSoundFrames) << "sound for every frame";
    const Played p = explain(w, e);
    EXPECT_EQ(p.first_unexplained, -1)
        << "block " << p.first_unexplained << " is not what the plain mixer makes of "
        << p.starts << " voices";
    EXPECT_GE(p.starts, 1u) << "the effect is never heard";
}

}  // namespace

// Two files through the whole path, reader, codec, server and mixer, into the WAV: a tone
// through the encoder that loops on its last frame, in a second effect's place, and full-scale
// jumps in stereo. The mixer's own table (tests/console/audsrv_mixer_test.cpp) has every other
// rate and loop a file can ask for.
TEST(EffectFiles, AFilesEffectPlaysAMinuteAsThePlainMixerSays)
{
    const Case cases[] = {
        {"loop-1-at-end-96k", "fall", 96000, 1, 2000, true, 1999, Content::quiet_tone},
        {"stereo-jumps-30k", "enemy", 30000, 2, 3000, false, 0, Content::jumps},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        play_case(c);
    }
}

TEST(EffectFiles, AnEmptyEffectIsRefusedWithALineAndStaysSilent)
{
    const std::string dir = case_dir("empty", "enemy", "");
    const std::string wav = dir + "/sound.wav";
    const soak::Run r = play(dir, wav);
    ASSERT_TRUE(ended_cleanly(r));
    EXPECT_NE(r.err.find("audsrv: sample refused: empty (0 bytes)"), std::string::npos) << r.err;
    Wav w;
    ASSERT_TRUE(read_wav(wav, w));
    EXPECT_GE(w.frames(), kSoundFrames);
    for (size_t i = 0; i < w.samples.size(); i++)
        ASSERT_EQ(w.samples[i], 0) << "sound at stereo frame " << i / 2;
}
