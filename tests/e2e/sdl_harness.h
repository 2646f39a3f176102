// SPDX-License-Identifier: MIT
// What the window host's end-to-end tests share: running the real binary with its environment
// changed, an X server of the test's own, photographing the window, comparing pictures.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/test_support.h"

namespace sdltest {

using namespace testsupport;

// Starts a program with its output in files in `dir` and the environment changed as asked.
inline Child spawn(const std::vector<std::string> &argv, const std::vector<EnvChange> &env,
                   const std::string &dir)
{
    // The player's own settings stay out of every run, and no run writes to them.
    std::vector<EnvChange> all = env;
    bool config_given = false;
    for (const auto &[name, value] : env)
        config_given |= name == "XDG_CONFIG_HOME";
    if (!config_given)
        all.push_back({"XDG_CONFIG_HOME", dir + "/config"});
    return start_program(argv, all, dir);
}

// Waits for the child; kills it past the limit (then the status is -2).
inline int wait_for(const Child &c, double limit_seconds)
{
    const Ended e = wait_program(c, limit_seconds);
    return e.timed_out ? -2 : e.status;
}

struct Outcome {
    int status = -1;
    std::string out, err;
};

inline Outcome run_game(const std::vector<std::string> &args,
                        const std::vector<EnvChange> &env, const std::string &dir,
                        double limit_seconds = 30)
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

inline std::string find_program(const char *name)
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

inline const std::vector<EnvChange> DUMMY_DRIVERS = {{"SDL_VIDEODRIVER", "dummy"},
                                              {"SDL_AUDIODRIVER", "dummy"}};


// A server a test starts for itself that says, on a descriptor it inherits, the one line a
// client needs (a display number, a bus address) once it accepts connections; stopped with
// the test. `argv_for(fd)` is its command line with that descriptor in it.
class LineServer {
public:
    bool start(const std::function<std::vector<std::string>(const std::string &)> &argv_for,
               const std::string &name)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        server_ = start_program(argv_for(std::to_string(fds[1])), {}, temp_dir(name));
        close(fds[1]);
        char ch;
        while (server_.pid > 0 && read(fds[0], &ch, 1) == 1 && ch != '\n')
            line_ += ch;
        close(fds[0]);
        return !line_.empty();
    }
    const std::string &line() const { return line_; }
    ~LineServer()
    {
        if (server_.pid > 0) {
            kill(server_.pid, SIGTERM);
            wait_program(server_);
        }
    }

private:
    Child server_;
    std::string line_;
};

// An X server of our own for one test, on a display number it picks itself.
class Xvfb {
public:
    bool start(const std::string &program, std::string &display,
               const std::string &screen = "1280x1024x24")
    {
        const bool up = server_.start(
            [&](const std::string &fd) {
                return std::vector<std::string>{program, "-displayfd", fd, "-screen", "0",
                                                screen, "-nolisten", "tcp", "-br"};
            },
            "xvfb");
        display = ":" + server_.line();
        return up;
    }

private:
    LineServer server_;
};

// A session bus of our own for one test, as a desktop session gives its programs: the game
// in a window never talks to whatever bus the machine happens to run, or finds none.
class SessionBus {
public:
    bool start(const std::string &program)
    {
        return server_.start(
            [&](const std::string &fd) {
                return std::vector<std::string>{program, "--session", "--nofork", "--nopidfile",
                                                "--print-address=" + fd};
            },
            "dbus");
    }
    const std::string &address() const { return server_.line(); }

private:
    LineServer server_;
};

inline Image halve(const Image &big, int &mixed_blocks)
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

inline int differing(const Image &a, const Image &b)
{
    if (a.width != b.width || a.height != b.height)
        return a.width * a.height + 1;
    int n = 0;
    for (size_t i = 0; i < a.rgba.size(); ++i)
        n += (a.rgba[i] & 0xffffff) != (b.rgba[i] & 0xffffff);
    return n;
}

// Runs the game headless with these arguments and keeps every picture it shows up to `frames`.
inline bool headless_shots(std::vector<std::string> args, int frames, const std::string &dir,
                           std::vector<Image> &out, std::string &err)
{
    args.insert(args.begin(), {"--headless", "--shots", "1-" + std::to_string(frames),
                               "--shot-dir", dir});
    RunResult h = run_voltwing(args);
    err = h.err;
    if (h.status != 0)
        return false;
    out.assign(size_t(frames) + 1, Image{});
    for (int frame = 1; frame <= frames; ++frame) {
        char name[32];
        std::snprintf(name, sizeof name, "/%06d.png", frame);
        read_png(dir + name, out[size_t(frame)]);
    }
    return true;
}

// The frame whose picture `seen` is, or -1; `closest` gets the nearest one for a person.
inline int matching_frame(const Image &seen, const std::vector<Image> &frames, int &closest,
                          int &closest_diff)
{
    closest = -1;
    closest_diff = seen.width * seen.height + 1;
    for (size_t f = 1; f < frames.size(); ++f) {
        const int d = differing(seen, frames[f]);
        if (d < closest_diff) {
            closest_diff = d;
            closest = int(f);
        }
        if (d == 0)
            return int(f);
    }
    return -1;
}

// Pixels of the window outside the rectangle that are not black.
inline int lit_outside(const Image &window, int x0, int y0, int w, int h)
{
    int n = 0;
    for (int y = 0; y < window.height; ++y)
        for (int x = 0; x < window.width; ++x)
            if ((x < x0 || x >= x0 + w || y < y0 || y >= y0 + h) &&
                (window.at(x, y) & 0xffffff) != 0)
                ++n;
    return n;
}

