// SPDX-License-Identifier: MIT
// Hostile files: a pipe or a directory in place of anything read, outputs a refused run must keep.
//
// A pipe with no writer blocks an ordinary open for ever, so every run here has a deadline: a
// hang fails the test instead of holding up the suite.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/sdl_harness.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

const std::string kData = VOLTWING_DATA;
constexpr double kDeadline = 60;

// The build tree's data linked into a fresh directory, less `file`.
std::string data_without(const std::string &name, const std::string &file)
{
    std::string dir = temp_dir(name);
    fs::create_directories(dir + "/assets");
    for (const auto &entry : fs::recursive_directory_iterator(kData + "/assets")) {
        fs::path rel = fs::relative(entry.path(), kData);
        if (entry.is_directory())
            fs::create_directories(dir + "/" + rel.string());
        else if (rel != file)
            fs::create_symlink(entry.path(), dir + "/" + rel.string());
    }
    if (file != "audsrv.irx")
        fs::create_symlink(kData + "/audsrv.irx", dir + "/audsrv.irx");
    return dir;
}

RunResult run(const std::string &data, std::vector<std::string> extra = {})
{
    std::vector<std::string> args{"--headless", "--clock", "1700000000", "--frames", "240",
                                  "--data", data};
    args.insert(args.end(), extra.begin(), extra.end());
    return run_program(VOLTWING_BINARY, args, "", kDeadline);
}

// The window host on SDL's dummy drivers, its settings and pictures in `dir`.
RunResult run_window(const std::string &dir, const std::string &data,
                     std::vector<std::string> extra, std::vector<EnvChange> env = {})
{
    std::vector<std::string> args{"--clock", "1700000000", "--frames", "30", "--data", data};
    args.insert(args.end(), extra.begin(), extra.end());
    env.insert(env.end(), {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"},
                           {"HOME", dir}, {"XDG_CONFIG_HOME", dir + "/config"}});
    return run_program(VOLTWING_BINARY, args, "", kDeadline, env);
}

}  // namespace

// Each kind of file the game reads, as a pipe: refused at once with a line saying what it is,
// and the game goes on exactly as it does when the file is missing.
TEST(HostileFiles, APipeForAGameFileIsRefusedLikeAMissingFile)
{
    const std::string files[] = {"assets/modules/faraway.xm", "assets/ship/ship.png",
                                 "assets/adpcm/hit.sad", "audsrv.irx"};
    for (const std::string &file : files) {
        SCOPED_TRACE(file);
        std::string missing = data_without("missing-" + fs::path(file).stem().string(), file);
        std::string piped = data_without("pipe-" + fs::path(file).stem().string(), file);
        ASSERT_EQ(mkfifo((piped + "/" + file).c_str(), 0644), 0);
        RunResult gone = run(missing);
        RunResult pipe = run(piped);
        ASSERT_FALSE(pipe.timed_out) << "the run blocked on the pipe";
        EXPECT_EQ(pipe.status, gone.status) << pipe.err;
        ASSERT_FALSE(gone.out.empty());
        EXPECT_EQ(pipe.out, gone.out);
        EXPECT_NE(pipe.err.find("console: " + file + " is a pipe, not a file"), std::string::npos)
            << pipe.err;
    }
}

// A directory in an image's place is called a directory, not a file of absurd size.
TEST(HostileFiles, ADirectoryForAnImageIsCalledADirectory)
{
    const std::string file = "assets/ship/ship.png";
    std::string dir = data_without("dir-ship", file);
    fs::create_directory(dir + "/" + file);
    RunResult r = run(dir);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("console: " + file + " is a directory, not a file"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("too large"), std::string::npos) << r.err;
}

