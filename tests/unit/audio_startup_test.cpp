// SPDX-License-Identifier: MIT
// The game's audio start-up: its console lines, its failures, and the six effects it loads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console/audsrv_test_util.h"
#include "console/control/audsrv.h"
#include "game/context.h"
#include "support/test_support.h"

using testsupport::run_on_console;
using testsupport::split_lines;
using testsupport::TestHost;

namespace {

// Runs the game's audio start-up on an in-process console and judges it by what it prints, what it
// returns and which effects can then be played. Each test builds a start-up directory, complete or
// damaged on purpose, and start_in makes it the working directory for the run and collects the
// outcome in a StartRun. This array is in the order of the SFX_ numbers: its index picks the file,
// the sample and the play result alike, so the orders must stay in step.
const char *const effectFiles[SFX_COUNT] = {"fall", "throw", "enemy", "hit", "ui", "success"};

// A start-up directory with the server's module image and the six effects, less `missing`.
std::string make_data_dir(const std::string &name, bool irx, const std::string &missing = "")
{
    std::string dir = testsupport::temp_dir(name);
    std::filesystem::create_directories(dir + "/assets/adpcm");
    if (irx)
        testsupport::write_file(dir + "/audsrv.irx", audsrv_test::module_image());
    for (int i = 0; i < SFX_COUNT; i++) {
        if (missing == effectFiles[i])
            continue;
        // Each tone has its own length, 2000 samples for the first and 4500 for the last, so a
        // sample's size shows which file ended up in its slot.
        std::vector<uint8_t> sad = audsrv_test::encoded_tone(2000 + 500 * i, 9000, 22050);
        testsupport::write_file(dir + "/assets/adpcm/" + effectFiles[i] + ".sad",
                                std::string(sad.begin(), sad.end()));
    }
    return dir;
}

// What one start-up left behind. result stays -1 if startAudio never returned, and plays stays
// empty unless it returned 0, so tests check result before indexing plays.
struct StartRun {
    int result = -1;
    std::vector<std::string> lines;
    audsrv_adpcm_t samples[SFX_COUNT] = {};
    std::vector<int> plays;
};

// Runs startAudio on a fresh console in `dir`, then plays every effect once.
StartRun start_in(const std::string &dir, std::vector<const char *> without = {})
{
    StartRun run;
    std::string cwd = std::filesystem::current_path();
    // The game opens its files by relative path, so the whole process moves into the directory and
    // moves back at the end. EXPECT is used because ASSERT cannot stand in a function that returns
    // a value.
    EXPECT_EQ(chdir(dir.c_str()), 0);
    TestHost host;
    testing::internal::CaptureStdout();
    run_on_console(
        host,
        [&] {
            run.result = startAudio(run.samples);
            // The result is tested in the loop condition, so nothing is played after a failed
            // start.
            for (int i = 0; i < SFX_COUNT && run.result == 0; i++)
                run.plays.push_back(audsrv_ch_play_adpcm(-1, &run.samples[i]));
            return 0;
        },
        con::Region::ntsc, without);
    fflush(stdout);
    run.lines = split_lines(testing::internal::GetCapturedStdout());
    EXPECT_EQ(chdir(cwd.c_str()), 0);
    return run;
}

// One line per effect, in the order of effectFiles; the comparison of whole outputs therefore also
// checks the loading order.
std::vector<std::string> loading_lines()
{
    std::vector<std::string> l;
    for (const char *f : effectFiles)
        l.push_back(std::string("Loading assets/adpcm/") + f + ".sad");
    return l;
}

}  // namespace

