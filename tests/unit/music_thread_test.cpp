// SPDX-License-Identifier: MIT
// The music thread over the audio server: endless streaming, load failures, the quit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "console/audsrv_test_util.h"
#include "console/control/audsrv.h"
#include "game/context.h"
#include "support/test_support.h"

extern s32 audioThreadID;

using testsupport::run_on_console;
using testsupport::split_lines;
using testsupport::TestHost;

namespace {

const std::string generatedModule = std::string(VOLTWING_DATA) + "/assets/modules/faraway.xm";
constexpr int64_t SECOND = 1000000000;

// Keeps only a summary of the sound, not ten minutes of it.
struct CountingHost : TestHost {
    uint64_t frames = 0;
    uint64_t loud = 0;        // frames with any sample away from zero
    uint64_t loud_after = 0;  // the same, counted from `mark` on
    uint64_t mark = UINT64_MAX;
    void audio(const int16_t *stereo, size_t n) override
    {
        for (size_t i = 0; i < n; i++) {
            const bool l = stereo[i * 2] != 0 || stereo[i * 2 + 1] != 0;
            loud += l;
            loud_after += l && frames + i >= mark;
        }
        frames += n;
    }
};

std::string make_data_dir(const std::string &name, const std::string *module)
{
    std::string dir = testsupport::temp_dir(name);
    std::filesystem::create_directories(dir + "/assets/modules");
    testsupport::write_file(dir + "/audsrv.irx", audsrv_test::module_image());
    if (module)
        testsupport::write_file(dir + "/assets/modules/faraway.xm", *module);
    return dir;
}

struct Chdir {
    std::string back = std::filesystem::current_path();
    explicit Chdir(const std::string &dir) { EXPECT_EQ(chdir(dir.c_str()), 0); }
    ~Chdir() { EXPECT_EQ(chdir(back.c_str()), 0); }
};

// The game's music for the length of a scope on the console's main thread: the audio start-up,
// the music switched on and its thread started; at the end the game's own shutdown, the server
// quit and the thread stopped. ok() is false when the start-up failed (then nothing started).
class MusicPlaying {
public:
    MusicPlaying()
    {
        static audsrv_adpcm_t samples[SFX_COUNT];
        ok_ = startAudio(samples) == 0;
        if (ok_) {
            audsrv_play = 1;
            initAudioThread();
        }
    }
    ~MusicPlaying()
    {
        if (ok_) {
            audsrv_quit();
            stopAudioThread();
        }
    }
    MusicPlaying(const MusicPlaying &) = delete;
    MusicPlaying &operator=(const MusicPlaying &) = delete;
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
};

std::vector<std::string> after(const std::vector<std::string> &lines, const std::string &first)
{
    auto it = std::find(lines.begin(), lines.end(), first);
    return std::vector<std::string>(it, lines.end());
}

}  // namespace

TEST(MusicThread, StreamsTenMinutesWithoutAGapThenStopsBeforeItsStackGoes)
{
    if (!std::filesystem::exists(generatedModule))
        GTEST_SKIP() << "no generated module at " << generatedModule;
    std::string module = testsupport::read_file(generatedModule);
    Chdir in(make_data_dir("music-10min", &module));
    CountingHost host;
    con::AudsrvStats music{}, muted{};
    std::string log;
    s32 status_after = 0;
    ee_thread_t attr{};
    testing::internal::CaptureStdout();
    run_on_console(host, [&] {
        {
            MusicPlaying playing;
            if (!playing.ok())
                return 1;
            for (int s = 0; s < 600; s++)
                con::delay(SECOND);
            music = con::audsrv_stats();
            ReferThreadStatus(audioThreadID, &attr);
            // Muting turns the sound off, not the stream.
            audsrv_set_volume(0);
            host.mark = host.frames + 1024;   // the block already mixed may still be loud
            con::delay(10 * SECOND);
            muted = con::audsrv_stats();
        }
        fflush(stdout);
        // Taken the moment the quit returns: the thread's last line must be in it already.
        log = testing::internal::GetCapturedStdout();
        status_after = ReferThreadStatus(audioThreadID, nullptr);
        return 0;
    });
    std::vector<std::string> lines = after(split_lines(log), "Hello from audio thread");
    ASSERT_GE(lines.size(), 7u) << log;
    EXPECT_EQ(lines[1], "Past init");
    EXPECT_EQ(lines[2], "Loading assets/modules/faraway.xm into memory");
    EXPECT_EQ(lines[3], "Size " + std::to_string(module.size()));
    EXPECT_EQ(lines[4].rfind("Malloc returned ", 0), 0u);
    EXPECT_EQ(lines[5], "Past load module");
    EXPECT_EQ(lines.back(), "") << "the thread ran to its end before the quit went on";
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string &l) { return l.rfind("Something", 0) == 0; }),
              0);
    EXPECT_LT(status_after, 0) << "the ended thread is gone";
    EXPECT_EQ(attr.current_priority, 23);
    EXPECT_EQ(attr.stack_size, 0x4000);
    EXPECT_EQ(attr.gp_reg, (void *)&_gp);
    EXPECT_EQ(attr.status, THS_WAIT) << "between blocks the thread waits for the server";

    EXPECT_EQ(music.underruns, 0u);
    EXPECT_GE(music.frames_mixed, 600u * 44100 - 1024);
    EXPECT_GT(host.loud, 500u * 44100) << "the module plays all along (it loops without end)";
    EXPECT_EQ(muted.underruns, 0u) << "muted, the stream goes on";
    EXPECT_GT(muted.notifications, music.notifications + 400);
    EXPECT_EQ(host.loud_after, 0u) << "volume 0 is silence";
}

