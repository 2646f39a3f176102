// SPDX-License-Identifier: MIT
// The host's outputs at their edges: clashes with inputs, full disks, signals, two runs at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "host/core/files/files.h"
#include "host/core/script.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

const std::string kData = VOLTWING_DATA;
const std::string kClock = "1700000000";
constexpr double kDeadline = 120;

RunResult headless(std::vector<std::string> args, const std::string &program = VOLTWING_BINARY,
                   std::vector<std::string> before = {})
{
    std::vector<std::string> all = before;
    if (!before.empty())
        all.push_back(VOLTWING_BINARY);
    for (const char *a : {"--headless", "--clock", "1700000000"})
        all.push_back(a);
    all.insert(all.end(), args.begin(), args.end());
    return run_program(program, all, "", kDeadline);
}

uint32_t le32(const std::string &b, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | uint8_t(b[at + i]);
    return v;
}

// A WAV whose header says exactly what the file holds, in whole frames.
void expect_whole_wav(const std::string &wav)
{
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(wav.compare(0, 4, "RIFF"), 0);
    EXPECT_EQ(le32(wav, 4), wav.size() - 8);
    EXPECT_EQ(le32(wav, 40), wav.size() - 44);
    EXPECT_EQ((wav.size() - 44) % 4, 0u);
}

// The frame of a "voltwing: stopped after N frames..." line, or 0.
uint64_t stopped_at(const std::string &err)
{
    size_t at = err.find("stopped after ");
    return at == std::string::npos ? 0 : std::stoull(err.substr(at + 14));
}

const char kScript[] = "60 start\n70\n100 right cross\n200 left\n300\n";

}  // namespace

// Every pair of an output and an input, or of two outputs, that name one file, directly, through
// a link or through "..": refused before power-on with status 2, and the input left as it was.
TEST(Outputs, AnOutputNamingAnInputOrAnotherOutputIsRefused)
{
    std::string d = temp_dir("clash");
    std::string script = d + "/run.txt";
    write_file(script, kScript);
    fs::create_symlink(script, d + "/link.txt");
    fs::create_directory(d + "/sub");
    fs::create_symlink(d + "/new.wav", d + "/dangling.txt");    // leads to a file not yet made
    fs::create_directory(d + "/shots");
    fs::create_hard_link(script, d + "/shots/000060.png");
    fs::create_symlink(d + "/loop-b", d + "/loop-a");   // links that lead round to each other
    fs::create_symlink(d + "/loop-a", d + "/loop-b");
    // A data directory with one real file the game reads, so a fault cannot reach the build's.
    std::string data = d + "/data";
    fs::create_directories(data);
    fs::create_symlink(kData + "/audsrv.irx", data + "/audsrv.irx");
    fs::copy(kData + "/assets", data + "/assets", fs::copy_options::recursive);
    std::string module = data + "/assets/modules/faraway.xm";
    const std::string module_bytes = read_file(module);
    // A data folder far larger than the game's is no place to hide a game file among others;
    // nor is a second name (a hard link) for one outside it.
    fs::create_directory(data + "/assets/extra");
    for (int i = 0; i < 12000; i++)
        write_file(data + "/assets/extra/" + std::to_string(i), "");
    const std::string effect = data + "/assets/adpcm/hit.sad";
    const std::string effect_bytes = read_file(effect);
    ASSERT_EQ(link(effect.c_str(), (d + "/hard.wav").c_str()), 0);

    struct Case {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"--input", script, "--wav", script}, "--wav would overwrite the --input script"},
        {{"--input", script, "--record", script}, "--record would overwrite the --input script"},
        {{"--input", script, "--record", d + "/link.txt"}, "--record would overwrite the --input script"},
        {{"--input", d + "/link.txt", "--wav", d + "/sub/../run.txt"}, "--wav would overwrite"},
        {{"--input", script, "--shots", "60", "--shot-dir", d + "/shots"},
         "the shot of frame 60 would overwrite the --input script"},
        {{"--input", script, "--shots", "1", "--shot-dir", script}, "--shot-dir would overwrite"},
        {{"--wav", d + "/out", "--record", d + "/out"}, "--record and --wav name one file"},
        {{"--wav", d + "/new.wav", "--record", d + "/dangling.txt"}, "--record and --wav name one file"},
        {{"--wav", d + "/shots/000007.png", "--shots", "7", "--shot-dir", d + "/sub/../shots"},
         "--wav and the shot of frame 7 name one file"},
        {{"--record", d + "/shots", "--shots", "7", "--shot-dir", d + "/shots"},
         "--record and --shot-dir name one file"},
        {{"--data", data, "--wav", module}, "--wav would overwrite the game's file"},
        {{"--data", data, "--record", data + "/assets/../assets/modules/faraway.xm"},
         "--record would overwrite the game's file"},
        {{"--data", data, "--record", effect}, "--record would overwrite the game's file"},
        {{"--data", data, "--wav", d + "/hard.wav"}, "--wav would overwrite the game's file"},
        {{"--wav", d + "/loop-a"}, "Too many levels of symbolic links"},
    };
    for (const Case &c : cases) {
        std::string joined;
        for (const auto &a : c.args)
            joined += a + " ";
        SCOPED_TRACE(joined);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--frames", "30"});
        RunResult r = headless(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "") << "the console powered on";
        EXPECT_EQ(split_lines(r.err).size(), 1u) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(read_file(script), kScript);
        EXPECT_EQ(read_file(module), module_bytes);
        EXPECT_EQ(read_file(effect), effect_bytes);
        EXPECT_FALSE(fs::exists(d + "/new.wav"));
        EXPECT_TRUE(fs::is_symlink(d + "/loop-a")) << "a link of the loop was replaced";
    }
    // A device that swallows everything may take every output.
    RunResult r = headless({"--wav", "/dev/null", "--record", "/dev/null", "--frames", "30"});
    EXPECT_EQ(r.status, 0) << r.err;
}

