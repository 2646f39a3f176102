// SPDX-License-Identifier: MIT
// The generated tune: both module players accept it, it loops after about a minute, it leaves rand() alone.
#include <gtest/gtest.h>
#include <xmp.h>

#include <cstdlib>
#include <string>
#include <vector>

#ifdef VOLTWING_HAVE_OPENMPT
#include <libopenmpt/libopenmpt.h>
#endif

#include "support/test_support.h"

namespace {

const std::string MODULE = std::string(VOLTWING_DATA) + "/assets/modules/faraway.xm";

struct Player {
    xmp_context ctx = xmp_create_context();
    std::string bytes = testsupport::read_file(MODULE);
    ~Player()
    {
        xmp_end_player(ctx);
        xmp_release_module(ctx);
        xmp_free_context(ctx);
    }
    bool start()
    {
        if (bytes.empty()) return false;
        if (xmp_load_module_from_memory(ctx, bytes.data(), long(bytes.size())) < 0) return false;
        return xmp_start_player(ctx, 44100, 0) == 0;
    }
};

TEST(AssetMusic, LibxmpPlaysAboutAMinuteWithManyVoices)
{
    Player p;
    ASSERT_TRUE(p.start()) << MODULE;
    xmp_module_info mi;
    xmp_get_module_info(p.ctx, &mi);
    EXPECT_GE(mi.mod->chn, 4);
    EXPECT_GE(mi.mod->ins, 4);
    xmp_frame_info fi;
    xmp_get_frame_info(p.ctx, &fi);
    EXPECT_GE(fi.total_time, 50000);
    EXPECT_LE(fi.total_time, 80000);
    // A few seconds of sound, in the game's 4096-byte blocks: no error and not silent.
    std::vector<int16_t> block(2048);
    int peak = 0;
    for (int i = 0; i < 44100 * 4 / 1024; i++) {
        ASSERT_EQ(xmp_play_buffer(p.ctx, block.data(), 4096, 0), 0) << "block " << i;
        for (int16_t s : block) peak = std::max(peak, std::abs(int(s)));
    }
    EXPECT_GT(peak, 2000);
}

TEST(AssetMusic, EndOfTheOrderListStartsTheTuneAgain)
{
    Player p;
    ASSERT_TRUE(p.start());
    std::vector<int16_t> block(2048);
    xmp_frame_info fi;
    xmp_get_frame_info(p.ctx, &fi);
    const int total = fi.total_time;
    // Play past the end once (80 s at most): the player must wrap to a position near the
    // start, count a loop, and keep on producing sound.
    bool looped = false;
    for (int i = 0; i < 44100 * 80 / 1024 && !looped; i++) {
        ASSERT_EQ(xmp_play_buffer(p.ctx, block.data(), 4096, 0), 0);
        xmp_get_frame_info(p.ctx, &fi);
        looped = fi.loop_count > 0;
    }
    ASSERT_TRUE(looped) << "no loop within 80 s of a " << total << " ms tune";
    EXPECT_LT(fi.time, 5000);
}

TEST(AssetMusic, UsesNoVibratoOrTremoloSoRandIsLeftAlone)
{
    Player p;
    ASSERT_TRUE(p.start());
    xmp_module_info mi;
    xmp_get_module_info(p.ctx, &mi);
    const xmp_module *m = mi.mod;
    // libxmp's effect numbers: 4 vibrato, 6 vibrato + volume slide, 7 tremolo; 14 the
    // extended group, where 4x and 7x choose the waveforms (3 is random).
    auto risky = [](int t, int v) { return t == 4 || t == 6 || t == 7 || (t == 14 && ((v >> 4) == 4 || (v >> 4) == 7)); };
    for (int t = 0; t < m->trk; t++)
        for (int r = 0; r < m->xxt[t]->rows; r++) {
            const xmp_event &e = m->xxt[t]->event[r];
            EXPECT_FALSE(risky(e.fxt, e.fxp)) << "track " << t << " row " << r;
            EXPECT_FALSE(risky(e.f2t, e.f2p)) << "track " << t << " row " << r;
        }
    for (int i = 0; i < m->ins; i++)
        for (int s = 0; s < m->xxi[i].nsm; s++) EXPECT_EQ(m->xxi[i].sub[s].vde, 0) << "auto-vibrato, instrument " << i;

    // And the behaviour itself: a whole pass and a bit more leave the C library's random
    // sequence where it was.
    srand(1234);
    const int expected[3] = {rand(), rand(), rand()};
    srand(1234);
    std::vector<int16_t> block(2048);
    for (int i = 0; i < 44100 * 70 / 1024; i++) ASSERT_EQ(xmp_play_buffer(p.ctx, block.data(), 4096, 0), 0);
    for (int v : expected) EXPECT_EQ(rand(), v);
}

TEST(AssetMusic, LibopenmptLoadsItToo)
{
#ifndef VOLTWING_HAVE_OPENMPT
    GTEST_SKIP() << "built without libopenmpt";
#else
    std::string bytes = testsupport::read_file(MODULE);
    ASSERT_FALSE(bytes.empty());
    int error = 0;
    const char *message = nullptr;
    openmpt_module *mod = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), nullptr, nullptr,
                                                             nullptr, nullptr, &error, &message, nullptr);
    ASSERT_NE(mod, nullptr) << "error " << error << ": " << (message ? message : "");
    openmpt_free_string(message);
    EXPECT_GE(openmpt_module_get_num_channels(mod), 4);
    const double seconds = openmpt_module_get_duration_seconds(mod);
    EXPECT_GE(seconds, 50.0);
    EXPECT_LE(seconds, 80.0);
    std::vector<int16_t> buf(2 * 4410);
    int peak = 0;
    for (int i = 0; i < 30; i++) {
        ASSERT_EQ(openmpt_module_read_interleaved_stereo(mod, 44100, 4410, buf.data()), 4410u);
        for (int16_t s : buf) peak = std::max(peak, std::abs(int(s)));
    }
    EXPECT_GT(peak, 2000);
    openmpt_module_destroy(mod);
#endif
}

}  // namespace
