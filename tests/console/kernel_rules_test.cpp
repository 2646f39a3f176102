// SPDX-License-Identifier: MIT
// The kernel's rules the game leans on: wake-up counts, semaphore maximums, alarms, vsync, priorities.
#include <gtest/gtest.h>

#include <ctime>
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
using kerneltest::stacks;
using kerneltest::spawn;

// Global because the thread entries and handlers below are plain function pointers that cannot
// capture a local. It outlives a test, so each test that appends to it clears it first. It has no
// lock: console threads take turns on one baton, and the order of entries is itself what the tests
// check.
std::vector<std::string> trace;

}  // namespace

TEST(KernelWakeup, WakeupsBeforeSleepAreCountedNotLost)
{
    // n wake-ups sent before sleeping let exactly n sleeps return at once; the next one blocks
    // until something (here the alarm) wakes the thread.
    for (int n : {0, 1, 3}) {
        // Each count gets its own host and power-on, so wake-ups left over from one case cannot
        // satisfy a sleep in the next.
        TestHost host;
        // Starts at -1 so that, for n = 0, a body that never ran cannot be mistaken for one that
        // counted zero quick sleeps.
        int quick = -1;
        int r = run_on_console(host, [&] {
            s32 self = GetThreadId();
            for (int i = 0; i < n; ++i)
                WakeupThread(self);
            quick = 0;
            for (int i = 0; i < n; ++i) {
                con::Time t0 = con::now();
                SleepThread();
                // Console time does not move while a thread merely runs, so an unchanged clock
                // shows that the sleep did not block. With n = 3 all three sleeps must add one,
                // giving 3.
                quick += con::now() == t0;
            }
            // The handler receives the id through a pointer and reads it when the alarm fires, so
            // the variable must still exist then. Static storage ensures that.
            static s32 id;
            id = self;
            SetAlarm(10, [](s32, u16, void *p) { iWakeupThread(*(s32 *)p); }, &id);
            con::Time t0 = con::now();
            SleepThread();
            // 7 means that the last sleep really took time. It differs from 0, a sleep that
            // returned at once, and from -1, the result of a power-off.
            return con::now() > t0 ? 7 : 0;
        });
        EXPECT_EQ(r, 7) << n;
        EXPECT_EQ(quick, n) << n;
    }
}

TEST(KernelWakeup, FrameAlarmPacingAsTheGameDoesIt)
{
    // The game's pace: arm the alarm, sleep, wake in the handler; an alarm that fires before
    // the sleep (a wake-up raced ahead) must not hang the loop.
    TestHost host;
    int r = run_on_console(host, [] {
        static s32 id;
        id = GetThreadId();
        for (int i = 0; i < 5; ++i) {
            // The handler has no captures, so it gets the thread id through its third argument.
            // The i-form of the wake-up is used because it runs in interrupt context.
            SetAlarm(150, [](s32, u16, void *p) {
                iWakeupThread(*(s32 *)p);
                EE_SYNC();
                EIntr();
            }, &id);
            SleepThread();
        }
        // A wake-up already pending: this sleep returns at once.
        iWakeupThread(id);
        SleepThread();
        // Five alarms of 150 hsyncs take 5 * 9533400 = 47667000 ns from power-on, where the clock
        // is 0. Dividing by one period gives 5, so the extra sleep on the pending wake-up must not
        // have cost another whole period.
        return int(con::now() / (150 * 63556));
    });
    EXPECT_EQ(r, 5);
}

TEST(KernelSema, SignalsAtTheMaximumAreNotCounted)
{
    // The expected count is init + signals, capped at max: {0, 3, 9} stops at 3, {0, 3, 2} stays
    // below the cap at 2, {1, 1, 1} is full from the start, and {2, 5, 0} shows the initial count
    // untouched.
    struct Case {
        int init, max, signals, expect_count;
    } cases[] = {
        {0, 1, 1, 1}, {0, 1, 2, 1}, {0, 1, 5, 1}, {1, 1, 1, 1}, {0, 3, 2, 2}, {0, 3, 9, 3}, {2, 5, 0, 2},
    };
    for (const Case &c : cases) {
        TestHost host;
        int polled = run_on_console(host, [&] {
            s32 s = make_sema(c.init, c.max);
            for (int i = 0; i < c.signals; ++i)
                iSignalSema(s);
            ee_sema_t info{};
            // The count is read before polling because each successful poll takes one unit away.
            // For {0, 3, 9} it reads 3, then three polls succeed and the fourth returns a negative
            // value that ends the loop.
            ReferSemaStatus(s, &info);
            EXPECT_EQ(info.count, c.expect_count);
            int n = 0;
            while (PollSema(s) >= 0)
                ++n;
            return n;
        });
        EXPECT_EQ(polled, c.expect_count) << c.init << "/" << c.max << " x" << c.signals;
    }
}