// The two scripts a run reads before power-on, the controller script (--input) and the
// window's virtual gamepad: a pipe, a directory or a device there is refused by name with exit
// status 2, without waiting for a writer.
TEST(HostileFiles, AScriptThatIsNotAFileIsRefusedBeforePowerOn)
{
    const std::string dir = temp_dir("script-kinds");
    ASSERT_EQ(mkfifo((dir + "/pipe.txt").c_str(), 0644), 0);
    struct Kind {
        std::string path, kind;
    } kinds[] = {
        {dir + "/pipe.txt", "a pipe"},
        {dir, "a directory"},
        {"/dev/zero", "a character device"},
    };
    struct Reader {
        const char *what;
        RunResult (*run)(const std::string &dir, const std::string &path);
    } readers[] = {
        {"the controller script",
         [](const std::string &, const std::string &path) {
             return run(kData, {"--input", path});
         }},
        {"the virtual gamepad's script",
         [](const std::string &dir, const std::string &path) {
             return run_window(dir, kData, {}, {{"VOLTWING_VIRTUAL_GAMEPAD", path}});
         }},
    };
    for (const Reader &reader : readers)
        for (const Kind &c : kinds) {
            SCOPED_TRACE(std::string(reader.what) + " " + c.path);
            RunResult r = reader.run(dir, c.path);
            ASSERT_FALSE(r.timed_out);
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.err, "voltwing: " + c.path + ": is " + c.kind + ", not a file\n");
            EXPECT_EQ(r.out, "");
        }
}

// A run refused at its start writes nothing: every check (the outputs themselves, the display,
// SDL, the virtual gamepad's script) comes before the first output is opened, and an output
// that cannot be opened drops those opened before it. Existing files stay byte for byte, and
// no part file is left beside them.
TEST(HostileFiles, ARefusedRunLeavesEveryExistingOutputAsItWas)
{
    const std::string d = temp_dir("refused");
    const std::string keep_txt = d + "/keep.txt", keep_wav = d + "/keep.wav";
    const std::string txt = "# voltwing controller script\n60 start\n70\n";
    const std::string wav(100000, 'w');
    fs::create_directory(d + "/dir");
    write_file(d + "/file", "a file, not a folder\n");
    write_file(d + "/bad-pad.txt", "10 jump\n");
    // The window's settings, which no output may replace either.
    const std::string settings = d + "/config/voltwing/settings", saved = "volume = 50\n";
    fs::create_directories(d + "/config/voltwing");
    write_file(settings, saved);
    const std::vector<EnvChange> no_display = {
        {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt},
        {"SDL_VIDEODRIVER", std::nullopt}};
    const std::vector<EnvChange> dummy = {{"SDL_VIDEODRIVER", "dummy"},
                                          {"SDL_AUDIODRIVER", "dummy"}};
    auto with = [](std::vector<EnvChange> env, const EnvChange &more) {
        env.push_back(more);
        return env;
    };
    const std::vector<std::string> both = {"--record", keep_txt, "--wav", keep_wav};
    struct Case {
        const char *what;
        std::vector<std::string> args;
        std::vector<EnvChange> env;
    } cases[] = {
        {"a directory as the WAV", {"--headless", "--record", keep_txt, "--wav", d + "/dir"}, {}},
        {"the shot folder under a file",
         {"--headless", "--record", keep_txt, "--wav", keep_wav, "--shots", "1", "--shot-dir",
          d + "/file/shots"},
         {}},
        {"no display", both, no_display},
        {"a display that does not exist", both,
         with(no_display, {"DISPLAY", ":" + std::to_string(9000 + getpid() % 900)})},
        {"SDL cannot start", both, {{"SDL_VIDEODRIVER", "no-such-driver"}}},
        {"a virtual gamepad script with a bad line", both,
         with(dummy, {"VOLTWING_VIRTUAL_GAMEPAD", d + "/bad-pad.txt"})},
        {"a virtual gamepad script that is missing", both,
         with(dummy, {"VOLTWING_VIRTUAL_GAMEPAD", d + "/missing.txt"})},
        {"--record over the window's settings", {"--record", settings, "--wav", keep_wav},
         dummy},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        write_file(keep_txt, txt);
        write_file(keep_wav, wav);
        std::vector<std::string> args = {"--clock", "1700000000", "--frames", "30"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::vector<EnvChange> env = c.env;
        env.push_back({"XDG_CONFIG_HOME", d + "/config"});
        RunResult r = run_program(VOLTWING_BINARY, args, "", kDeadline, env);
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_EQ(r.out, "") << "the console powered on";
        // One line of the program's own (a missing display may add a library's complaint).
        const std::vector<std::string> lines = split_lines(r.err);
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string &l) { return l.rfind("voltwing: ", 0) == 0; }),
                  1)
            << r.err;
        EXPECT_EQ(read_file(keep_txt), txt) << "--record was replaced";
        EXPECT_EQ(read_file(keep_wav), wav) << "--wav was replaced";
        EXPECT_EQ(read_file(settings), saved) << "the settings were replaced";
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(d))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"bad-pad.txt", "config", "dir", "file",
                                                   "keep.txt", "keep.wav"}));
        EXPECT_TRUE(fs::is_empty(d + "/dir"));
        EXPECT_EQ(std::distance(fs::directory_iterator(d + "/config/voltwing"),
                                fs::directory_iterator()),
                  1)
            << "a part file is left beside the settings";
    }
}

