// SPDX-License-Identifier: MIT
// The window host under Xvfb: CPU per second of play and paused, wake-ups per frame, and input
// latency.
//
// Usage: bench_window [FRAMES]. Needs Xvfb and xdotool (scripts/setup installs them). Each run
// is the real binary; its CPU time and voluntary context switches (each a wait that blocked)
// come from wait4. The baseline is the same frames headless, in the same process, so the CPU
// figure is also given as a ratio to the console's own work.
//
// Input latency: keys are pressed through the X server (xdotool) while recording; the
// recording says at which frame the console first read each press (R). Headless replays with
// and without that press give the first frame whose picture differs (G), which the window
// presents at vsync G. A key arrives during the frame before R at the earliest, so the
// latency from the key to the presented picture is G - R + 1 vsyncs at most.
//
// Sound: with SDL's disk driver standing in for a sound card, the host says how long a mixed
// block waited for the device. An effect asked for in a frame is mixed into the console's next
// 1024-frame block (23.2 ms, half of that on average) and heard once the device's 512-frame
// buffer (11.6 ms) plays: the request-to-device figure is their sum.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char *const CLOCK = "1700000000";

std::string find_program(const char *name)
{
    const char *path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const std::string candidate = dir + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The CPU time of every thread of a running process so far, in seconds.
double cpu_seconds(pid_t pid)
{
    double total = 0;
    std::error_code ec;
    for (const auto &task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        unsigned long long ns = 0;
        std::ifstream in(task.path() / "schedstat");
        if (in >> ns)
            total += double(ns) / 1e9;
    }
    return total;
}

struct Run {
    int status = -1;
    double wall = 0, cpu = 0;
    long waits = 0;   // voluntary context switches
    std::string err;
};

pid_t start(const std::vector<std::string> &args, const std::vector<std::string> &env,
            const std::string &err_path)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(null, 0);
        dup2(null, 1);
        dup2(err, 2);
        for (const std::string &e : env)
            putenv(strdup(e.c_str()));
        std::vector<char *> argv;
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

Run finish(pid_t pid, Clock::time_point began, const std::string &err_path)
{
    Run r;
    int status = 0;
    struct rusage use {};
    wait4(pid, &status, 0, &use);
    r.wall = std::chrono::duration<double>(Clock::now() - began).count();
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.cpu = double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
            double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
    r.waits = use.ru_nvcsw;
    r.err = read_file(err_path);
    return r;
}

Run run(const std::vector<std::string> &args, const std::vector<std::string> &env,
        const std::string &dir)
{
    const auto began = Clock::now();
    const std::string err = dir + "/stderr";
    return finish(start(args, env, err), began, err);
}

// An X server of our own, on the display number it picks.
struct Xvfb {
    pid_t pid = -1;
    std::string display;
    bool open(const std::string &program)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            const int null = ::open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            const std::string fd = std::to_string(fds[1]);
            execl(program.c_str(), program.c_str(), "-displayfd", fd.c_str(), "-screen", "0",
                  "1280x1024x24", "-nolisten", "tcp", (char *)nullptr);
            _exit(127);
        }
        close(fds[1]);
        char ch;
        std::string number;
        while (read(fds[0], &ch, 1) == 1 && ch != '\n')
            number += ch;
        close(fds[0]);
        display = ":" + number;
        return !number.empty();
    }
    ~Xvfb()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

struct Line {
    unsigned long long frame;
    std::string rest;
};

std::vector<Line> script_lines(const std::string &text)
{
    std::vector<Line> out;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        Line l{};
        std::stringstream words(line);
        words >> l.frame;
        std::getline(words, l.rest);
        if (l.rest.find("end") != std::string::npos)
            continue;
        out.push_back(l);
    }
    return out;
}

std::string join(const std::vector<Line> &lines)
{
    std::string out;
    for (const Line &l : lines)
        out += std::to_string(l.frame) + l.rest + "\n";
    return out;
}

}  // namespace