// A file the player may not write (made read-only to keep it) is refused before power-on and
// left as it was, though the directory would let a new file be renamed over it.
TEST(Outputs, AFileThePlayerMayNotReplaceIsKeptOrWrittenInPlace)
{
    if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "needs root and setpriv to run the program as another user";
    const std::vector<std::string> as_nobody = {"--reuid=65534", "--regid=65534", "--clear-groups"};
    std::vector<std::string> version = as_nobody;
    version.insert(version.end(), {VOLTWING_BINARY, "--version"});
    if (run_program("setpriv", version, "", kDeadline).status != 0)
        GTEST_SKIP() << "the program is not reachable by an unprivileged user from here";
    const uid_t nobody = 65534;
    std::string d = temp_dir("readonly");
    ASSERT_EQ(chmod(fs::path(d).parent_path().c_str(), 0711), 0);
    ASSERT_EQ(chmod(d.c_str(), 0777), 0);
    for (const char *name : {"kept.txt", "kept.wav"}) {
        SCOPED_TRACE(name);
        std::string kept = d + "/" + name;
        write_file(kept, kScript);
        ASSERT_EQ(chown(kept.c_str(), nobody, nobody), 0);
        ASSERT_EQ(chmod(kept.c_str(), 0444), 0);
        RunResult r = headless({"--frames", "30", name[5] == 't' ? "--record" : "--wav", kept},
                               "setpriv", as_nobody);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_EQ(r.out, "") << "the console powered on";
        EXPECT_NE(r.err.find(kept + ": Permission denied"), std::string::npos) << r.err;
        EXPECT_EQ(read_file(kept), kScript);
    }
    // Another user's file that the player may write, in a sticky directory such as /tmp, where
    // only its owner could rename over it: written in place, not lost at the end of the run.
    std::string sticky = d + "/sticky";
    ASSERT_EQ(mkdir(sticky.c_str(), 0777), 0);
    ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
    write_file(sticky + "/shared.wav", "old");
    ASSERT_EQ(chmod((sticky + "/shared.wav").c_str(), 0666), 0);
    // Refused at its start (the shot folder under a file), the run leaves that file as it was:
    // written in place, it is cut only once something is written.
    write_file(d + "/file", "");
    RunResult refused = headless({"--frames", "30", "--wav", sticky + "/shared.wav", "--shots",
                                  "1", "--shot-dir", d + "/file/shots"},
                                 "setpriv", as_nobody);
    EXPECT_EQ(refused.status, 2) << refused.err;
    EXPECT_EQ(read_file(sticky + "/shared.wav"), "old") << "a refused run cut the file";
    RunResult r = headless({"--frames", "30", "--wav", sticky + "/shared.wav"}, "setpriv", as_nobody);
    EXPECT_EQ(r.status, 0) << r.err;
    expect_whole_wav(read_file(sticky + "/shared.wav"));
}