// The game draws its random numbers from rand(); libxmp would draw from the same generator
// for random vibrato or tremolo, so our tune must never make it, or replays would differ.
TEST(MusicThread, TheMusicLeavesTheGamesRandomNumbersAlone)
{
    if (!std::filesystem::exists(generatedModule))
        GTEST_SKIP() << "no generated module at " << generatedModule;
    std::string module = testsupport::read_file(generatedModule);
    Chdir in(make_data_dir("music-rand", &module));
    CountingHost host;
    int after_music = 0;
    testing::internal::CaptureStdout();
    run_on_console(host, [&] {
        srand(1234);
        MusicPlaying playing;
        if (!playing.ok())
            return 1;
        // Past the end of the tune and into its repeat.
        for (int s = 0; s < 90; s++)
            con::delay(SECOND);
        after_music = rand();
        return 0;
    });
    testing::internal::GetCapturedStdout();
    srand(1234);
    EXPECT_EQ(after_music, rand());
    EXPECT_GT(host.loud, 60u * 44100) << "the music did play";
}

TEST(MusicThread, AModuleThatCannotBeUsedEndsTheThreadAndTheGameGoesOn)
{
    const std::string garbage(3000, '\x5a');
    const std::string empty;
    struct Case {
        const char *name;
        const std::string *module;
        const char *line;
    } cases[] = {
        {"garbage", &garbage, "error loading assets/modules/faraway.xm: "},
        {"empty", &empty, "error loading assets/modules/faraway.xm: "},
        {"missing", nullptr, "error opening assets/modules/faraway.xm"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Chdir in(make_data_dir("music-bad", c.module));
        TestHost host;
        s32 status = 0;
        int effect = -1;
        testing::internal::CaptureStdout();
        run_on_console(host, [&] {
            MusicPlaying playing;
            if (!playing.ok())
                return 1;
            con::delay(SECOND);
            status = ReferThreadStatus(audioThreadID, nullptr);
            std::vector<uint8_t> sad = audsrv_test::encoded_tone(1000, 5000, 22050);
            static audsrv_adpcm_t rec;
            audsrv_load_adpcm(&rec, sad.data(), int(sad.size()));
            effect = audsrv_ch_play_adpcm(-1, &rec);
            return 0;
        });
        std::vector<std::string> lines =
            after(split_lines(testing::internal::GetCapturedStdout()), "Hello from audio thread");
        int errors = 0;
        for (const std::string &l : lines)
            errors += l.rfind(c.line, 0) == 0;
        EXPECT_EQ(errors, 1);
        EXPECT_EQ(std::find(lines.begin(), lines.end(), "Past load module"), lines.end());
        EXPECT_EQ(status, THS_DORMANT);
        EXPECT_GE(effect, 0) << "effects still play";
        EXPECT_EQ(con::audsrv_stats().underruns, 0u);
    }
}

TEST(MusicThread, TwoRequestsBeforeTheThreadWaitsAreOneBlock)
{
    Chdir in(make_data_dir("music-fold", nullptr));
    TestHost host;
    int taken = 0;
    uint64_t notifications = 0;
    testing::internal::CaptureStdout();
    run_on_console(host, [&] {
        static audsrv_adpcm_t samples[SFX_COUNT];
        if (startAudio(samples) != 0)
            return 1;
        // Nobody waits: the first request and two more come in.
        con::delay(audsrv_test::block_ns(2.5));
        notifications = con::audsrv_stats().notifications;
        while (PollSema(fillbuffer_sema) >= 0)
            taken++;
        return 0;
    });
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(notifications, 3u);
    EXPECT_EQ(taken, 1);
}
