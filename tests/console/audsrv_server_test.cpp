// SPDX-License-Identifier: MIT
// The audio server's rules: start-up, block notifications, the PCM buffer, mixing and voices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "console/audsrv.h"
#include "console/audsrv_test_util.h"
#include "console/control/audsrv.h"
#include "console/kernel.h"
#include "console/machine.h"
#include "support/test_support.h"

using namespace audsrv_test;
using testsupport::run_on_console;
using testsupport::TestHost;

namespace {

// Runs the audio server on a simulated console and checks its return codes, its statistics and the
// sound that reaches TestHost. The console side of a test is a lambda given to run_on_console; it
// leaves results in locals, which are checked after it returns. Inside it the module is started
// before audsrv_init, as in bring_up, and con::delay lets blocks be mixed, with a half block in
// the wait so that readings fall between block ends. Statistics and the request log stay readable
// after a run. count_calls adds one to the int behind its argument, which must outlive the
// callback's use.
int count_calls(void *arg)
{
    ++*static_cast<int *>(arg);
    return 0;
}

// The order matters: audsrv_init fails unless the module has started, and the && skips it when
// start_module reports an error.
bool bring_up()
{
    return start_module() == 0 && audsrv_init() == 0;
}

// One block of constant music.
std::vector<int16_t> level_block(int16_t left, int16_t right)
{
    // 1024 stereo frames of two 16-bit samples make 4096 bytes, the block size the tests pass to
    // audsrv_play_audio.
    std::vector<int16_t> b(1024 * 2);
    for (size_t i = 0; i < 1024; i++) {
        b[i * 2] = left;
        b[i * 2 + 1] = right;
    }
    return b;
}

}  // namespace