// An output that cannot be written in full ends the run with status 1 and one line naming the
// file and the error; one that fails while the run goes on (the sound, a shot) ends it early.
TEST(Outputs, AFullDiskEndsTheRunWithAFailure)
{
    std::string d = temp_dir("full");
    fs::create_directory(d + "/shots");
    fs::create_symlink("/dev/full", d + "/shots/000010.png");
    struct Case {
        std::vector<std::string> args;
        std::string file;
        bool ends_early;    // a recording's few lines fail only when written out at the end
    } cases[] = {
        {{"--wav", "/dev/full"}, "/dev/full", true},
        {{"--record", "/dev/full", "--input", VOLTWING_SOURCE "/tests/e2e/scripts/busy.txt"},
         "/dev/full", false},
        {{"--shots", "10", "--shot-dir", d + "/shots"}, d + "/shots/000010.png", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args[0]);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--frames", "3000"});
        RunResult r = headless(args);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("voltwing: " + c.file + ": " + strerror(ENOSPC) + "\n"),
                  std::string::npos)
            << r.err;
        if (c.ends_early) {
            EXPECT_LT(stopped_at(r.err), 3000u) << "the run went on after the failure";
        }
    }
}

// SIGTERM (or SIGHUP, the terminal closed) in the middle of a capture: the run stops at a
// frame, the WAV says what it holds, the recording ends on a whole line with its end mark, and
// following that recording with no --frames stops at the same frame with the same sound.
TEST(Outputs, SigtermCompletesTheCaptureAndTheRecordingReplaysToThatFrame)
{
    // The signal comes once the run has shown frame 400: its shot of that frame is the mark,
    // put in place whole, so the test waits on the run and not on the wall clock.
    constexpr uint64_t kMark = 400;
    for (auto [sig, name] : {std::pair{SIGTERM, "TERM"}, std::pair{SIGHUP, "HUP"}}) {
        SCOPED_TRACE(name);
        std::string d = temp_dir(std::string("sig") + name);
        write_file(d + "/long.txt", std::string(kScript) + "100000000 end\n");
        Child c = start_program({VOLTWING_BINARY, "--headless", "--clock", kClock, "--input",
                                 d + "/long.txt", "--wav", d + "/a.wav", "--record", d + "/a.txt",
                                 "--shots", std::to_string(kMark), "--shot-dir", d + "/mark"},
                                {}, d);
        ASSERT_GT(c.pid, 0);
        const std::string mark = d + "/mark/" + host::shot_name(kMark);
        for (int i = 0; i < 60000 && !fs::exists(mark); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(fs::exists(mark)) << read_file(c.err_path);
        kill(c.pid, sig);
        Ended e = wait_program(c, kDeadline);
        const std::string err = read_file(c.err_path);
        ASSERT_FALSE(e.timed_out);
        EXPECT_EQ(e.signal, sig) << err;
        uint64_t stop = stopped_at(err);
        ASSERT_GE(stop, kMark) << err;
        EXPECT_NE(err.find(std::string("by SIG") + name), std::string::npos) << err;

        std::string wav = read_file(d + "/a.wav");
        expect_whole_wav(wav);
        std::string rec = read_file(d + "/a.txt");
        ASSERT_FALSE(rec.empty());
        EXPECT_EQ(rec.back(), '\n');
        EXPECT_EQ(split_lines(rec).back(), std::to_string(stop) + " end");

        RunResult again = headless({"--input", d + "/a.txt", "--wav", d + "/b.wav"});
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(stopped_at(again.err), stop);
        EXPECT_TRUE(read_file(d + "/b.wav") == wav) << "the replay's sound differs";
        for (const auto &entry : fs::directory_iterator(d))
            EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos)
                << entry.path();
    }
}

// A run started with a stop signal ignored (under nohup, or as a shell's background job) keeps
// it ignored and runs to its end.
TEST(Outputs, AnIgnoredStopSignalStaysIgnored)
{
    for (const char *name : {"HUP", "INT"}) {
        SCOPED_TRACE(name);
        RunResult r = run_program("timeout", {"--preserve-status", "-s", name, "0.3", "sh", "-c",
                                              std::string("trap '' ") + name +
                                                  "; exec \"$0\" --headless --frames 20000",
                                              VOLTWING_BINARY},
                                  "", kDeadline);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(stopped_at(r.err), 20000u) << r.err;
    }
}

