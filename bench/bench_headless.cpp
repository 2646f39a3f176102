// SPDX-License-Identifier: MIT
// The real binary, headless: vertical syncs per second of wall time on a busy script, start-up
// to the first frame-loop pass, and the peak resident memory of a long run.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

long long mono_ns()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

struct Child {
    int status = -1;
    double wall_s = 0;
    long peak_rss_kb = 0;
    std::string err;   // what the binary wrote on standard error (its stdout is dropped)
};

// Runs the binary with these arguments; standard output goes to /dev/null, standard error
// is kept (at most 1 MiB of it). Peak memory comes from the child's own resource usage.
Child run(const std::vector<std::string> &args, bool mark_start)
{
    Child out;
    int pipefd[2];
    if (pipe(pipefd) != 0) {
        perror("bench_headless: pipe");
        return out;
    }
    long long t0 = mono_ns();
    pid_t pid = fork();
    if (pid < 0) {
        perror("bench_headless: fork");
        return out;
    }
    if (pid == 0) {
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(pipefd[1], 2);
        close(pipefd[0]);
        close(pipefd[1]);
        if (mark_start)
            setenv("VOLTWING_START_MARK", "1", 1);
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(VOLTWING_BINARY));
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(VOLTWING_BINARY, argv.data());
        _exit(127);
    }
    close(pipefd[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(pipefd[0], buf, sizeof buf)) > 0)
        if (out.err.size() < (1u << 20))
            out.err.append(buf, size_t(n));
    close(pipefd[0]);
    int st = 0;
    rusage ru{};
    wait4(pid, &st, 0, &ru);
    out.wall_s = double(mono_ns() - t0) / 1e9;
    out.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    out.peak_rss_kb = ru.ru_maxrss;
    // Start-up is measured from the fork to the kernel's mark.
    if (mark_start) {
        const char *key = "first alarm at monotonic ";
        size_t at = out.err.find(key);
        out.wall_s = at == std::string::npos
                         ? -1
                         : double(atoll(out.err.c_str() + at + strlen(key)) - t0) / 1e9;
    }
    return out;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char **argv)
{
    int runs = argc > 1 ? atoi(argv[1]) : 3;
    if (runs < 1 || runs > 100) {
        fprintf(stderr, "usage: bench_headless [RUNS]  (1..100, default 3)\n");
        return 2;
    }
    const std::string script = VOLTWING_BUSY_SCRIPT;
    const std::vector<std::string> busy = {"--headless", "--frames", "10000", "--clock",
                                           "1700000000", "--input", script};
    std::vector<double> rates, starts;
    long peak = 0;
    for (int i = 0; i < runs; i++) {
        Child c = run(busy, false);
        if (c.status != 0) {
            fprintf(stderr, "bench_headless: the busy run failed (status %d):\n%s", c.status,
                    c.err.c_str());
            return 1;
        }
        rates.push_back(10000.0 / c.wall_s);
        peak = std::max(peak, c.peak_rss_kb);
        Child s = run({"--headless", "--frames", "300", "--clock", "1700000000"}, true);
        if (s.status != 0 || s.wall_s < 0) {
            fprintf(stderr, "bench_headless: no start-up mark (status %d):\n%s", s.status,
                    s.err.c_str());
            return 1;
        }
        starts.push_back(s.wall_s);
    }
    printf("headless busy run    %10.0f vsyncs/s  (10,000 frames, median of %d runs; goal >= 5000)\n",
           median(rates), runs);
    printf("start-up             %10.1f ms        (fork to the first frame-loop alarm; goal <= 150)\n",
           median(starts) * 1e3);
    printf("peak resident memory %10.1f MB        (10,000-frame busy run; goal <= 40)\n",
           double(peak) / 1024.0);
    return 0;
}