TEST(AudsrvServer, InitNeedsTheModuleStartedAfterLibsd)
{
    struct Case {
        const char *name;
        bool exec;
        bool libsd;
        int init;
        const char *error;
    } cases[] = {
        {"module never executed", false, true, AUDSRV_ERR_NOT_INITIALIZED,
         "audio server module not loaded"},
        {"module without rom0:LIBSD", true, false, AUDSRV_ERR_NOT_INITIALIZED,
         "audio server module not loaded"},
        {"module after rom0:LIBSD", true, true, 0, "no error"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestHost host;
        int start = 0, init = -1;
        std::string error;
        run_on_console(host, [&] {
            // When the module is not executed, start keeps its 0, so the check below expects a
            // negative start just for the row that executes it without libsd.
            if (c.exec)
                start = start_module(c.libsd);
            init = audsrv_init();
            error = audsrv_get_error_string();
            return 0;
        });
        EXPECT_EQ(start < 0, c.exec && !c.libsd);
        EXPECT_EQ(init, c.init);
        EXPECT_EQ(error, c.error);
    }
}

TEST(AudsrvServer, PowerOnForgetsTheServerOfTheLastRun)
{
    // Two hosts stand for two power-ons. The first run leaves a volume of 20 and a request for a
    // behind; the second does not start the module, so a working init or a leftover value could
    // come only from the first.
    TestHost first, second;
    int init1 = -1, init2 = -1;
    audsrv_adpcm_t a{}, b{};
    run_on_console(first, [&] {
        init1 = bring_up() ? 0 : 1;
        audsrv_set_volume(20);
        audsrv_ch_play_adpcm(-1, &a);
        return 0;
    });
    run_on_console(second, [&] {
        // Neither record was ever loaded and no server is up here, yet the request is still
        // logged.
        audsrv_ch_play_adpcm(-1, &b);
        init2 = audsrv_init();
        return 0;
    });
    EXPECT_EQ(init1, 0);
    EXPECT_EQ(init2, AUDSRV_ERR_NOT_INITIALIZED);
    EXPECT_EQ(con::audsrv_stats().volume, MAX_VOLUME);
    // Room for four entries, so a request surviving from the first run would raise the count to 2
    // instead of being cut off.
    const audsrv_adpcm_t *log[4];
    ASSERT_EQ(con::audsrv_requests(log, 4), 1u) << "only this power-on's requests";
    EXPECT_EQ(log[0], &b);
}

TEST(AudsrvServer, OneNotificationPerBlockPlayedAndNoneAfterQuit)
{
    TestHost host;
    int calls = 0;
    int at_start = -1, after_ten = -1, after_quit = -1;
    con::AudsrvStats stats{};
    run_on_console(host, [&] {
        if (!bring_up() || audsrv_on_fillbuf(4096, count_calls, &calls) != 0)
            return 1;
        // Half a block in, nothing has been played yet, so the single call is the request made at
        // the start. Staying half a block off the boundaries also keeps the later counts exact: at
        // 10.5 blocks there are 10 played and 1 + 10 = 11 calls.
        con::delay(block_ns(0.5));
        at_start = calls;          // the empty buffer asks at once
        con::delay(block_ns(10));  // ten blocks played
        after_ten = calls;
        // Taken before audsrv_quit, so the figures describe the running server.
        stats = con::audsrv_stats();
        audsrv_quit();
        // Ten more block times pass without a server; a callback still being called would raise
        // the count above 11.
        con::delay(block_ns(10));
        after_quit = calls;
        return 0;
    });
    EXPECT_EQ(at_start, 1);
    EXPECT_EQ(after_ten, 11);
    EXPECT_EQ(stats.notifications, 11u);
    EXPECT_EQ(stats.frames_mixed, 10u * 1024);
    EXPECT_EQ(after_quit, 11);
    EXPECT_EQ(host.sound.size(), 10u * 1024 * 2) << "the output stops with the server";
}

TEST(AudsrvServer, TwoRequestsBeforeTheWaitAreOneForASemaphoreOfMaximumOne)
{
    TestHost host;
    int polls = 0;
    run_on_console(host, [&] {
        // The count starts at 0 and cannot exceed 1, so signals that arrive while one is pending
        // are lost rather than queued.
        ee_sema_t sema{};
        sema.init_count = 0;
        sema.max_count = 1;
        s32 id = CreateSema(&sema);
        if (!bring_up())
            return 1;
        // The game's callback: a signal that does not wait.
        audsrv_on_fillbuf(
            4096, [](void *arg) { return iSignalSema(s32(intptr_t(arg))), 0; },
            (void *)intptr_t(id));
        // Requests come at the start and after blocks 1 and 2, three in all, while the semaphore
        // can hold one.
        con::delay(block_ns(2.5));   // the first request and two more, none taken
        // PollSema takes a count without waiting and returns a negative value when there is none,
        // so the loop counts the signals that were kept.
        while (PollSema(id) >= 0)
            polls++;
        return 0;
    });
    EXPECT_EQ(polls, 1);
    EXPECT_EQ(con::audsrv_stats().notifications, 3u);
}

TEST(AudsrvServer, BufferRefusesWhatDoesNotFitAndAGapIsAnUnderrun)
{
    TestHost host;
    int first = -1, full = -1, odd = -1;
    std::vector<int16_t> music = level_block(1000, -1000);
    run_on_console(host, [&] {
        if (!bring_up())
            return 1;
        // Five blocks are 20480 bytes and the buffer takes 16384 of them. The next call finds it
        // full and returns 0 instead of waiting.
        std::vector<char> five(5 * 4096, 0);
        first = audsrv_play_audio(five.data(), int(five.size()));
        full = audsrv_play_audio(five.data(), 4096);
        // Empties the buffer, so the music that follows is heard first: host.sound[0] is 1000, not
        // one of the zeros queued before.
        audsrv_stop_audio();
        // 4097 bytes are 1024 frames of 4 bytes and one odd byte, which is not taken.
        odd = audsrv_play_audio(reinterpret_cast<const char *>(music.data()), 4097);
        // Two blocks are mixed in this time: the first uses up the music, the second finds the
        // buffer empty and counts as the underrun.
        con::delay(block_ns(2.5));
        return 0;
    });
    EXPECT_EQ(first, 4 * 4096) << "the buffer holds four blocks";
    EXPECT_EQ(full, 0);
    EXPECT_EQ(odd, 4096) << "whole stereo frames only";
    ASSERT_EQ(host.sound.size(), 2u * 1024 * 2);
    EXPECT_EQ(host.sound[0], 1000);
    EXPECT_EQ(host.sound[1], -1000);
    EXPECT_EQ(host.sound[1024 * 2], 0) << "the second block had no music: silence";
    EXPECT_EQ(con::audsrv_stats().underruns, 1u);
}

TEST(AudsrvServer, FormatOtherThan44100Hz16BitStereoIsRefused)
{
    struct Case {
        audsrv_fmt_t fmt;
        int result;
    } cases[] = {
        {{44100, 16, 2}, 0},
        {{48000, 16, 2}, AUDSRV_ERR_FORMAT_NOT_SUPPORTED},
        {{22050, 16, 2}, AUDSRV_ERR_FORMAT_NOT_SUPPORTED},
        {{44100, 8, 2}, AUDSRV_ERR_FORMAT_NOT_SUPPORTED},
        {{44100, 16, 1}, AUDSRV_ERR_FORMAT_NOT_SUPPORTED},
    };
    TestHost host;
    std::vector<int> got;
    run_on_console(host, [&] {
        bring_up();
        for (Case &c : cases)
            got.push_back(audsrv_set_format(&c.fmt));
        return 0;
    });
    // Has to stop the test on a mismatch, because the loop below indexes cases by the size of got.
    ASSERT_EQ(got.size(), std::size(cases));
    for (size_t i = 0; i < got.size(); i++)
        EXPECT_EQ(got[i], cases[i].result) << "case " << i;
}

TEST(AudsrvServer, LoadAdpcmRefusesWhatIsNotASample)
{
    std::vector<uint8_t> good = encoded_tone(2000, 8000, 22050);
    ASSERT_FALSE(good.empty());
    // Returns a copy of the good file with four bytes replaced at an offset: 8 is the rate and 16
    // the sample count.
    auto with = [&](size_t at, uint32_t v) {
        std::vector<uint8_t> b = good;
        memcpy(b.data() + at, &v, 4);
        return b;
    };
    std::vector<uint8_t> garbage(600);
    for (size_t i = 0; i < garbage.size(); i++)
        garbage[i] = uint8_t(i * 37 + 11);
    struct Case {
        const char *name;
        std::vector<uint8_t> data;
    } cases[] = {
        {"garbage", garbage},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 24)},
        {"truncated", std::vector<uint8_t>(good.begin(), good.end() - 10)},
        {"count larger than the data", with(16, 2000 + 28 * 3)},
        {"count beyond any sample", with(16, 0xFFFFFFF0u)},
        {"rate of zero", with(8, 0)},
        {"bad magic", [&] { auto b = good; b[0] = 'X'; return b; }()},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestHost host;
        int result = 0, play = 0;
        audsrv_adpcm_t rec{};
        // A marker no load would be expected to produce, so a refused load that still wrote to the
        // record would show.
        rec.pitch = -7;
        run_on_console(host, [&] {
            bring_up();
            result = audsrv_load_adpcm(&rec, c.data.data(), int(c.data.size()));
            play = audsrv_ch_play_adpcm(-1, &rec);
            return 0;
        });
        EXPECT_NE(result, 0);
        EXPECT_EQ(rec.pitch, -7) << "the record is left alone";
        EXPECT_LT(play, 0) << "a sample that did not load does not play";
    }

    TestHost host;
    int result = -1;
    audsrv_adpcm_t rec{};
    run_on_console(host, [&] {
        bring_up();
        result = audsrv_load_adpcm(&rec, good.data(), int(good.size()));
        return 0;
    });
    EXPECT_EQ(result, 0);
    // 22050 * 4096 / 48000 is 1881.6, rounded up to 1882.
    EXPECT_EQ(rec.pitch, 1882) << "22050 Hz on the 48000 Hz = 0x1000 scale";
    EXPECT_EQ(rec.channels, 1);
    EXPECT_EQ(rec.loop, 0);
    EXPECT_NE(rec.buffer, nullptr);
    // The size is in bytes of decoded PCM, two for each of the 2000 samples.
    EXPECT_EQ(rec.size, 2000 * 2);
}

