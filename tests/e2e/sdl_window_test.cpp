// The window host end to end: the real binary on SDL's dummy drivers, with no display, and in
// a real X window under Xvfb whose picture must be the console's, pixel for pixel.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/script.h"
#include "support/test_support.h"

extern char **environ;

namespace {

using namespace testsupport;
using EnvChange = std::pair<std::string, std::optional<std::string>>;   // nullopt: unset

struct Child {
    pid_t pid = -1;
    std::string out_path, err_path;
};

// Starts a program with its output in files and the environment changed as asked.
Child spawn(const std::vector<std::string> &argv_in, const std::vector<EnvChange> &env,
            const std::string &dir)
{
    std::vector<std::string> envs;
    for (char **e = environ; *e; ++e) {
        std::string entry = *e;
        bool replaced = false;
        for (const auto &[name, value] : env)
            replaced |= entry.compare(0, name.size() + 1, name + "=") == 0;
        if (!replaced)
            envs.push_back(entry);
    }
    for (const auto &[name, value] : env)
        if (value)
            envs.push_back(name + "=" + *value);
    std::vector<std::string> args = argv_in;
    std::vector<char *> argv, envp;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto &e : envs)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    Child c;
    c.out_path = dir + "/stdout";
    c.err_path = dir + "/stderr";
    c.pid = fork();
    if (c.pid == 0) {
        int in = open("/dev/null", O_RDONLY);
        int out = open(c.out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(c.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0)
            _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    return c;
}

// Waits for the child; kills it past the limit (then the status is -2).
int wait_for(const Child &c, double limit_seconds)
{
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration<double>(limit_seconds);
    for (;;) {
        int status = 0;
        pid_t r = waitpid(c.pid, &status, WNOHANG);
        if (r == c.pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (r < 0)
            return -1;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(c.pid, SIGKILL);
            waitpid(c.pid, &status, 0);
            return -2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

struct Outcome {
    int status = -1;
    std::string out, err;
};

Outcome run_game(const std::vector<std::string> &args, const std::vector<EnvChange> &env,
                 const std::string &dir, double limit_seconds = 30)
{
    std::vector<std::string> argv{VOLTWING_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    Child c = spawn(argv, env, dir);
    Outcome o;
    o.status = wait_for(c, limit_seconds);
    o.out = read_file(c.out_path);
    o.err = read_file(c.err_path);
    return o;
}

std::string find_program(const char *name)
{
    const char *path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

const std::vector<EnvChange> DUMMY_DRIVERS = {{"SDL_VIDEODRIVER", "dummy"},
                                              {"SDL_AUDIODRIVER", "dummy"}};

TEST(SdlHost, RunsOnDummyDriversSilentlyAndFollowsAndRecordsTheScript)
{
    const std::string dir = temp_dir("sdl_dummy");
    // Cross held for a while during flight, then released.
    const std::string script = "0\n60 cross\n90\n";
    write_file(dir + "/in.txt", script);
    Outcome o = run_game({"--frames", "120", "--clock", "1700000000", "--input", dir + "/in.txt",
                          "--record", dir + "/out.txt"},
                         DUMMY_DRIVERS, dir);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.err.find("runs silently"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("stopped after 120 frames"), std::string::npos) << o.err;
    EXPECT_FALSE(o.out.empty()) << "the game printed no console line";
    // The host's own lines stay off the console log.
    EXPECT_EQ(o.out.find("voltwing:"), std::string::npos) << o.out;
    // The figure is for a person to read, never a pass mark.
    for (const std::string &line : split_lines(o.err))
        if (line.find("frames per second") != std::string::npos)
            std::printf("measured in real time: %s\n", line.c_str());

    std::vector<host::ScriptEntry> want, got;
    std::string error;
    ASSERT_TRUE(host::parse_script(script, want, error)) << error;
    ASSERT_TRUE(host::load_script(dir + "/out.txt", got, error)) << error;
    // The recorder writes changes only, so the held-nothing start may be left out.
    if (!got.empty() && got.front().frame == 0 && host::same_pad(got.front().pad, want[0].pad))
        got.erase(got.begin());
    want.erase(want.begin());
    ASSERT_EQ(got.size(), want.size()) << read_file(dir + "/out.txt");
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].frame, want[i].frame) << "entry " << i;
        EXPECT_TRUE(host::same_pad(got[i].pad, want[i].pad)) << "entry " << i;
    }
}

TEST(SdlHost, WithoutADisplayExitsTwoAndSuggestsHeadless)
{
    const std::string dir = temp_dir("sdl_nodisplay");
    Outcome o = run_game({"--frames", "10"},
                         {{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", std::nullopt},
                          {"WAYLAND_DISPLAY", std::nullopt}},
                         dir);
    EXPECT_EQ(o.status, 2) << o.err;
    EXPECT_NE(o.err.find("cannot open a window"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("try --headless"), std::string::npos) << o.err;
    EXPECT_EQ(split_lines(o.err).size(), 1u) << "one line, not a story: " << o.err;
    EXPECT_TRUE(o.out.empty()) << "the console powered on: " << o.out;
}

// An X server of our own for one test, on a display number it picks itself.
class Xvfb {
public:
    bool start(const std::string &program, std::string &display)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            std::string fd = std::to_string(fds[1]);
            execl(program.c_str(), program.c_str(), "-displayfd", fd.c_str(), "-screen", "0",
                  "1280x1024x24", "-nolisten", "tcp", "-br", (char *)nullptr);
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char ch;
        // The server writes its display number once it accepts connections.
        while (read(fds[0], &ch, 1) == 1 && ch != '\n')
            number += ch;
        close(fds[0]);
        if (number.empty())
            return false;
        display = ":" + number;
        return true;
    }
    ~Xvfb()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

private:
    pid_t pid_ = -1;
};

Image halve(const Image &big, int &mixed_blocks)
{
    Image small;
    small.width = big.width / 2;
    small.height = big.height / 2;
    small.rgba.resize(size_t(small.width) * small.height);
    mixed_blocks = 0;
    for (int y = 0; y < small.height; ++y)
        for (int x = 0; x < small.width; ++x) {
            const uint32_t p = big.at(2 * x, 2 * y) & 0xffffff;
            if ((big.at(2 * x + 1, 2 * y) & 0xffffff) != p ||
                (big.at(2 * x, 2 * y + 1) & 0xffffff) != p ||
                (big.at(2 * x + 1, 2 * y + 1) & 0xffffff) != p)
                ++mixed_blocks;
            small.rgba[size_t(y) * small.width + x] = p | 0xff000000u;
        }
    return small;
}

int differing(const Image &a, const Image &b)
{
    if (a.width != b.width || a.height != b.height)
        return a.width * a.height + 1;
    int n = 0;
    for (size_t i = 0; i < a.rgba.size(); ++i)
        n += (a.rgba[i] & 0xffffff) != (b.rgba[i] & 0xffffff);
    return n;
}

TEST(SdlHost, WindowUnderXvfbShowsTheConsolePictureAtTwiceItsSize)
{
    const std::string xvfb = find_program("Xvfb");
    const std::string import = find_program("import");
    if (xvfb.empty())
        GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb): no X server to open a "
                        "window on";
    if (import.empty())
        GTEST_SKIP() << "import is not installed (Debian package imagemagick): no way to take "
                        "a screenshot of the window";
    const std::string dir = temp_dir("sdl_xvfb");
    Xvfb server;
    std::string display;
    ASSERT_TRUE(server.start(xvfb, display)) << "Xvfb did not start";

    const std::vector<std::string> game = {"--frames", "180", "--clock", "1700000000"};
    std::vector<std::string> argv{VOLTWING_BINARY, "--scale", "2"};
    argv.insert(argv.end(), game.begin(), game.end());
    Child c = spawn(argv, {{"DISPLAY", display}, {"SDL_VIDEODRIVER", "x11"},
                           {"SDL_AUDIODRIVER", "dummy"}},
                    dir);
    // Two seconds in (frame 120 or so), the game is flying; the window is found by its title.
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    const std::string shot = dir + "/window.png";
    bool taken = false;
    for (int attempt = 0; attempt < 8 && !taken; ++attempt) {
        const std::string command = "DISPLAY=" + display + " '" + import +
                                    "' -window Voltwing -strip PNG24:'" + shot + "' 2>/dev/null";
        taken = std::system(command.c_str()) == 0;
        if (!taken)
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    const int status = wait_for(c, 30);
    ASSERT_EQ(status, 0) << read_file(c.err_path);
    ASSERT_TRUE(taken) << "no window titled Voltwing to take a screenshot of";

    Image window;
    ASSERT_TRUE(read_png(shot, window));
    ASSERT_EQ(window.width, 1280);
    ASSERT_EQ(window.height, 896);
    int mixed = 0;
    Image picture = halve(window, mixed);
    EXPECT_EQ(mixed, 0) << "pixels are not doubled evenly: the scaling is not nearest-neighbour";

    // The same run headless shows the same pictures frame for frame; the window must show
    // one of them exactly (colour order right, the console's alpha ignored).
    const std::string shots = temp_dir("sdl_xvfb_shots");
    std::vector<std::string> headless{"--headless", "--shots", "1-180", "--shot-dir", shots};
    headless.insert(headless.end(), game.begin(), game.end());
    RunResult h = run_voltwing(headless);
    ASSERT_EQ(h.status, 0) << h.err;
    int best = -1, best_diff = picture.width * picture.height + 1;
    Image best_image;
    for (int frame = 1; frame <= 180 && best_diff > 0; ++frame) {
        char name[32];
        std::snprintf(name, sizeof name, "/%06d.png", frame);
        Image expected;
        if (!read_png(shots + name, expected))
            continue;
        const int d = differing(picture, expected);
        if (d < best_diff) {
            best_diff = d;
            best = frame;
            best_image = std::move(expected);
        }
    }
    if (best_diff != 0) {
        write_png(dir + "/window-halved.png", picture);
        if (best > 0)
            write_png(dir + "/closest-headless.png", best_image);
    }
    ASSERT_EQ(best_diff, 0) << "the window shows no frame of the run; closest is frame " << best
                            << " with " << best_diff << " pixels apart (see " << dir << ")";
    // A picture with colour in it, so a swap of red and blue would not have matched.
    bool colourful = false;
    for (uint32_t p : picture.rgba)
        colourful |= (p & 0xff) != ((p >> 16) & 0xff);
    EXPECT_TRUE(colourful) << "frame " << best << " is grey all over: it proves little";
    std::printf("the window showed frame %d\n", best);
}

}  // namespace
