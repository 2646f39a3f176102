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
    // The player's own settings stay out of every run, and no run writes to them.
    bool config_given = false;
    for (const auto &[name, value] : env)
        config_given |= name == "XDG_CONFIG_HOME";
    if (!config_given) {
        for (auto it = envs.begin(); it != envs.end();)
            it = it->rfind("XDG_CONFIG_HOME=", 0) == 0 ? envs.erase(it) : it + 1;
        envs.push_back("XDG_CONFIG_HOME=" + dir + "/config");
    }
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

TEST(SdlHost, AQuitRequestPowersOffWithStatusZeroAndCompletesTheRecording)
{
    const std::string dir = temp_dir("sdl_quit");
    // No frame limit: the run ends only because it is asked to, as the close button asks.
    Child c = spawn({VOLTWING_BINARY, "--clock", "1700000000", "--record", dir + "/out.txt"},
                    DUMMY_DRIVERS, dir);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    kill(c.pid, SIGINT);
    const int status = wait_for(c, 20);
    const std::string err = read_file(c.err_path);
    EXPECT_EQ(status, 0) << err;
    EXPECT_NE(err.find("frames per second"), std::string::npos) << err;
    std::vector<host::ScriptEntry> got;
    std::string error;
    EXPECT_TRUE(host::load_script(dir + "/out.txt", got, error)) << error;
}

TEST(SdlHost, SoundReachesTheAudioDeviceSampleForSample)
{
    const std::string dir = temp_dir("sdl_sound");
    // SDL's file-writing driver stands in for a sound card: what it writes is what is played.
    Outcome o = run_game({"--frames", "180", "--clock", "1700000000"},
                         {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "disk"},
                          {"SDL_DISKAUDIOFILE", dir + "/played.raw"}},
                         dir);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err.find("silently"), std::string::npos) << o.err;
    RunResult h = run_voltwing({"--headless", "--frames", "180", "--clock", "1700000000", "--wav",
                                dir + "/mixed.wav"});
    ASSERT_EQ(h.status, 0) << h.err;
    const std::string played = read_file(dir + "/played.raw");
    const std::string mixed = read_file(dir + "/mixed.wav");
    ASSERT_GT(mixed.size(), 44u + 4 * 44100);
    const std::string pcm = mixed.substr(44);
    // Stretches of the console's mix, in order, each found whole in what was played: the
    // sample format, the frame alignment and the order of blocks survive the trip. (The
    // driver's clock runs fast, so silent gaps come between them; they are counted, not
    // checked.)
    const size_t frames = pcm.size() / 4, probe = 256;
    size_t searched_from = 0;
    int probes = 0;
    for (int k = 1; k <= 8; ++k) {
        // A gap can fall inside a stretch; of a few neighbouring ones, one must be whole.
        size_t at = std::string::npos;
        bool silent = true;
        for (int j = 0; j < 4 && at == std::string::npos; ++j) {
            const std::string chunk = pcm.substr((frames * k / 10 + j * 1000) * 4, probe * 4);
            if (chunk.find_first_not_of('\0') == std::string::npos)
                continue;
            silent = false;
            at = played.find(chunk, searched_from);
        }
        if (silent)
            continue;
        ++probes;
        ASSERT_NE(at, std::string::npos) << "stretch " << k << " of the mix was not played";
        EXPECT_EQ(at % 4, 0u) << "stretch " << k << " is not frame-aligned";
        searched_from = at + probe * 4;
    }
    EXPECT_GE(probes, 4) << "the mix is mostly silence: the check proves little";
}