int main(int argc, char **argv)
{
    const int frames = argc > 1 ? std::max(120, std::atoi(argv[1])) : 600;
    const std::string xvfb = find_program("Xvfb"), xdotool = find_program("xdotool");
    if (xvfb.empty() || xdotool.empty()) {
        std::fprintf(stderr, "bench_window: needs Xvfb and xdotool (Debian packages xvfb and "
                             "xdotool)\n");
        return 1;
    }
    const std::string dir = (fs::temp_directory_path() / ("bench_window." +
                                                          std::to_string(getpid()))).string();
    fs::create_directories(dir + "/config");
    Xvfb server;
    if (!server.open(xvfb)) {
        std::fprintf(stderr, "bench_window: Xvfb did not start\n");
        return 1;
    }
    const std::vector<std::string> base_env = {"DISPLAY=" + server.display,
                                               "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                                               "XDG_CONFIG_HOME=" + dir + "/config"};
    const std::string n = std::to_string(frames);

    // The baseline: the same frames headless, the console's work alone.
    const Run headless = run({VOLTWING_BINARY, "--headless", "--frames", n, "--clock", CLOCK},
                             {}, dir);
    std::printf("headless, %d frames: %.3f s of CPU (the baseline)\n", frames, headless.cpu);
    std::printf("| renderer | CPU per second of play | × headless | context switches per frame |\n");
    std::printf("|---|---|---|---|\n");
    // The host's own choice first (SDL's renderer when OpenGL is drawn by the processor, as
    // under Xvfb), then each renderer asked for by name.
    for (const char *renderer : {"", "software", "opengl"}) {
        std::vector<std::string> env = base_env;
        if (*renderer)
            env.push_back(std::string("SDL_RENDER_DRIVER=") + renderer);
        const Run r = run({VOLTWING_BINARY, "--scale", "1", "--frames", n, "--clock", CLOCK}, env,
                          dir);
        if (r.status != 0) {
            std::printf("| %s | failed (%d): %s |\n", renderer, r.status, r.err.c_str());
            continue;
        }
        std::printf("| %s | %.0f ms/s | %.2f | %.2f |\n", *renderer ? renderer : "(default)",
                    1000 * r.cpu / r.wall,
                    headless.cpu > 0 ? r.cpu / headless.cpu : 0, double(r.waits) / frames);
    }

    // Wake-ups: the main thread's system calls under strace (threads not followed, so the
    // console's own thread hand-overs are left out). A wake-up is a poll() that slept; the X
    // connection's reads are counted as the complaint about polling counted them.
    const std::string strace = find_program("strace");
    // Once with no gamepad, once with the scripted virtual one plugged in from the start (SDL
    // then polls it, and the host sleeps in pieces).
    std::ofstream(dir + "/gamepad.txt") << "1 plug\n";
    for (int gamepad = 0; gamepad < 2 && !strace.empty(); ++gamepad) {
        const std::string trace = dir + "/trace.txt";
        std::vector<std::string> env = base_env;
        if (gamepad)
            env.push_back("VOLTWING_VIRTUAL_GAMEPAD=" + dir + "/gamepad.txt");
        const Run r = run({strace, "-o", trace, "-e", "trace=poll,recvmsg,clock_nanosleep",
                           VOLTWING_BINARY, "--scale", "1", "--frames", n, "--clock", CLOCK},
                          env, dir);
        long sleeps = 0, round_trips = 0, reads = 0, empty = 0;
        std::stringstream lines(read_file(trace));
        std::string line;
        while (std::getline(lines, line)) {
            // poll(FDS, N, TIMEOUT): 0 only looks, -1 waits for the X server's answer, more
            // is the wait for the next frame or event.
            const size_t close = line.find(") = ");
            const size_t comma = line.rfind(", ", close);
            if (line.rfind("poll(", 0) == 0 && close != std::string::npos &&
                comma != std::string::npos) {
                const long timeout = std::atol(line.c_str() + comma + 2);
                sleeps += timeout > 0;
                round_trips += timeout < 0;
            }
            sleeps += line.rfind("clock_nanosleep(", 0) == 0;
            if (line.rfind("recvmsg(", 0) == 0) {
                ++reads;
                empty += line.find("EAGAIN") != std::string::npos;
            }
        }
        std::printf("\nmain thread per frame, %s (software renderer, under strace): %.2f "
                    "waits for the next moment, %.2f for the X server's answer, %.1f reads of "
                    "the X connection (%.0f %% found nothing)%s",
                    gamepad ? "a gamepad plugged in" : "no gamepad", double(sleeps) / frames,
                    double(round_trips) / frames,
                    double(reads) / frames,
                    reads ? 100.0 * double(empty) / double(reads) : 0.0,
                    r.status == 0 ? "" : " (the run failed)");
    }
    std::printf("\n");

    // Input latency: three presses of Right, held a quarter of a second each.
    {
        const std::string rec = dir + "/played.txt";
        const std::string err = dir + "/latency.err";
        std::vector<std::string> env = base_env;
        const auto began = Clock::now();
        const pid_t pid = start({VOLTWING_BINARY, "--scale", "1", "--frames", "480", "--clock",
                                 CLOCK, "--record", rec},
                                env, err);
        const std::string xdo = "DISPLAY=" + server.display + " '" + xdotool + "' ";
        std::this_thread::sleep_for(std::chrono::milliseconds(3500));
        std::system((xdo + "search --sync --name Voltwing windowfocus --sync >/dev/null 2>&1")
                        .c_str());
        for (int i = 0; i < 3; ++i) {
            std::system((xdo + "keydown Right sleep 0.25 keyup Right sleep 0.6 >/dev/null 2>&1")
                            .c_str());
        }
        const Run r = finish(pid, began, err);
        const std::vector<Line> lines = script_lines(read_file(rec));
        int worst = 0, shown = 0;
        std::printf("\ninput to presented picture (vsyncs, at most):");
        for (size_t i = 0; i + 1 < lines.size() && r.status == 0; i += 2) {
            const unsigned long long read_at = lines[i].frame;
            const std::vector<Line> without(lines.begin(), lines.begin() + long(i));
            const std::vector<Line> with(lines.begin(), lines.begin() + long(i) + 2);
            const std::string shots = std::to_string(read_at) + "-" + std::to_string(read_at + 8);
            std::string pictures[2];
            int k = 0;
            for (const auto *script : {&without, &with}) {
                const std::string sub = dir + "/replay" + std::to_string(k);
                fs::remove_all(sub);
                fs::create_directories(sub);
                std::ofstream(sub + "/in.txt") << join(*script);
                run({VOLTWING_BINARY, "--headless", "--frames", std::to_string(read_at + 8),
                     "--clock", CLOCK, "--input", sub + "/in.txt", "--shots", shots,
                     "--shot-dir", sub},
                    {}, sub);
                pictures[k++] = sub;
            }
            int first = -1;
            for (unsigned long long f = read_at; f <= read_at + 8 && first < 0; ++f) {
                char name[32];
                std::snprintf(name, sizeof name, "/%06llu.png", f);
                if (read_file(pictures[0] + name) != read_file(pictures[1] + name))
                    first = int(f - read_at) + 1;
            }
            std::printf(" %d", first);
            worst = std::max(worst, first);
            ++shown;
        }
        std::printf("%s (worst %d; goal: at most 2)\n", shown ? "" : " none measured", worst);
    }

    // Paused: the same run's CPU over a few seconds of play, then over as many paused (P),
    // from the scheduler's count for every thread of the process, in nanoseconds.
    {
        const std::string err = dir + "/paused.err";
        const auto began = Clock::now();
        const pid_t pid = start({VOLTWING_BINARY, "--scale", "1", "--frames", "100000",
                                 "--clock", CLOCK},
                                base_env, err);
        const std::string xdo = "DISPLAY=" + server.display + " '" + xdotool + "' ";
        std::this_thread::sleep_for(std::chrono::milliseconds(3500));
        std::system((xdo + "search --sync --name Voltwing windowfocus --sync >/dev/null 2>&1")
                        .c_str());
        const double span = 5;
        const double play0 = cpu_seconds(pid);
        std::this_thread::sleep_for(std::chrono::duration<double>(span));
        const double play1 = cpu_seconds(pid);
        std::system((xdo + "key p >/dev/null 2>&1").c_str());
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const double pause0 = cpu_seconds(pid);
        std::this_thread::sleep_for(std::chrono::duration<double>(span));
        const double pause1 = cpu_seconds(pid);
        kill(pid, SIGTERM);
        const Run r = finish(pid, began, err);
        if (r.status == 0 && r.err.find("paused at frame") != std::string::npos)
            std::printf("CPU per second, the same window playing then paused: %.1f ms/s "
                        "playing, %.2f ms/s paused (goal: at most 5)\n",
                        1000 * (play1 - play0) / span, 1000 * (pause1 - pause0) / span);
        else
            std::printf("CPU per second paused: not measured: %s\n", r.err.c_str());
    }

    // Sound: the disk driver stands in for the sound card.
    {
        std::vector<std::string> env = base_env;
        env[2] = "SDL_AUDIODRIVER=disk";
        env.push_back("SDL_DISKAUDIOFILE=/dev/null");
        const Run r = run({VOLTWING_BINARY, "--scale", "1", "--frames", n, "--clock", CLOCK}, env,
                          dir);
        const std::string said = "a block waited ";
        const size_t at = r.err.find(said);
        double mean = 0, most = 0;
        if (at != std::string::npos &&
            std::sscanf(r.err.c_str() + at, "a block waited %lf ms for the device on average, "
                                             "%lf ms at most", &mean, &most) == 2) {
            const double block = 1024 * 1000.0 / 44100, device = 512 * 1000.0 / 44100;
            std::printf("effect request to the audio device: %.1f ms on average, %.1f ms at "
                        "most (a block waited %.1f / %.1f ms; goal: at most 50 ms)\n",
                        block / 2 + mean + device, block + most + device, mean, most);
        } else {
            std::printf("effect request to the audio device: not measured: %s\n", r.err.c_str());
        }
    }
    fs::remove_all(dir);
    return 0;
}