// A pipe in an output's place, named through the kernel's own links as a shell names one
// (/dev/stdout, /dev/fd/N): a recording goes straight into it; a WAV, whose header is completed
// at the end, is refused before power-on.
TEST(Outputs, APipeTakesARecordingAndRefusesAWav)
{
    RunResult rec = run_program("sh", {"-c", "\"$0\" --headless --frames 120 --record /dev/stdout | cat",
                                       VOLTWING_BINARY}, "", kDeadline);
    EXPECT_EQ(rec.status, 0) << rec.err;
    std::vector<std::string> lines = split_lines(rec.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "120 end");
    EXPECT_NE(rec.out.find("# voltwing controller script"), std::string::npos);

    RunResult wav = run_program("sh", {"-c", "\"$0\" --headless --frames 120 --wav /dev/stdout | cat",
                                       VOLTWING_BINARY}, "", kDeadline);
    EXPECT_EQ(wav.status, 0) << "the pipeline's status is cat's";
    EXPECT_EQ(wav.out, "");
    EXPECT_EQ(wav.err, "voltwing: /dev/stdout: a WAV file cannot go into a pipe: its header is "
                       "completed at the end\n");

    // A file in the standard output's place (a shell's "> FILE"), named by its path or through
    // /dev/stdout, is no place for an output: the console's lines would be lost with the file
    // the output replaced.
    std::string d = temp_dir("stdout-file");
    for (const std::string &named : {d + "/out.txt", std::string("/dev/stdout")}) {
        SCOPED_TRACE(named);
        RunResult r = run_program("sh", {"-c", "\"$0\" --headless --frames 120 --record " + named +
                                               " > " + d + "/out.txt", VOLTWING_BINARY},
                                  "", kDeadline);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("--record would overwrite the standard output"), std::string::npos)
            << r.err;
    }

    // A named pipe nobody reads would block the open for ever.
    std::string fifo = temp_dir("fifo-out") + "/run.txt";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    RunResult lone = headless({"--frames", "120", "--record", fifo});
    ASSERT_FALSE(lone.timed_out);
    EXPECT_EQ(lone.status, 2);
    EXPECT_EQ(lone.err, "voltwing: " + fifo + ": a pipe with no reader\n");
}