TEST(SdlHost, WithoutADisplayExitsTwoAndSuggestsHeadless)
{
    // With no driver named SDL would fall back on its offscreen driver and play unseen; a
    // driver named that cannot open fails the same way.
    for (const std::optional<std::string> &driver :
         {std::optional<std::string>(), std::optional<std::string>("x11")}) {
        SCOPED_TRACE(driver.value_or("no SDL_VIDEODRIVER"));
        const std::string dir = temp_dir("sdl_nodisplay");
        Outcome o = run_game({"--frames", "10"},
                             {{"SDL_VIDEODRIVER", driver}, {"DISPLAY", std::nullopt},
                              {"WAYLAND_DISPLAY", std::nullopt}},
                             dir);
        EXPECT_EQ(o.status, 2) << o.err;
        EXPECT_NE(o.err.find("cannot open a window"), std::string::npos) << o.err;
        EXPECT_NE(o.err.find("try --headless"), std::string::npos) << o.err;
        EXPECT_EQ(split_lines(o.err).size(), 1u) << "one line, not a story: " << o.err;
        EXPECT_TRUE(o.out.empty()) << "the console powered on: " << o.out;
    }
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

// Runs the game headless with these arguments and keeps every picture it shows up to `frames`.
bool headless_shots(std::vector<std::string> args, int frames, const std::string &dir,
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
int matching_frame(const Image &seen, const std::vector<Image> &frames, int &closest,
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
int lit_outside(const Image &window, int x0, int y0, int w, int h)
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
    std::string xvfb, import, xdotool;
};

bool find_x_tools(bool need_keys, XTools &t, std::string &missing)
{
    t.xvfb = find_program("Xvfb");
    t.import = find_program("import");
    t.xdotool = find_program("xdotool");
    if (t.xvfb.empty())
        missing = "Xvfb is not installed (Debian package xvfb): no X server to open a window on";
    else if (t.import.empty())
        missing = "import is not installed (Debian package imagemagick): no way to photograph "
                  "the window";
    else if (need_keys && t.xdotool.empty())
        missing = "xdotool is not installed (Debian package xdotool): no way to press keys";
    return missing.empty();
}

// Runs a command line on the test's display; true when it succeeded. Nothing may hang the
// test: every command is cut off after 20 seconds.
bool on_display(const std::string &display, const std::string &command)
{
    const std::string line =
        "DISPLAY=" + display + " timeout 20 " + command + " >/dev/null 2>&1";
    return std::system(line.c_str()) == 0;
}

struct Rect {
    int x, y, w, h;
};

// Photographs the screen (never a window picked by name: with no such window, import waits
// for a mouse click) and keeps the rectangle where the game's window is.
bool photograph(const XTools &t, const std::string &display, const Rect &r,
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
bool photograph_in_flight(const XTools &t, const std::string &display, const Rect &r,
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
Rect centred(int w, int h)
{
    return Rect{(1280 - w) / 2, (1024 - h) / 2, w, h};
}

const char *const CLOCK = "1700000000";

TEST(SdlHost, WindowUnderXvfbShowsTheConsolePictureAtTwiceItsSize)
{
    XTools tools;
    std::string missing;
    if (!find_x_tools(false, tools, missing))
        GTEST_SKIP() << missing;
    const std::string dir = temp_dir("sdl_xvfb");
    Xvfb server;
    std::string display;
    ASSERT_TRUE(server.start(tools.xvfb, display)) << "Xvfb did not start";

    Child c = spawn({VOLTWING_BINARY, "--scale", "2", "--frames", "180", "--clock", CLOCK},
                    {{"DISPLAY", display}, {"SDL_VIDEODRIVER", "x11"},
                     {"SDL_AUDIODRIVER", "dummy"}},
                    dir);
    // Twice 640x448 fits the screen: the window is 1280x896, photographed once flying.
    Image window;
    const bool taken =
        photograph_in_flight(tools, display, centred(1280, 896), dir + "/window.png", window);
    ASSERT_EQ(wait_for(c, 30), 0) << read_file(c.err_path);
    ASSERT_TRUE(taken) << "the window never showed the flight scene (see " << dir << ")";

    int mixed = 0;
    Image picture = halve(window, mixed);
    EXPECT_EQ(mixed, 0) << "pixels are not doubled evenly: the scaling is not nearest-neighbour";

    // The same run headless shows the same pictures frame for frame; the window must show
    // one of them exactly (colour order right, the console's alpha ignored).
    std::vector<Image> frames;
    std::string err;
    ASSERT_TRUE(headless_shots({"--frames", "180", "--clock", CLOCK}, 180,
                               temp_dir("sdl_xvfb_shots"), frames, err))
        << err;
    int closest = 0, diff = 0;
    const int frame = matching_frame(picture, frames, closest, diff);
    if (frame < 0) {
        write_png(dir + "/window-halved.png", picture);
        if (closest > 0)
            write_png(dir + "/closest-headless.png", frames[size_t(closest)]);
    }
    ASSERT_GT(frame, 0) << "the window shows no frame of the run; closest is frame " << closest
                        << " with " << diff << " pixels apart (see " << dir << ")";
    // A picture with colour in it, so a swap of red and blue would not have matched.
    bool colourful = false;
    for (uint32_t p : picture.rgba)
        colourful |= (p & 0xff) != ((p >> 16) & 0xff);
    EXPECT_TRUE(colourful) << "frame " << frame << " is grey all over: it proves little";
    std::printf("the window showed frame %d\n", frame);
}

TEST(SdlHost, KeysPlayF12SavesThePictureAndAResizedWindowKeepsItsShape)
{
    XTools tools;
    std::string missing;
    if (!find_x_tools(true, tools, missing))
        GTEST_SKIP() << missing;
    const std::string dir = temp_dir("sdl_keys");
    const std::string pictures = temp_dir("sdl_keys_pictures");
    Xvfb server;
    std::string display;
    ASSERT_TRUE(server.start(tools.xvfb, display)) << "Xvfb did not start";

    Child c = spawn({VOLTWING_BINARY, "--scale", "1", "--frames", "300", "--clock", CLOCK,
                     "--record", dir + "/played.txt"},
                    {{"DISPLAY", display}, {"SDL_VIDEODRIVER", "x11"},
                     {"SDL_AUDIODRIVER", "dummy"}, {"XDG_PICTURES_DIR", pictures}},
                    dir);
    Image flying_img, wide_img, small_img;
    const bool flying = photograph_in_flight(tools, display, centred(640, 448),
                                             dir + "/flying.png", flying_img);
    const std::string xdo = "'" + tools.xdotool + "' ";
    // Fire (Space is Cross), then a screenshot, then two window sizes: one where a whole
    // scale of 1 fits with room around it, one smaller than the picture.
    bool keys = flying &&
                on_display(display, xdo + "search --sync --name Voltwing windowfocus --sync") &&
                on_display(display, xdo + "keydown space sleep 0.2 keyup space") &&
                on_display(display, xdo + "key F12");
    // Moved to the corner first, so that the whole window is on the screen; photographed once
    // the game has drawn a few frames at the new size.
    bool wide = keys && on_display(display, xdo + "search --name Voltwing windowmove %@ 0 0 "
                                                  "windowsize --sync %@ 1000 1000 sleep 0.3") &&
                photograph(tools, display, Rect{0, 0, 1000, 1000}, dir + "/wide.png", wide_img);
    bool small = wide && on_display(display, xdo + "search --name Voltwing windowsize --sync "
                                                   "%@ 500 400 sleep 0.3") &&
                 photograph(tools, display, Rect{0, 0, 500, 400}, dir + "/small.png", small_img);
    ASSERT_EQ(wait_for(c, 30), 0) << read_file(c.err_path);
    ASSERT_TRUE(flying) << "the window never showed the flight scene";
    ASSERT_TRUE(keys && wide && small) << "xdotool or import failed: keys " << keys << ", wide "
                                       << wide << ", small " << small;

    const std::string err = read_file(c.err_path);
    const std::string said = "screenshot of frame ";
    const size_t at = err.find(said);
    ASSERT_NE(at, std::string::npos) << err;
    const std::string line = err.substr(at, err.find('\n', at) - at);
    unsigned long long shot_frame = 0;
    char path_buf[512] = {};
    ASSERT_EQ(std::sscanf(line.c_str(), "screenshot of frame %llu written to %511s", &shot_frame,
                          path_buf),
              2)
        << line;
    const std::string shot_path = path_buf;
    // PICTURES/Voltwing/voltwing-YYYYMMDD-HHMMSS.png, by the wall clock rather than the
    // console's.
    const std::string name = shot_path.substr(shot_path.rfind('/') + 1);
    EXPECT_EQ(shot_path, pictures + "/Voltwing/" + name);
    EXPECT_EQ(name.size(), std::strlen("voltwing-20260101-000000.png")) << name;
    EXPECT_EQ(name.rfind("voltwing-", 0), 0u) << name;
    EXPECT_EQ(name.find("voltwing-2023"), std::string::npos) << "named by the console's clock";

    const std::string played = read_file(dir + "/played.txt");
    EXPECT_NE(played.find("cross"), std::string::npos) << "Space did not press Cross:\n"
                                                        << played;

    // Replaying what was played shows the same pictures: the saved one is the console's own
    // picture of that frame, not the window's.
    const std::string shots = temp_dir("sdl_keys_shots");
    RunResult replay = run_voltwing({"--headless", "--frames", "300", "--clock", CLOCK, "--input",
                                     dir + "/played.txt", "--shots",
                                     std::to_string(shot_frame), "--shot-dir", shots});
    ASSERT_EQ(replay.status, 0) << replay.err;
    char shot_name[32];
    std::snprintf(shot_name, sizeof shot_name, "/%06llu.png", shot_frame);
    Image saved, expected;
    ASSERT_TRUE(read_png(shot_path, saved)) << shot_path;
    ASSERT_TRUE(read_png(shots + shot_name, expected));
    ASSERT_EQ(saved.width, 640);
    ASSERT_EQ(saved.height, 448);
    EXPECT_EQ(differing(saved, expected), 0) << "the F12 picture is not frame " << shot_frame;

    // The largest whole scale that fits is 1: the picture sits in the middle, black around.
    const int wx = (wide_img.width - 640) / 2, wy = (wide_img.height - 448) / 2;
    ASSERT_GE(wx, 0);
    ASSERT_GE(wy, 0);
    EXPECT_GT(count_colour(wide_img, wx, wy, wx + 640, wy + 448, 0x101010), 640 * 448 / 2)
        << "the picture is not in the middle of the wide window";
    EXPECT_EQ(lit_outside(wide_img, wx, wy, 640, 448), 0) << "the border is not black";

    ASSERT_EQ(small_img.width, 500);
    ASSERT_EQ(small_img.height, 400);
    // 640x448 shrunk to 500 wide is 350 high: black bars of 25 above and below.
    EXPECT_EQ(lit_outside(small_img, 0, 25, 500, 350), 0) << "the bars are not black";
    EXPECT_GT(count_colour(small_img, 0, 25, 500, 375, 0x101010), 500 * 350 / 2)
        << "the shrunk picture is not where it should be";
}

}  // namespace