// The effect plays over the music, both scaled by the master volume and saturated.
TEST(AudsrvServer, EffectsMixOverTheMusicAtTheMasterVolume)
{
    // Encoded at the output rate of 44100 Hz, so sample i of the effect falls on output frame i
    // and the sums below need no resampling.
    std::vector<uint8_t> effect = encoded_tone(1024, 20000, 44100);
    struct Case {
        const char *name;
        int16_t music;
        int volume;
        bool effect;
    } cases[] = {
        {"music alone at full volume", 1200, 100, false},
        {"effect over music", 1200, 100, true},
        {"effect over loud music saturates", 25000, 100, true},
        {"half volume", 1200, 50, true},
        {"volume 0 is silence", 25000, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestHost host;
        std::vector<int16_t> music = level_block(c.music, c.music);
        std::vector<int16_t> pcm;
        int voice = -1;
        run_on_console(host, [&] {
            bring_up();
            audsrv_adpcm_t rec{};
            audsrv_load_adpcm(&rec, effect.data(), int(effect.size()));
            // The codec is lossy, so the expected mix is built from the decoded samples in the
            // record, not from the original tone.
            const int16_t *p = static_cast<const int16_t *>(rec.buffer);
            pcm.assign(p, p + 1024);
            audsrv_set_volume(c.volume);
            // Music and effect are both queued before the delay, so they start together on the
            // first frame of the one block that is mixed.
            audsrv_play_audio(reinterpret_cast<const char *>(music.data()), 4096);
            if (c.effect)
                voice = audsrv_ch_play_adpcm(-1, &rec);
            con::delay(block_ns(1.5));
            return 0;
        });
        ASSERT_EQ(host.sound.size(), 1024u * 2);
        EXPECT_EQ(voice >= 0, c.effect);
        int clipped = 0;
        for (size_t i = 0; i < 1024; i++) {
            const int sum = c.music + (c.effect ? pcm[i] : 0);
            // The sum is scaled first and clamped afterwards. At volume 50, music of 1200 and an
            // effect sample of 800 give 1000; at volume 100, 25000 + 20000 is cut to 32767.
            const int want = std::clamp(sum * c.volume / 100, -32768, 32767);
            clipped += want != sum * c.volume / 100;
            // One unit of tolerance leaves room for a different rounding in the mixer.
            ASSERT_NEAR(host.sound[i * 2], want, 1) << "frame " << i;
            ASSERT_EQ(host.sound[i * 2 + 1], host.sound[i * 2]) << "a mono effect is centred";
        }
        // Confirms that the loud case really clips: over music of 25000 an effect sample must
        // exceed 7767 to pass the limit.
        if (c.music == 25000 && c.volume == 100) {
            EXPECT_GT(clipped, 100) << "the case must reach the 16-bit limit";
        }
    }
}

TEST(AudsrvServer, TwentyFourVoicesThenTheOldestMakesRoom)
{
    // The sample lasts a full second and no delay runs between the requests, so no voice ends by
    // itself and frees its channel.
    std::vector<uint8_t> effect = encoded_tone(44100, 1000, 44100);
    TestHost host;
    std::vector<int> voices;
    int unloaded = 0, bad_channel = 0, chosen = -1;
    audsrv_adpcm_t rec{}, never{};
    run_on_console(host, [&] {
        bring_up();
        // The counts below cover just the requests made from here on.
        con::audsrv_clear_requests();
        audsrv_load_adpcm(&rec, effect.data(), int(effect.size()));
        for (int i = 0; i < 25; i++)
            voices.push_back(audsrv_ch_play_adpcm(-1, &rec));
        // Naming a busy channel replaces its voice, even though channel 7 is not the oldest.
        // Channels run from 0 to 23, so 24 is refused.
        chosen = audsrv_ch_play_adpcm(7, &rec);
        bad_channel = audsrv_ch_play_adpcm(24, &rec);
        unloaded = audsrv_ch_play_adpcm(-1, &never);
        return 0;
    });
    ASSERT_EQ(voices.size(), 25u);
    for (int i = 0; i < 24; i++)
        EXPECT_EQ(voices[i], i);
    EXPECT_EQ(voices[24], 0) << "the oldest voice is taken over";
    EXPECT_EQ(chosen, 7);
    EXPECT_LT(bad_channel, 0);
    EXPECT_LT(unloaded, 0);
    const audsrv_adpcm_t *log[64];
    // 25 automatic requests, channel 7, channel 24 and the unloaded record make 28.
    ASSERT_EQ(con::audsrv_requests(log, 64), 28u) << "every request is logged, refused or not";
    EXPECT_EQ(log[27], &never);
    // The two refused requests do not count as started, which leaves 26 of the 28.
    EXPECT_EQ(con::audsrv_stats().effects_started, 26u);
}
