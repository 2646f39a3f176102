// SPDX-License-Identifier: MIT
// The kernel's hand-over of its one baton: each thread keeps its own stack, finished threads give theirs back.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console/kernel.h"
#include "console/machine.h"
#include "console/kernel_test_util.h"
#include "support/test_support.h"

using testsupport::run_on_console;
using testsupport::TestHost;

namespace {

using kerneltest::make_sema;
using kerneltest::spawn;

// Lines of this process's memory map: a thread whose stack was never unmapped leaves one.
int mappings()
{
    FILE *f = fopen("/proc/self/maps", "r");
    if (!f)
        return -1;
    int n = 0;
    for (int ch; (ch = fgetc(f)) != EOF;)
        n += ch == '\n';
    fclose(f);
    return n;
}

struct PingPong {
    s32 to_ping = 0, to_pong = 0;
    int rounds = 0;
    std::string order;          // who ran, in order (first rounds only)
    unsigned long sums[2] = {}; // each side's running sum, kept in locals on its own stack
};

void pong(void *p)
{
    auto *pp = static_cast<PingPong *>(p);
    volatile unsigned long mine[64];   // a frame of its own that the other side must not touch
    for (int i = 0; i < 64; i++) mine[i] = 1000u + unsigned(i);
    unsigned long sum = 0;
    for (int r = 0; r < pp->rounds; r++) {
        WaitSema(pp->to_pong);
        if (pp->order.size() < 8) pp->order += 'o';
        for (int i = 0; i < 64; i++) sum += mine[i];
        SignalSema(pp->to_ping);
    }
    pp->sums[1] = sum;
}

TEST(KernelHandover, TwoThreadsPassTheBatonManyTimesEachOnItsOwnStack)
{
    TestHost host;
    PingPong pp;
    pp.rounds = 20000;
    int rc = run_on_console(host, [&] {
        pp.to_ping = make_sema(0, 1);
        pp.to_pong = make_sema(0, 1);
        spawn(pong, 2, &pp);
        volatile unsigned long mine[64];
        for (int i = 0; i < 64; i++) mine[i] = 7u * unsigned(i);
        unsigned long sum = 0;
        for (int r = 0; r < pp.rounds; r++) {
            if (pp.order.size() < 8) pp.order += 'i';
            SignalSema(pp.to_pong);
            WaitSema(pp.to_ping);
            for (int i = 0; i < 64; i++) sum += mine[i];
        }
        pp.sums[0] = sum;
        con::wait_vsync();   // lets the other side finish its last round
        return 0;
    });
    ASSERT_EQ(rc, 0);
    // The lower-priority side runs only while main waits: strictly in turn.
    EXPECT_EQ(pp.order, "ioioioio");
    unsigned long want_main = 0, want_pong = 0;
    for (int i = 0; i < 64; i++) want_main += 7u * unsigned(i), want_pong += 1000u + unsigned(i);
    EXPECT_EQ(pp.sums[0], want_main * unsigned(pp.rounds));
    EXPECT_EQ(pp.sums[1], want_pong * unsigned(pp.rounds));
}

void deep(int depth, volatile char *sink)
{
    volatile char frame[4096];
    memset(const_cast<char *>(frame), depth & 0x7f, sizeof frame);
    if (depth > 0)
        deep(depth - 1, frame);
    *sink = frame[depth % sizeof frame];
}

void deep_entry(void *p)
{
    // About 600 KiB of stack: a console thread's host stack holds libxmp and the C library
    // comfortably, whatever small block the game handed CreateThread.
    volatile char sink = 0;
    deep(150, &sink);
    *static_cast<int *>(p) = 1;
}

TEST(KernelHandover, AThreadHasRoomForDeepCalls)
{
    TestHost host;
    int done = 0;
    int rc = run_on_console(host, [&] {
        spawn(deep_entry, 2, &done);
        // Main waits a frame; the thread runs meanwhile.
        con::wait_vsync();
        return 0;
    });
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(done, 1);
}

void finish_at_once(void *p) { ++*static_cast<int *>(p); }

TEST(KernelHandover, FinishedThreadsGiveTheirStacksBack)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread sanitizer maps memory of its own for every thread it sees";
#endif
    TestHost host;
    int finished = 0, before = 0, after = 0;
    int rc = run_on_console(host, [&] {
        // One round first, so whatever the first thread start maps once is in `before`.
        s32 id = spawn(finish_at_once, 2, &finished);
        con::wait_vsync();
        DeleteThread(id);
        before = mappings();
        for (int i = 0; i < 200; i++) {
            id = spawn(finish_at_once, 2, &finished);
            con::wait_vsync();   // the thread runs and ends while main waits
            DeleteThread(id);
        }
        after = mappings();
        return 0;
    });
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(finished, 201);
    ASSERT_GT(before, 0);
    // 200 host stacks of 1 MiB kept would be 200 more mappings.
    EXPECT_LT(after - before, 20) << "before " << before << ", after " << after;
}

}  // namespace
