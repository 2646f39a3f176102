// SPDX-License-Identifier: MIT
// Allocation hook for the soak build: counts heap calls made after frame 1000 and reports memory at exit.
//
// malloc, calloc, realloc, the aligned forms and operator new are wrapped here and forwarded
// to the C library's own entry points. A watcher thread follows the console's frame count and
// resident memory; once frame 1000 has passed, every heap call counts. The program ends
// through _exit (console threads may still be parked), so _exit is wrapped too and prints
// the figures on stderr before the process goes.
#include <fcntl.h>
#include <execinfo.h>
#include <malloc.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include "console/machine.h"


namespace {

constexpr uint64_t kSettleFrames = 1000;

std::atomic<bool> counting{false};
std::atomic<uint64_t> loop_allocations{0};
std::atomic<uint64_t> first_counted_frame{0};
std::atomic<long> rss_at_settle{0};
std::atomic<long> rss_max_after{0};
std::atomic<uint64_t> last_frame{0};
// Calls made at the frame count the run ends on belong to power-off and the exit, not to the
// loop (the loop's last pass runs before that final vertical sync): they are kept apart.
std::atomic<uint64_t> tail_frame{0};
std::atomic<uint64_t> tail_count{0};

// With VOLTWING_ALLOC_TRACE set, the first counted calls print their stacks on stderr, to
// find who allocates.
bool trace = getenv("VOLTWING_ALLOC_TRACE") != nullptr;
thread_local bool in_trace = false;

inline void note()
{
    if (!counting.load(std::memory_order_relaxed))
        return;
    uint64_t f = con::frame();
    if (tail_frame.exchange(f, std::memory_order_relaxed) != f)
        tail_count.store(0, std::memory_order_relaxed);
    tail_count.fetch_add(1, std::memory_order_relaxed);
    uint64_t n = loop_allocations.fetch_add(1, std::memory_order_relaxed);
    if (trace && n < 5 && !in_trace) {
        in_trace = true;
        void *frames[32];
        int depth = backtrace(frames, 32);
        backtrace_symbols_fd(frames, depth, 2);
        (void)!::write(2, "--\n", 3);
        in_trace = false;
    }
}

// VmRSS or VmHWM of this process in kB, read without the heap.
long status_kb(const char *key)
{
    int fd = ::open("/proc/self/status", 0);
    if (fd < 0)
        return -1;
    char buf[4096];
    ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0)
        return -1;
    buf[n] = 0;
    const char *at = strstr(buf, key);
    if (!at)
        return -1;
    return strtol(at + strlen(key), nullptr, 10);
}

void watch()
{
    for (;;) {
        uint64_t f = con::frame();
        last_frame.store(f, std::memory_order_relaxed);
        if (f >= kSettleFrames) {
            long rss = status_kb("VmRSS:");
            if (!counting.load()) {
                rss_at_settle.store(rss);
                first_counted_frame.store(f);
                counting.store(true);
            }
            if (rss > rss_max_after.load())
                rss_max_after.store(rss);
        }
        usleep(1000);
    }
}

struct Watcher {
    Watcher()
    {
        // The console's kernel record is made on first use; make it before the watcher reads it.
        (void)con::frame();
        std::thread(watch).detach();
    }
} watcher;

void report()
{
    // Stop counting first: the report itself must not add to the figure.
    counting.store(false);
    uint64_t loop = loop_allocations.load();
    if (tail_frame.load() == con::frame())
        loop -= tail_count.load();
    char line[512];
    int n = snprintf(line, sizeof line,
                     "alloc-count: frames %llu, loop allocations %llu (counted from frame %llu), "
                     "rss at frame 1000 %ld kB, max rss after %ld kB, peak rss %ld kB\n",
                     (unsigned long long)con::frame(),
                     (unsigned long long)loop,
                     (unsigned long long)first_counted_frame.load(), rss_at_settle.load(),
                     rss_max_after.load(), status_kb("VmHWM:"));
    if (n > 0)
        (void)!::write(2, line, size_t(n) < sizeof line ? size_t(n) : sizeof line - 1);
}

}  // namespace

// The C library's and operator new's heap calls all pass through note().
#include "tests/support/heap_hook.h"

void heap_hook_note() { note(); }

extern "C" {

[[noreturn]] void _exit(int status)
{
    report();
    syscall(SYS_exit_group, status);
    __builtin_unreachable();
}

}  // extern "C"