// The window's start card comes before the run starts: a player who leaves there (the close
// button, or a stop signal, which the window takes as one) leaves every output as it was.
class HostileWindow : public sdltest::XWindowKeys {};

TEST_F(HostileWindow, LeavingAtTheStartCardWritesNothing)
{
    const std::string d = temp_dir("left-at-card");
    const std::string txt = "# voltwing controller script\n60 start\n70\n";
    const std::string wav(100000, 'w');
    write_file(d + "/keep.txt", txt);
    write_file(d + "/keep.wav", wav);
    Child c = sdltest::spawn({VOLTWING_BINARY, "--clock", "1700000000", "--record",
                              d + "/keep.txt", "--wav", d + "/keep.wav"},
                             on_x(), temp_dir("left-at-card-run"));
    // Without a key the card stays up: once the window is there, the run is waiting at it.
    const bool shown = sdltest::on_display(display, "'" + tools.xdotool +
                                                        "' search --sync --name Voltwing");
    kill(c.pid, SIGTERM);
    EXPECT_EQ(sdltest::wait_for(c, 30), 0) << read_file(c.err_path);
    ASSERT_TRUE(shown) << "the window never opened";
    EXPECT_EQ(read_file(c.out_path), "") << "the console powered on";
    EXPECT_EQ(read_file(d + "/keep.txt"), txt) << "--record was replaced";
    EXPECT_EQ(read_file(d + "/keep.wav"), wav) << "--wav was replaced";
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(d))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"keep.txt", "keep.wav"}));
}

// What the window reads besides the game's files and its virtual gamepad's script (above),
// the icon and the settings, goes through the same check: a pipe there neither blocks the start
// nor is taken for an empty file.
TEST(HostileFiles, TheWindowsOwnFilesThatAreNotFilesAreRefusedWithoutBlocking)
{
    const std::string dir = temp_dir("window-kinds");

    // A pipe as the window's icon: the window goes on without one, and the run ends on time.
    const std::string icon = "assets/icons/voltwing-64.png";
    const std::string data = data_without("window-icon", icon);
    ASSERT_EQ(mkfifo((data + "/" + icon).c_str(), 0644), 0);
    RunResult r = run_window(dir, data, {});
    ASSERT_FALSE(r.timed_out) << "the window blocked on the icon";
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("voltwing: window icon " + icon + ": is a pipe, not a file\n"),
              std::string::npos)
        << r.err;

    // A settings file that is a pipe, or a link to a game effect: neither read nor replaced.
    std::filesystem::create_directories(dir + "/config/voltwing");
    const std::string settings = dir + "/config/voltwing/settings";
    ASSERT_EQ(mkfifo(settings.c_str(), 0644), 0);
    r = run_window(dir, kData, {});
    ASSERT_FALSE(r.timed_out) << "the window blocked on the settings";
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("voltwing: settings: " + settings + ": is a pipe, not a file; the "
                         "settings are not used\n"),
              std::string::npos)
        << r.err;
    unlink(settings.c_str());
    const std::string effect = dir + "/hit.sad";
    std::filesystem::copy_file(kData + "/assets/adpcm/hit.sad", effect);
    const std::string effect_bytes = read_file(effect);
    ASSERT_EQ(symlink(effect.c_str(), settings.c_str()), 0);
    r = run_window(dir, kData, {});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(settings + " is not a settings file (it is not text"), std::string::npos)
        << r.err;
    EXPECT_EQ(read_file(effect), effect_bytes);
}