TEST(AudioStartup, PrintsEachStepInOrderAndLoadsTheSixEffects)
{
    StartRun run = start_in(make_data_dir("audio-ok", true));
    ASSERT_EQ(run.result, 0);
    std::vector<std::string> want = {"Create sema", "Audsrv init", "libsd loadmodule 1",
                                     "audsrv loadmodule 2 0", "set format returned 0",
                                     "Audsrv adpcm"};
    for (const std::string &l : loading_lines())
        want.push_back(l);
    want.push_back("Audsrv init end");
    ASSERT_GE(run.lines.size(), 3u);
    // The module ids are the loader's to choose; only their sign matters here.
    EXPECT_EQ(run.lines[2].rfind("libsd loadmodule ", 0), 0u);
    EXPECT_EQ(run.lines[3].rfind("audsrv loadmodule ", 0), 0u);
    EXPECT_EQ(run.lines[3].substr(run.lines[3].size() - 2), " 0") << "the server started";
    // Once their varying parts have been checked, the two module lines are replaced by the
    // expected ones, so that one comparison covers the count, text and order of all the lines.
    run.lines[2] = want[2];
    run.lines[3] = want[3];
    EXPECT_EQ(run.lines, want);
    for (int i = 0; i < SFX_COUNT; i++) {
        EXPECT_EQ(run.samples[i].pitch, 1882) << effectFiles[i];
        // Two bytes are expected per encoded sample: 4000 for the first effect, 9000 for the last.
        EXPECT_EQ(run.samples[i].size, (2000 + 500 * i) * 2) << effectFiles[i];
        // The plays ask for channel -1 and follow one another directly, so the returned numbers
        // must run 0, 1, 2 and so on.
        EXPECT_EQ(run.plays[i], i) << "each effect gets its own voice";
    }
    EXPECT_EQ(con::audsrv_stats().volume, 75);
}

TEST(AudioStartup, WithoutAServerStartUpStopsWithTwoLines)
{
    // module_line is only the start of the expected fourth line; in the second case the rest of
    // that line is left open.
    struct Case {
        const char *name;
        bool irx;
        std::vector<const char *> without;
        std::string module_line;
    } cases[] = {
        {"audsrv.irx missing", false, {}, "audsrv loadmodule: cannot open audsrv.irx"},
        {"rom0:LIBSD fails", true, {"rom0:LIBSD"}, "audsrv loadmodule "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StartRun run = start_in(make_data_dir("audio-noserver", c.irx), c.without);
        EXPECT_EQ(run.result, 1);
        // Fatal on a mismatch, as the lines are indexed up to 5 below. The third line is not
        // compared, since the two cases fail in different places.
        ASSERT_EQ(run.lines.size(), 6u);
        EXPECT_EQ(run.lines[0], "Create sema");
        EXPECT_EQ(run.lines[1], "Audsrv init");
        EXPECT_EQ(run.lines[3].rfind(c.module_line, 0), 0u) << run.lines[3];
        EXPECT_EQ(run.lines[4], "sample: failed to initialize audsrv");
        EXPECT_EQ(run.lines[5], "audsrv returned error string: audio server module not loaded");
    }
}

TEST(AudioStartup, AMissingEffectIsOneLineAndTheOthersStillPlay)
{
    StartRun run = start_in(make_data_dir("audio-nohit", true, "hit"));
    ASSERT_EQ(run.result, 0);
    int errors = 0, loads = 0;
    for (const std::string &l : run.lines) {
        errors += l.rfind("Error", 0) == 0;
        loads += l.rfind("Loading ", 0) == 0;
    }
    EXPECT_EQ(errors, 1);
    // Five, not six: the missing file gets its error line in place of a loading line.
    EXPECT_EQ(loads, 5);
    EXPECT_NE(std::find(run.lines.begin(), run.lines.end(), "Error opening assets/adpcm/hit.sad"),
              run.lines.end());
    ASSERT_EQ(run.plays.size(), size_t(SFX_COUNT));
    // Both sides are booleans, so this demands a refused play for the missing effect and an
    // accepted one for each of the others.
    for (int i = 0; i < SFX_COUNT; i++)
        EXPECT_EQ(run.plays[i] < 0, i == SFX_HIT) << effectFiles[i];
}

TEST(AudioStartup, AnEffectFileThatIsNotASampleStaysSilent)
{
    std::string dir = make_data_dir("audio-badui", true);
    // Overwrites the good file that make_data_dir wrote, so the file opens but its contents are no
    // sample.
    testsupport::write_file(dir + "/assets/adpcm/ui.sad", "not a sample at all");
    StartRun run = start_in(dir);
    ASSERT_EQ(run.result, 0);
    EXPECT_EQ(run.lines.back(), "Audsrv init end");
    ASSERT_EQ(run.plays.size(), size_t(SFX_COUNT));
    EXPECT_LT(run.plays[SFX_UI], 0);
    // The success effect comes after ui in the list, so its play shows that loading went on past
    // the bad file.
    EXPECT_GE(run.plays[SFX_SUCCESS], 0);
}