// What the Xvfb tests need: an X server, a way to photograph a window, and (for input) a way
// to press keys. Skips with the package to install when one is missing.
struct XTools {
    std::string xvfb, dbus, import, xdotool;
};

inline bool find_x_tools(bool need_keys, XTools &t, std::string &missing)
{
    t.xvfb = find_program("Xvfb");
    t.import = find_program("import");
    t.xdotool = find_program("xdotool");
    t.dbus = find_program("dbus-daemon");
    if (t.xvfb.empty())
        missing = "Xvfb is not installed (Debian package xvfb): no X server to open a window on";
    else if (t.dbus.empty())
        missing = "dbus-daemon is not installed (Debian package dbus-daemon): no session bus";
    else if (t.import.empty())
        missing = "import is not installed (Debian package imagemagick): no way to photograph "
                  "the window";
    else if (need_keys && t.xdotool.empty())
        missing = "xdotool is not installed (Debian package xdotool): no way to press keys";
    return missing.empty();
}

// Runs a command line on the test's display; true when it succeeded. Nothing may hang the
// test: every command is cut off after 20 seconds.
inline bool on_display(const std::string &display, const std::string &command)
{
    const std::string line =
        "DISPLAY=" + display + " timeout 20 " + command + " >/dev/null 2>&1";
    return std::system(line.c_str()) == 0;
}

struct Rect {
    int x, y, w, h;
};

// The window suites' fixture: an X server of the test's own and the tools to photograph its
// screen (and, with XWindowKeys, to press keys); the test is skipped, naming the package to
// install, when one is missing.
class XWindow : public ::testing::Test {
protected:
    virtual bool presses_keys() const { return false; }
    // The X server's screen, as Xvfb takes it.
    virtual const char *screen() const { return "1280x1024x24"; }
    void SetUp() override
    {
        std::string missing;
        if (!find_x_tools(presses_keys(), tools, missing))
            GTEST_SKIP() << missing;
        ASSERT_TRUE(server_.start(tools.xvfb, display, screen())) << "Xvfb did not start";
        ASSERT_TRUE(bus_.start(tools.dbus)) << "the session bus did not start";
    }
    // The environment of a game in a window on this display, with SDL's silent sound driver,
    // and `more` on top.
    std::vector<EnvChange> on_x(const std::vector<EnvChange> &more = {}) const
    {
        std::vector<EnvChange> env = {{"DISPLAY", display},
                                      {"DBUS_SESSION_BUS_ADDRESS", bus_.address()},
                                      {"SDL_VIDEODRIVER", "x11"},
                                      {"SDL_AUDIODRIVER", "dummy"}};
        env.insert(env.end(), more.begin(), more.end());
        return env;
    }
    XTools tools;
    std::string display;

private:
    Xvfb server_;
    SessionBus bus_;
};

class XWindowKeys : public XWindow {
protected:
    bool presses_keys() const override { return true; }
};


// Photographs the screen (never a window picked by name: with no such window, import waits
// for a mouse click) and keeps the rectangle where the game's window is.
inline bool photograph(const XTools &t, const std::string &display, const Rect &r,
                       const std::string &path, Image &out)
{
    const std::string root = path + ".screen.png";
    Image screen;
    if (!on_display(display, "'" + t.import + "' -window root -strip PNG24:'" + root + "'") ||
        !read_png(root, screen) || r.x < 0 || r.y < 0 || r.x + r.w > screen.width ||
        r.y + r.h > screen.height)
        return false;
    out.width = r.w;
    out.height = r.h;
    out.rgba.resize(size_t(r.w) * r.h);
    for (int y = 0; y < r.h; ++y)
        for (int x = 0; x < r.w; ++x)
            out.rgba[size_t(y) * r.w + x] = screen.at(r.x + x, r.y + y);
    write_png(path, out);   // for a person to look at
    return true;
}

// Photographs the window until it shows the flight scene (its dark grey background over most
// of the picture), which follows the loading screen (black); false if it never does.
inline bool photograph_in_flight(const XTools &t, const std::string &display, const Rect &r,
                                 const std::string &path, Image &out)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (photograph(t, display, r, path, out) &&
            count_colour(out, 0, 0, out.width, out.height, 0x101010) > out.width * out.height / 2)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// Where the window opens on the test's 1280x1024 screen with no window manager: centred.
inline Rect centred(int w, int h)
{
    return Rect{(1280 - w) / 2, (1024 - h) / 2, w, h};
}

inline const char *const CLOCK = "1700000000";

// The frame and the file of the F12 screenshot the host reported on standard error.
inline bool said_screenshot(const std::string &err, unsigned long long &frame, std::string &path)
{
    const size_t at = err.find("screenshot of frame ");
    if (at == std::string::npos)
        return false;
    const std::string line = err.substr(at, err.find('\n', at) - at);
    // The path is the rest of the line: a pictures folder may have spaces in its name.
    const std::string to = " written to ";
    const size_t path_at = line.find(to);
    if (std::sscanf(line.c_str(), "screenshot of frame %llu", &frame) != 1 ||
        path_at == std::string::npos)
        return false;
    path = line.substr(path_at + to.size());
    return !path.empty();
}

}  // namespace sdltest