// A script with no end mark, followed with no --frames, ends 600 frames after its last line
// and says so; --frames still wins.
TEST(Outputs, AScriptWithoutAnEndMarkEndsTheRunAfterItsLastLine)
{
    std::string d = temp_dir("no-end");
    write_file(d + "/run.txt", kScript);
    RunResult r = headless({"--input", d + "/run.txt"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(stopped_at(r.err), 900u);
    EXPECT_NE(r.err.find("has no end mark; the run ends at frame 900"), std::string::npos) << r.err;
    RunResult longer = headless({"--input", d + "/run.txt", "--frames", "1000"});
    EXPECT_EQ(stopped_at(longer.err), 1000u);
    EXPECT_EQ(longer.err.find("end mark"), std::string::npos) << longer.err;
}

// Two runs recording into one path at once: each writes its own file beside the target, so
// the path ends up holding one whole recording, never lines of both.
TEST(Outputs, TwoRunsRecordingIntoOnePathLeaveOneWholeRecording)
{
    std::string d = temp_dir("two-runs");
    write_file(d + "/a.txt", "30 right\n400 cross\n2000 end\n");
    write_file(d + "/b.txt", "40 left\n500 up\n2500 end\n");
    RunResult ref_a = headless({"--input", d + "/a.txt", "--record", d + "/ref-a.txt"});
    RunResult ref_b = headless({"--input", d + "/b.txt", "--record", d + "/ref-b.txt"});
    ASSERT_EQ(ref_a.status, 0);
    ASSERT_EQ(ref_b.status, 0);
    const std::string a = read_file(d + "/ref-a.txt"), b = read_file(d + "/ref-b.txt");
    ASSERT_NE(a, b);
    for (int round = 0; round < 3; ++round) {
        RunResult ra, rb;
        std::thread ta([&] { ra = headless({"--input", d + "/a.txt", "--record", d + "/one.txt"}); });
        std::thread tb([&] { rb = headless({"--input", d + "/b.txt", "--record", d + "/one.txt"}); });
        ta.join();
        tb.join();
        EXPECT_EQ(ra.status, 0) << ra.err;
        EXPECT_EQ(rb.status, 0) << rb.err;
        std::string one = read_file(d + "/one.txt");
        EXPECT_TRUE(one == a || one == b) << one;
    }
    for (const auto &entry : fs::directory_iterator(d))
        EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos)
            << entry.path();
}

// A run killed outright (kill -9) leaves its part file; the next run writing into that folder
// removes it, and never the part file of a run still going.
TEST(Outputs, APartFileLeftByAKilledRunGoesWithTheNextWriteThere)
{
    std::string d = temp_dir("killed");
    auto parts = [&] {
        std::vector<std::string> found;
        for (const auto &entry : fs::directory_iterator(d))
            if (entry.path().filename().string().find(".part-") != std::string::npos)
                found.push_back(entry.path().filename().string());
        return found;
    };
    Child c = start_program({VOLTWING_BINARY, "--headless", "--frames", "100000000", "--wav",
                             d + "/long.wav"},
                            {}, temp_dir("killed-out"));
    ASSERT_GT(c.pid, 0);
    for (int i = 0; i < 1000 && parts().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(kill(c.pid, SIGKILL), 0);
    Ended e = wait_program(c, kDeadline);
    EXPECT_EQ(e.signal, SIGKILL);
    ASSERT_EQ(parts().size(), 1u) << "no part file to leave";
    const std::string live = d + "/.other.wav.part-" + std::to_string(getpid()) + "-0";
    write_file(live, "a run still writing");
    RunResult r = headless({"--frames", "30", "--record", d + "/run.txt"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(parts(), std::vector<std::string>{fs::path(live).filename().string()});
    EXPECT_FALSE(fs::exists(d + "/long.wav")) << "a killed run put its file in place";
}

// The end mark in the script's text: where it may stand, and what it says.
TEST(Outputs, TheEndMarkReadsAndIsCheckedWhereItStands)
{
    struct Case {
        std::string text;
        bool ok;
        uint64_t stop;          // the frame a run following it stops at
        std::string why;
    } cases[] = {
        {"10 right\n20 end\n", true, 20, ""},
        {"10 right\n10 end\n# done\n\n", true, 10, ""},
        {"10 right\n", true, 610, ""},
        {"", true, 600, ""},
        {"10 right\n20 end\n30 left\n", false, 0, "line 3: nothing may follow the end mark"},
        {"10 right\n20 end\n30 end\n", false, 0, "line 3: nothing may follow the end mark"},
        {"30 right\n20 end\n", false, 0, "line 2: the end mark at frame 20 comes before frame 30"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        host::Script s;
        std::string error;
        EXPECT_EQ(host::parse_script(c.text, s, error), c.ok) << error;
        if (c.ok) {
            EXPECT_EQ(host::script_stop_frame(s), c.stop);
        } else {
            EXPECT_EQ(error.rfind(c.why, 0), 0u) << error;
        }
    }
}

// The WAV's size limit, lowered so it can be reached: the sound stops at the last whole frame
// below it, once, with one line, and the header still tells the truth.
TEST(Outputs, AWavStopsAtItsLimitOnAWholeFrame)
{
    std::string path = temp_dir("wav-limit") + "/limit.wav";
    host::WavWriter w;
    std::string error;
    ASSERT_TRUE(w.open(path, error)) << error;
    w.set_limit(10 * 4 + 3);
    const int16_t sound[2 * 4] = {1, -1, 2, -2, 3, -3, 4, -4};
    testing::internal::CaptureStderr();
    for (int i = 0; i < 5; ++i)
        w.write(sound, 4);
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(w.finish()) << w.error();
    EXPECT_EQ(err, "voltwing: " + path + ": the sound stops at 10 frames, the most a WAV file holds\n");
    std::string wav = read_file(path);
    expect_whole_wav(wav);
    EXPECT_EQ(wav.size(), 44u + 40u);
    EXPECT_EQ(host::WAV_MAX_DATA_BYTES % 4, 0u);
    EXPECT_LE(host::WAV_MAX_DATA_BYTES + 36, 0xFFFFFFFFull);
}
