// SPDX-License-Identifier: MIT
// The console's sound, from --wav captures of scripted runs: music from the start, each effect
// heard right after its event, silence after Select.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

const std::string kClock = "1700000000";

// Sound starts one block after the server comes up, which happens two vertical syncs into the
// run (the loading screen's two passes); stereo frame p plays at that time + (1024 + p) / 44100.
double vsync_of_frame(size_t p)
{
    double seconds = (1024.0 + double(p)) / 44100.0 + 2.0 * 1001.0 / 60000.0;
    return seconds * 60000.0 / 1001.0;
}

size_t frame_of_vsync(double vsync)
{
    double seconds = vsync * 1001.0 / 60000.0 - 2.0 * 1001.0 / 60000.0;
    double p = seconds * 44100.0 - 1024.0;
    return p < 0 ? 0 : size_t(p);
}

// A data directory like the build tree's, less one effect file.
std::string data_without(const std::string &effect)
{
    std::string dir = temp_dir("sound-data-" + effect);
    fs::copy(std::string(VOLTWING_DATA) + "/assets", dir + "/assets", fs::copy_options::recursive);
    fs::copy_file(std::string(VOLTWING_DATA) + "/audsrv.irx", dir + "/audsrv.irx");
    if (!effect.empty())
        fs::remove(dir + "/assets/adpcm/" + effect + ".sad");
    return dir;
}

Wav capture(const std::string &script, const std::string &data, const std::string &name,
            int frames = 450)
{
    std::string wav = temp_dir("sound-wav") + "/" + name + ".wav";
    std::vector<std::string> args = {"--headless", "--clock", kClock, "--frames",
                                     std::to_string(frames), "--input", script, "--wav", wav};
    if (!data.empty()) {
        args.push_back("--data");
        args.push_back(data);
    }
    RunResult r = run_voltwing(args);
    EXPECT_EQ(r.status, 0) << r.err;
    Wav w;
    EXPECT_TRUE(read_wav(wav, w)) << wav;
    return w;
}

double rms(const Wav &w, size_t from, size_t to)
{
    double sum = 0;
    to = std::min(to, w.frames());
    for (size_t i = from * 2; i < to * 2; i++)
        sum += double(w.samples[i]) * w.samples[i];
    return to > from ? std::sqrt(sum / double((to - from) * 2)) : 0.0;
}

std::string script(const char *name)
{
    return std::string(VOLTWING_SOURCE) + "/" + name;
}

}  // namespace

TEST(Sound, MusicPlaysFromTheStart)
{
    Wav w = capture(script("examples/full-cycle.txt"), "", "music", 120);
    ASSERT_GT(w.frames(), 44100u);
    EXPECT_GT(rms(w, 0, 22050), 300.0) << "the first half second carries the music";
    EXPECT_GT(rms(w, 22050, 44100), 300.0);
}

// Each effect's share of the mix is what leaving its file out takes away: the runs are
// otherwise identical, so the two captures agree exactly until the effect's first event.
TEST(Sound, EachEffectIsHeardRightAfterItsEvent)
{
    struct Case {
        const char *effect;
        const char *script;
        double event_vsync;   // the frame whose controller read or update plays it
    } cases[] = {
        {"enemy", "examples/full-cycle.txt", 64},     // the first spawn step that places a gear
        {"fall", "examples/full-cycle.txt", 250},     // the ram
        {"ui", "examples/full-cycle.txt", 310},       // Cross picks the first resistor
        {"success", "examples/full-cycle.txt", 381},  // Start with every band right
        {"throw", "tests/e2e/scripts/busy.txt", 330}, // the first shot
        {"hit", "tests/e2e/scripts/busy.txt", 366},   // the first bullet meets a gear
    };
    std::string full_cycle = script("examples/full-cycle.txt");
    Wav with_all_cycle = capture(full_cycle, data_without(""), "all-cycle");
    Wav with_all_busy = capture(script("tests/e2e/scripts/busy.txt"), data_without(""), "all-busy");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.effect);
        const Wav &all = std::string(c.script) == "examples/full-cycle.txt" ? with_all_cycle
                                                                            : with_all_busy;
        Wav less = capture(script(c.script), data_without(c.effect), std::string("less-") + c.effect);
        ASSERT_EQ(all.frames(), less.frames());
        size_t first = all.frames();
        for (size_t p = 0; p < all.frames(); p++)
            if (all.samples[2 * p] != less.samples[2 * p] ||
                all.samples[2 * p + 1] != less.samples[2 * p + 1]) {
                first = p;
                break;
            }
        ASSERT_LT(first, all.frames()) << "the effect is never heard";
        double heard = vsync_of_frame(first);
        EXPECT_GE(heard, c.event_vsync - 1.0) << "heard before its event";
        EXPECT_LE(heard, c.event_vsync + 3.0) << "heard too long after its event";
    }
}

TEST(Sound, SelectSilencesTheRestOfTheRun)
{
    std::string dir = temp_dir("sound-select");
    std::string text = read_file(script("tests/e2e/scripts/busy.txt")) + "400 select\n401\n";
    write_file(dir + "/select.txt", text);
    Wav w = capture(dir + "/select.txt", "", "select");
    ASSERT_GT(w.frames(), frame_of_vsync(430));
    EXPECT_GT(rms(w, frame_of_vsync(350), frame_of_vsync(398)), 300.0);
    size_t silent_from = frame_of_vsync(403);
    for (size_t i = silent_from * 2; i < w.samples.size(); i++)
        ASSERT_EQ(w.samples[i], 0) << "sound at stereo frame " << i / 2;
}
