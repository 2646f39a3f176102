// SPDX-License-Identifier: MIT
// Shared test helpers: the real binary run without a shell, PNG files, region compares, a test host.
#include "support/test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "support/png_memory.h"

#ifndef VOLTWING_BINARY
// Starts child programs, collects how they ended and what they printed, and gives tests file,
// picture and console helpers. run_voltwing goes through run_program, which makes a directory with
// temp_dir, forks in start_program, waits in wait_program and then reads the two output files
// back. The temporary directories sit under one root, made on first use and removed at exit when
// the tests passed. run_on_console hands a TestHost to con::run, and its callbacks record pictures
// and sound in fields a test can inspect afterwards.
#define VOLTWING_BINARY "voltwing"
#endif

extern char **environ;

namespace testsupport {

namespace fs = std::filesystem;

RunResult run_voltwing(const std::vector<std::string> &args, const std::string &cwd)
{
    // No timeout is passed, so the default of 0 applies and this waits as long as the binary runs.
    return run_program(VOLTWING_BINARY, args, cwd);
}

Child start_program(const std::vector<std::string> &argv_in, const std::vector<EnvChange> &env,
                    const std::string &dir, const std::string &cwd)
{
    // Everything the child needs is made before the fork: after it only async-signal-safe
    // calls are allowed in a threaded test program.
    std::vector<std::string> envs;
    for (char **e = environ; *e; ++e) {
        std::string entry = *e;
        bool replaced = false;
        // The equals sign is part of the comparison, so a change to PATH drops "PATH=/bin" but
        // keeps "PATHX=1".
        for (const auto &[name, value] : env)
            replaced |= entry.compare(0, name.size() + 1, name + "=") == 0;
        if (!replaced)
            envs.push_back(entry);
    }
    // A nullopt entry was dropped above and adds nothing here, while an empty string still sets
    // the variable, to an empty value.
    for (const auto &[name, value] : env)
        if (value)
            envs.push_back(name + "=" + *value);
    std::vector<std::string> args = argv_in;
    // These hold pointers into args and envs, so neither of those may grow or change from here on.
    // The null at the end of both lists is how exec finds their length.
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
    // Nothing is forked and pid keeps its -1, which wait_program answers with a default Ended.
    if (args.empty())
        return c;
    c.pid = fork();
    if (c.pid == 0) {
        int in = open("/dev/null", O_RDONLY);
        int out = open(c.out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(c.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The parent already has a valid pid by now, so it learns of a failed setup as exit status
        // 126, and of a failed exec as 127.
        if (in < 0 || out < 0 || err < 0)
            _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0)
            _exit(126);
        // A bare name is looked up on PATH, like a shell would.
        execvpe(argv[0], argv.data(), envp.data());
        // _exit skips the exit handlers and the stdio buffers copied from the parent, whose
        // pending text would otherwise be written twice.
        _exit(127);
    }
    return c;
}

Ended wait_program(const Child &c, double timeout_s)
{
    Ended e;
    if (c.pid <= 0)
        return e;
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration<double>(timeout_s);
    int status = 0;
    // Short runs are the common case: look often at first, then every 20 ms.
    auto step = std::chrono::microseconds(500);
    for (;;) {
        // With a timeout waitpid polls and gives 0 while the program runs. Without one it blocks,
        // and the r == 0 branches below stay unused.
        pid_t r = waitpid(c.pid, &status, timeout_s > 0 ? WNOHANG : 0);
        if (r == c.pid)
            break;
        // An interrupted wait is tried again; another error, such as a child already reaped, ends
        // with the default status of -1.
        if (r < 0 && errno != EINTR)
            return e;
        // Checked after waitpid, so a program found finished in this pass does not count as timed
        // out even when the deadline has gone by.
        if (r == 0 && std::chrono::steady_clock::now() > deadline) {
            e.timed_out = true;
            kill(c.pid, SIGKILL);
            // The killed child still has to be reaped or it would stay a zombie. This also refills
            // status, from which signal is set below.
            while (waitpid(c.pid, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        if (r == 0) {
            std::this_thread::sleep_for(step);
            // The sleeps run 0.5, 1, 2, 4, 8 and 16 ms, then stay at 20 ms.
            step = std::min(step * 2, std::chrono::microseconds(20000));
        }
    }
    // An exit(3) gives status 3 and signal 0; a crash on SIGSEGV gives status -1 and signal
    // SIGSEGV.
    e.status = !e.timed_out && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (WIFSIGNALED(status))
        e.signal = WTERMSIG(status);
    return e;
}

RunResult run_program(const std::string &program, const std::vector<std::string> &args,
                      const std::string &cwd, double timeout_s, const std::vector<EnvChange> &env)
{
    RunResult r;
    // Each run's output in a directory of its own: two runs at once never share a file.
    static std::atomic<unsigned> runs{0};
    const std::string dir = temp_dir("run-" + std::to_string(++runs));
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    Child c = start_program(argv, env, dir, cwd);
    if (c.pid < 0)
        return r;
    // Assigns just the Ended part of the result. The output is read next, before the directory
    // goes, and after a timeout it holds what the program had written by then.
    static_cast<Ended &>(r) = wait_program(c, timeout_s);
    r.out = read_file(c.out_path);
    r.err = read_file(c.err_path);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return r;
}

// Every test program gets a private folder of its own (mkdtemp: nobody else can have made it or
// put a link in it). It is removed when the program ends with every test passed, and kept when
// one failed, since the mismatch pictures and captures in it are for a person to look at.
static std::string temp_root_path;
static pid_t temp_root_owner = 0;

static void remove_temp_root()
{
    // A child forked by a test ends through exit() too; only the program that made it cleans up.
    if (getpid() != temp_root_owner || !::testing::UnitTest::GetInstance()->Passed())
        return;
    std::error_code ec;
    fs::remove_all(temp_root_path, ec);
}

static const std::string &temp_root()
{
    // A static initialiser runs once even when threads race for it, so the process gets one root
    // and registers one exit handler.
    static const std::string &root = [] () -> const std::string & {
        const char *t = getenv("TMPDIR");
        std::string pattern = std::string(t && *t ? t : "/tmp") + "/voltwing-tests-XXXXXX";
        // mkdtemp writes the name it chose over the six X characters, so it needs a writable copy
        // with a terminating null.
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (!mkdtemp(buf.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        temp_root_path = buf.data();
        temp_root_owner = getpid();
        std::atexit(remove_temp_root);
        return temp_root_path;
    }();
    return root;
}

std::string temp_dir(const std::string &name)
{
    std::string dir = temp_root() + "/" + name;
    std::error_code ec;
    // Asking for the same name again wipes what the earlier caller left there, so names must
    // differ where both results are needed.
    fs::remove_all(dir, ec);
    fs::create_directories(dir, ec);
    return dir;
}

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    // A file that cannot be opened gives an empty string, the same as an empty file.
    ss << in.rdbuf();
    return ss.str();
}

void write_file(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

bool read_wav(const std::string &path, Wav &out)
{
    std::string bytes = read_file(path);
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return false;
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        uint32_t size;
        memcpy(&size, bytes.data() + at + 4, 4);
        if (bytes.compare(at, 4, "data") == 0) {
            // The stated size is cut to the bytes present: a chunk claiming 1000 bytes with 600
            // left gives 300 samples.
            size_t n = std::min<size_t>(size, bytes.size() - at - 8) / 2;
            out.samples.resize(n);
            memcpy(out.samples.data(), bytes.data() + at + 8, n * 2);
            return true;
        }
        // RIFF chunks are padded to an even length, so a 5-byte chunk moves on by 8 + 5 + 1 = 14
        // bytes.
        at += 8 + size + (size & 1);
    }
    return false;
}

std::string comma_list(const std::vector<int> &numbers)
{
    std::string list;
    for (int n : numbers) {
        if (!list.empty()) list += ',';
        list += std::to_string(n);
    }
    return list;
}

std::vector<std::string> split_lines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // "a\n\nb\n" gives "a", "" and "b": empty lines are kept, but a final newline does not add one
    // more.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string capture_stdout(const std::function<void()> &fn)
{
    // Text buffered earlier must reach the real output first, or the flush after fn would put it
    // in the capture.
    fflush(stdout);
    FILE *capture = tmpfile();
    if (!capture) {
        // Without a temporary file fn still runs, since the test may depend on its effects; its
        // text then goes to the normal output.
        fn();
        return "";
    }
    int saved = dup(1);
    dup2(fileno(capture), 1);
    fn();
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::string out;
    // The writes through descriptor 1 moved the file offset this stream shares, so reading has to
    // go back to the start.
    rewind(capture);
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, capture)) > 0)
        out.append(buf, n);
    fclose(capture);
    return out;
}

bool read_png(const std::string &path, Image &out)
{
    png_image img;
    memset(&img, 0, sizeof img);
    // libpng's simplified API requires a zeroed structure with the version set before the first
    // call.
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str()))
        return false;
    img.format = PNG_FORMAT_RGBA;
    out.width = int(img.width);
    out.height = int(img.height);
    out.rgba.assign(size_t(img.width) * img.height, 0);
    // A row stride of 0 means tightly packed rows. On failure here out already has its new size,
    // so its contents count only when true is returned.
    if (!png_image_finish_read(&img, nullptr, out.rgba.data(), 0, nullptr)) {
        png_image_free(&img);
        return false;
    }
    return true;
}

bool write_png(const std::string &path, const Image &image)
{
    return write_rgba_png(path, image.width, image.height, image.rgba);
}

int count_colour(const Image &image, int x0, int y0, int x1, int y1, uint32_t rgb)
{
    int n = 0;
    // The rectangle is clipped to the image, so parts outside it add nothing and an inverted one
    // counts 0.
    for (int y = std::max(0, y0); y < std::min(y1, image.height); ++y)
        for (int x = std::max(0, x0); x < std::min(x1, image.width); ++x)
            n += (image.at(x, y) & 0xFFFFFF) == (rgb & 0xFFFFFF);
    return n;
}

// Crops [x0,x1) x [y0,y1) out of an image, as far as it reaches.
static Image crop(const Image &src, int x0, int y0, int x1, int y1)
{
    Image out;
    out.width = std::max(0, x1 - x0);
    out.height = std::max(0, y1 - y0);
    // Pixels beyond the source stay 0, transparent black: x from -2 to 3 gives a width of 5 whose
    // first two columns are blank.
    out.rgba.assign(size_t(out.width) * out.height, 0);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            if (x0 + x < src.width && y0 + y < src.height && x0 + x >= 0 && y0 + y >= 0)
                out.rgba[size_t(y) * out.width + x] = src.at(x0 + x, y0 + y);
    return out;
}

bool same_region(const Image &a, const Image &b, int x0, int y0, int x1, int y1,
                 const std::string &artefact_stem)
{
    // A region reaching outside either image counts as a mismatch, which also keeps the at() calls
    // below within bounds.
    bool same = x0 >= 0 && y0 >= 0 && x1 <= a.width && x1 <= b.width && y1 <= a.height &&
                y1 <= b.height;
    // Compared on RGB: the pictures the console shows carry its own alpha scale.
    for (int y = y0; same && y < y1; ++y)
        for (int x = x0; same && x < x1; ++x)
            same = (a.at(x, y) & 0xFFFFFF) == (b.at(x, y) & 0xFFFFFF);
    if (!same && !artefact_stem.empty()) {
        write_png(artefact_stem + ".actual.png", crop(a, x0, y0, x1, y1));
        write_png(artefact_stem + ".expected.png", crop(b, x0, y0, x1, y1));
        fprintf(stderr, "region differs; wrote %s.actual.png and %s.expected.png\n",
                artefact_stem.c_str(), artefact_stem.c_str());
    }
    return same;
}

// Returns at once without sleeping, so a run does not wait for real time to pass.
bool TestHost::wait_until(con::Time) { return true; }

bool TestHost::vsync(uint64_t frame, const uint32_t *rgba, int width, int height)
{
    vsyncs = frame;
    if (rgba) {
        last_picture.assign(rgba, rgba + size_t(width) * height);
        if (keep_pictures) {
            // Frames count from 1, so frame 3 goes to index 2. Frames that came without a picture
            // leave empty entries and the numbering holds.
            if (pictures.size() < frame)
                pictures.resize(frame);
            pictures[frame - 1] = last_picture;
        }
    }
    // With stop_after 3, frames 1 and 2 return true and frame 3 returns false, which asks for
    // power-off.
    return stop_after == 0 || frame < stop_after;
}

bool TestHost::wants_picture(uint64_t) { return true; }

con::HostLink::Pad TestHost::pad(uint64_t frame)
{
    Pad p;
    // The last entry that matches wins, so pads must be in ascending frame order. Before the first
    // entry's frame the pad has its default state.
    for (auto &[from, state] : pads)
        if (from <= frame)
            p = state;
    return p;
}

void TestHost::audio(const int16_t *stereo, size_t frames)
{
    sound.insert(sound.end(), stereo, stereo + frames * 2);
}

int64_t TestHost::clock() { return clock_seconds; }

static std::function<int()> *console_fn = nullptr;
// Every function handed to the console stays alive for the process: a thread left parked at
// power-off may still point into one.
static std::vector<std::function<int()> *> &console_fns()
{
    static auto *fns = new std::vector<std::function<int()> *>;
    return *fns;
}

static int console_main()
{
    return (*console_fn)();
}

int run_on_console(TestHost &host, std::function<int()> fn, con::Region region,
                   std::vector<const char *> without)
{
    con::PowerOn on;
    on.host = &host;
    on.region = region;
    // At most eight names are passed on; further ones are dropped.
    for (size_t i = 0; i < without.size() && i < 8; ++i)
        on.without[i] = without[i];
    // console_main takes no arguments, so it finds the function through this pointer, which has to
    // be set before con::run.
    console_fn = new std::function<int()>(std::move(fn));
    console_fns().push_back(console_fn);
    return con::run(on, console_main);
}

}  // namespace testsupport