TEST(KernelSema, BadCountsAreRefused)
{
    // One case for each broken rule: a maximum below one, a negative initial count, and an initial
    // count above the maximum.
    struct Case {
        int init, max;
    } cases[] = {{0, 0}, {-1, 1}, {2, 1}};
    for (const Case &c : cases)
        EXPECT_LT(make_sema(c.init, c.max), 0) << c.init << "/" << c.max;
    EXPECT_LT(CreateSema(nullptr), 0);
}

TEST(KernelSema, WaitersAreServedFirstComeFirstServed)
{
    TestHost host;
    trace.clear();
    // Static so that the waiter lambda can use it without a capture and still convert to the plain
    // function pointer that spawn takes.
    static s32 sema;
    run_on_console(host, [] {
        sema = make_sema(0, 10);
        auto waiter = [](void *name) {
            WaitSema(sema);
            trace.push_back((const char *)name);
        };
        // Lower priorities than main: they run, and queue, when main sleeps on the vsync.
        spawn(waiter, 5, (void *)"a", 0);
        // Each waiter names a different stack block, since all three threads exist at the same
        // time.
        spawn(waiter, 5, (void *)"b", 1);
        spawn(waiter, 5, (void *)"c", 2);
        con::wait_vsync();
        // Main outranks the waiters, so the three signals are sent without a switch in between.
        // The waiters append their names once main blocks on the next vsync, and that order shows
        // who was released first.
        SignalSema(sema);
        SignalSema(sema);
        SignalSema(sema);
        con::wait_vsync();
        return 0;
    });
    EXPECT_EQ(trace, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(KernelSema, BlockedWaiterWakesOnSignalFromInterrupt)
{
    // The audio client's notification signals from interrupt context; the music thread waits.
    TestHost host;
    static s32 sema;
    int r = run_on_console(host, [] {
        sema = make_sema(0, 1);
        con::at(con::now() + 1000, [](void *) { iSignalSema(sema); }, nullptr);
        con::at(con::now() + 1000, [](void *) { iSignalSema(sema); }, nullptr);   // not counted
        // A successful wait returns the semaphore's own id, so any other value is reported as -2,
        // apart from the 0 of a failed timing or count check below.
        if (WaitSema(sema) != sema)
            return -2;
        con::Time woke = con::now();
        // Two things must hold for a result of 1: the thread woke at exactly 1000 ns, the time of
        // the events, and no unit was left over for the poll to take.
        return PollSema(sema) < 0 && woke == 1000 ? 1 : 0;
    });
    EXPECT_EQ(r, 1);
}

TEST(KernelAlarm, LastsItsHsyncPeriodsInEachRegion)
{
    // The same 150 hsyncs last 9533400 ns on NTSC and 9600000 ns on PAL, so the alarm has to use
    // the line time of the region passed to run_on_console. The last row asks for no delay at all.
    struct Case {
        con::Region region;
        u16 hsyncs;
        con::Time expect;
    } cases[] = {
        {con::Region::ntsc, 150, 150 * 63556}, {con::Region::pal, 150, 150 * 64000},
        {con::Region::ntsc, 1, 63556},         {con::Region::pal, 0, 0},
    };
    for (const Case &c : cases) {
        TestHost host;
        static s32 id;
        static u16 seen;
        // Starts at -1 because 0 is the right answer for the zero-hsync case, and a body that
        // never finished must not pass it.
        con::Time slept = -1;
        run_on_console(host, [&] {
            id = GetThreadId();
            con::Time t0 = con::now();
            SetAlarm(c.hsyncs, [](s32, u16 time, void *p) {
                seen = time;
                iWakeupThread(*(s32 *)p);
            }, &id);
            // With 0 hsyncs the order of handler and sleep does not matter: a wake-up that comes
            // first is counted, and this sleep then returns at once.
            SleepThread();
            slept = con::now() - t0;
            return 0;
        }, c.region);
        EXPECT_EQ(slept, c.expect) << c.hsyncs;
        EXPECT_EQ(seen, c.hsyncs);
    }
}

TEST(KernelAlarm, ReleasedAlarmDoesNotFire)
{
    TestHost host;
    static int fired;
    // A static keeps its value if the test is repeated in the same process, so it is reset here
    // and not just initialised.
    fired = 0;
    run_on_console(host, [] {
        s32 a = SetAlarm(10, [](s32, u16, void *) { ++fired; }, nullptr);
        EXPECT_EQ(ReleaseAlarm(a), 0);
        // Releasing the same alarm again is refused, because its id stopped being valid with the
        // first release.
        EXPECT_LT(ReleaseAlarm(a), 0);
        // One frame is 16683333 ns and ten hsyncs are 635560 ns, so an alarm that was still armed
        // would have fired well before this wait ends.
        con::wait_vsync();
        return 0;
    });
    EXPECT_EQ(fired, 0);
}

TEST(KernelVsync, TimesAndModesPerRegion)
{
    struct Case {
        con::Region region;
        int height;
        con::Time hsync;
        con::Time vsync3;   // the time of vsync 3
    } cases[] = {
        {con::Region::ntsc, 448, 63556, 50050000},   // 3 * 1001/60 ms
        {con::Region::pal, 512, 64000, 60000000},
    };
    for (const Case &c : cases) {
        TestHost host;
        // The host powers off at vsync 3, so the third wait_vsync in the loop does not return.
        // That is why the body records two frames while the host counts three.
        host.stop_after = 3;
        std::vector<uint64_t> frames;
        std::vector<con::Time> times;
        int r = run_on_console(host, [&] {
            EXPECT_EQ(con::video().width, 640);
            EXPECT_EQ(con::video().height, c.height);
            EXPECT_EQ(con::video().hsync_ns, c.hsync);
            EXPECT_EQ(con::vsync_time(3), c.vsync3);
            for (;;) {
                frames.push_back(con::wait_vsync());
                times.push_back(con::now());
            }
            // Not reached, since power-off ends the loop, but without it the lambda's return type
            // would be void and not int.
            return 0;
        }, c.region);
        EXPECT_EQ(r, -1);   // powered off by the host after vsync 3
        EXPECT_EQ(frames, (std::vector<uint64_t>{1, 2}));
        EXPECT_EQ(host.vsyncs, 3u);
        ASSERT_EQ(times.size(), 2u);
        // Two thirds of the time of vsync 3 is vsync 2: 33366666 ns on NTSC, with the fraction
        // dropped, and 40000000 ns on PAL.
        EXPECT_EQ(times[1], c.vsync3 * 2 / 3);
    }
    // Off again, the machine reads as NTSC.
    EXPECT_EQ(con::video().height, 448);
}

// A frame lasts 1001/60 ms, which is not a whole number of nanoseconds. Adding up sixty rounded
// frames of 16683333 would give 1000999980, 20 ns short, so each time must come from the frame
// number itself. The last value also needs more than 32 bits.
TEST(KernelVsync, NtscFrameTimesAreExactIntegers)
{
    EXPECT_EQ(con::vsync_time(1), 16683333);
    EXPECT_EQ(con::vsync_time(60), 1001000000);
    EXPECT_EQ(con::vsync_time(600000), 10010000000000);
}

TEST(KernelThreads, HigherPriorityPreemptsAtTheCallThatReadiesIt)
{
    TestHost host;
    trace.clear();
    static s32 sema;
    run_on_console(host, [] {
        sema = make_sema(0, 1);
        // Starting a lower-priority thread does not switch to it.
        spawn([](void *) {
            trace.push_back("low runs");
            SignalSema(sema);   // main (priority 1) preempts here
            trace.push_back("low after signal");
        }, 10, nullptr, 0);
        trace.push_back("main after start");
        // Main blocks here, which is the first chance for the low thread to run. Its signal
        // switches back to main inside the SignalSema call, so "main woken" is recorded before
        // "low after signal".
        WaitSema(sema);
        trace.push_back("main woken");
        // Main has to block again, or the low thread would not get to record its second line
        // before the body returns.
        con::wait_vsync();
        trace.push_back("main after vsync");
        return 0;
    });
    EXPECT_EQ(trace, (std::vector<std::string>{"main after start", "low runs", "main woken",
                                               "low after signal", "main after vsync"}));
}

TEST(KernelThreads, EqualPrioritiesRunInTurnAndHigherStartsAtOnce)
{
    TestHost host;
    trace.clear();
    run_on_console(host, [] {
        auto worker = [](void *name) {
            trace.push_back(std::string((const char *)name) + "1");
            // Moves the caller behind the others of priority 20. After "a1" the turn goes to b,
            // after "b1" back to a, which gives a1, b1, a2, b2 instead of each worker finishing in
            // one go.
            RotateThreadReadyQueue(20);
            trace.push_back(std::string((const char *)name) + "2");
        };
        spawn(worker, 20, (void *)"a", 0);
        spawn(worker, 20, (void *)"b", 1);
        con::wait_vsync();
        // From a thread of lower priority, starting a higher one switches at once.
        spawn([](void *) {
            trace.push_back("mid starts");
            // Priority 3 beats 30, so this thread runs to its end inside the spawn call, before
            // "mid ends". It uses block 3 because blocks 0 to 2 belong to threads that have not
            // been deleted.
            spawn([](void *) { trace.push_back("top"); }, 3, nullptr, 3);
            trace.push_back("mid ends");
        }, 30, nullptr, 2);
        con::wait_vsync();
        return 0;
    });
    EXPECT_EQ(trace, (std::vector<std::string>{"a1", "b1", "a2", "b2", "mid starts", "top",
                                               "mid ends"}));
}

TEST(KernelThreads, DormantOnceItsEntryHasReturned)
{
    TestHost host;
    run_on_console(host, [] {
        s32 id = spawn([](void *) {}, 50, nullptr);
        // Priority 50 is below main's, so the new thread is ready but has not run yet. The status
        // is the return value, and the record pointer may be null.
        EXPECT_EQ(ReferThreadStatus(id, nullptr), THS_READY);
        con::wait_vsync();
        ee_thread_t info{};
        EXPECT_EQ(ReferThreadStatus(id, &info), THS_DORMANT);
        EXPECT_EQ(info.status, THS_DORMANT);
        EXPECT_EQ(info.initial_priority, 50);
        EXPECT_EQ(ReferThreadStatus(GetThreadId(), nullptr), THS_RUN);
        // A dormant thread may be started again, and deleted.
        EXPECT_EQ(StartThread(id, nullptr), 0);
        // The second run also needs main to wait, so that the thread is dormant again when it is
        // deleted. After that its id is refused.
        con::wait_vsync();
        EXPECT_EQ(DeleteThread(id), 0);
        EXPECT_LT(ReferThreadStatus(id, nullptr), 0);
        return 0;
    });
}

TEST(KernelThreads, BadThreadRecordsAreRefused)
{
    auto fn = [](void *) {};
    // Each record breaks a single rule and keeps the other listed fields usable, so a refusal
    // points at that rule. The numbers sit right at the limits: 0x7ff is one byte short of 0x800,
    // and priorities 0 and 128 are just past either end.
    struct Case {
        const char *what;
        void (*func)(void *);
        void *stack;
        s32 size;
        s32 priority;
    } cases[] = {
        {"no entry", nullptr, stacks[0], 0x800, 10},
        {"no stack", fn, nullptr, 0x800, 10},
        {"small stack", fn, stacks[0], 0x7ff, 10},
        {"priority 0", fn, stacks[0], 0x800, 0},
        {"priority 128", fn, stacks[0], 0x800, 128},
    };
    for (const Case &c : cases) {
        ee_thread_t t{};
        t.func = c.func;
        t.stack = c.stack;
        t.stack_size = c.size;
        t.initial_priority = c.priority;
        EXPECT_LT(CreateThread(&t), 0) << c.what;
    }
    EXPECT_LT(CreateThread(nullptr), 0);
}

TEST(KernelInterrupts, HandlersMayNotBlock)
{
    TestHost host;
    static int sleep_result, wait_result;
    static bool was_in_interrupt;
    run_on_console(host, [] {
        // Created with count 0 and never signalled, so the WaitSema in the handler could succeed
        // only by blocking.
        s32 s = make_sema(0, 1);
        static s32 sema;
        sema = s;
        con::at(con::now() + 5, [](void *) {
            was_in_interrupt = con::in_interrupt();
            sleep_result = SleepThread();
            wait_result = WaitSema(sema);
        }, nullptr);
        EXPECT_FALSE(con::in_interrupt());
        con::wait_vsync();
        return 0;
    });
    EXPECT_TRUE(was_in_interrupt);
    // The results are statics that start at 0, so a handler that did not run fails these checks
    // too.
    EXPECT_LT(sleep_result, 0);
    EXPECT_LT(wait_result, 0);
}

TEST(KernelEvents, SameTimeEventsRunInTheOrderSetAndDelayMovesTime)
{
    TestHost host;
    trace.clear();
    run_on_console(host, [] {
        static const char *names[] = {"first", "second", "third"};
        con::at(5000, [](void *p) { trace.push_back(*(const char **)p); }, &names[0]);
        int cancelled = con::at(5000, [](void *p) { trace.push_back(*(const char **)p); }, &names[1]);
        con::at(5000, [](void *p) { trace.push_back(*(const char **)p); }, &names[2]);
        // The clock still reads 0 here, so none of the three events has run and the middle one can
        // be withdrawn without changing the order of the other two.
        con::cancel(cancelled);
        // Moves the clock from 0 to 7000 and runs the events due at 5000 on the way, so their
        // entries come before the delay line.
        con::delay(7000);
        trace.push_back("delay " + std::to_string(con::now()));
        return 0;
    });
    EXPECT_EQ(trace, (std::vector<std::string>{"first", "third", "delay 7000"}));
}

TEST(KernelPower, RunsTwiceAndEachPowerOnStartsFresh)
{
    for (int round = 0; round < 2; ++round) {
        TestHost host;
        // The start time differs by one second per round, so a clock kept from the first power-on
        // would show in the second.
        host.clock_seconds = 1000000 + round;
        int r = run_on_console(host, [&] {
            EXPECT_EQ(con::frame(), 0u);
            EXPECT_EQ(con::now(), 0);
            EXPECT_EQ(GetThreadId(), 1);
            // time(0) is the console's clock: the host's at power-on plus console time.
            EXPECT_EQ(time(nullptr), 1000000 + round);
            // 61 NTSC frames last about 1018 ms, just over one second, so the whole-second clock
            // must have advanced by exactly one.
            for (int i = 0; i < 61; ++i)
                con::wait_vsync();
            EXPECT_EQ(time(nullptr), 1000000 + round + 1);
            // A thread left blocked when main returns stays parked.
            static s32 s;
            s = make_sema(0, 1);
            spawn([](void *) { WaitSema(s); }, 40, nullptr);
            // Gives the new thread a chance to run and block on the semaphore. Main then returns
            // while it is still waiting, and the next round shows that this does not hinder
            // another power-on.
            con::wait_vsync();
            return 40 + round;
        });
        EXPECT_EQ(r, 40 + round);
    }
    // Off again, time() is the real clock.
    EXPECT_GT(time(nullptr), 1600000000);
}

TEST(KernelPower, HostPowerOffWhileEveryThreadSleeps)
{
    TestHost host;
    // No thread waits for a vsync here, yet console time must go on to vsync 10 for the host to
    // end the run. The result is then -1, and the 5 is not reached.
    host.stop_after = 10;
    int r = run_on_console(host, [] {
        SleepThread();   // nothing will wake it, as after a failed controller set-up
        return 5;
    });
    EXPECT_EQ(r, -1);
    EXPECT_EQ(host.vsyncs, 10u);
}

TEST(KernelVsync, HooksRunInOrderThenTheHostGetsThePictureOnlyWhenItWantsIt)
{
    // Notes for each frame whether a picture came with it, then hands the call to TestHost and
    // returns its answer unchanged, so stop_after keeps working.
    struct EvenFramesHost : TestHost {
        std::vector<bool> got;
        bool wants_picture(uint64_t frame) override { return frame % 2 == 0; }
        bool vsync(uint64_t frame, const uint32_t *rgba, int w, int h) override
        {
            got.push_back(rgba != nullptr);
            return TestHost::vsync(frame, rgba, w, h);
        }
    } host;
    host.stop_after = 4;
    trace.clear();
    static int fetched;
    static uint32_t picture[640 * 448];
    fetched = 0;
    run_on_console(host, [] {
        con::on_vsync([](uint64_t n, void *) { trace.push_back("hook1 " + std::to_string(n)); }, nullptr);
        con::on_vsync([](uint64_t n, void *) { trace.push_back("hook2 " + std::to_string(n)); }, nullptr);
        // Called just for the frames the host asks for, 2 and 4 of the four, hence a fetch count
        // of 2. The buffer is static, so the returned pointer stays valid after the call.
        con::set_picture_source([](void *) -> const uint32_t * {
            ++fetched;
            return picture;
        }, nullptr);
        for (;;)
            trace.push_back("woken " + std::to_string(con::wait_vsync()));
        return 0;
    });
    // At vsync 4 the hooks still run and the host still gets its picture, but it then powers off,
    // so there is no "woken 4" at the end.
    EXPECT_EQ(trace, (std::vector<std::string>{"hook1 1", "hook2 1", "woken 1", "hook1 2", "hook2 2",
                                               "woken 2", "hook1 3", "hook2 3", "woken 3", "hook1 4",
                                               "hook2 4"}));
    EXPECT_EQ(host.got, (std::vector<bool>{false, true, false, true}));
    EXPECT_EQ(fetched, 2);
}
