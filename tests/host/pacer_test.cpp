// SPDX-License-Identifier: MIT
// The real-time pacer: console time 0 set at the first wait, put back when late, held by a pause.
#include <gtest/gtest.h>

#include <chrono>

#include "host/core/pacer.h"

namespace {

using host::Pacer;
using std::chrono::milliseconds;
constexpr con::Time MS = 1000000;   // console nanoseconds

// Each step asks when a console moment is due at a wall time (milliseconds after a start), or
// holds the clock for a pause; the answer and the count of times it fell behind follow.
TEST(Pacer, TimeZeroAtTheFirstWaitPutBackOnlyPastOneHundredMillisecondsLate)
{
    const Pacer::Clock::time_point t0{};
    struct Step {
        const char *what;
        int64_t now_ms;          // the wall time of the question
        int64_t console_ms;      // the console moment asked about
        int64_t hold_ms;         // a pause before the question, or 0
        int64_t due_ms;          // the answer
        uint64_t fell_behind;
    } steps[] = {
        {"the first wait sets time 0: console 50 ms is now", 1000, 50, 0, 1000, 0},
        {"early: due at time 0 plus its console time", 1005, 66, 0, 1016, 0},
        {"exactly 100 ms late is still on the clock", 1116, 66, 0, 1016, 0},
        {"more than 100 ms late: due now, and counted", 1217, 100, 0, 1217, 1},
        {"after that, time 0 is where the late moment was put", 1218, 110, 0, 1227, 1},
        {"a pause of 500 ms moves time 0 on by as much", 1300, 120, 500, 1737, 1},
    };
    Pacer pacer;
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        if (s.hold_ms)
            pacer.hold(milliseconds(s.hold_ms));
        const auto due = pacer.due(s.console_ms * MS, t0 + milliseconds(s.now_ms));
        EXPECT_EQ(due - t0, milliseconds(s.due_ms));
        EXPECT_EQ(pacer.at(s.console_ms * MS), due);
        EXPECT_EQ(pacer.fell_behind(), s.fell_behind);
    }
}

// A pause before the first wait has no time 0 to move: the console starts when it first waits.
TEST(Pacer, APauseBeforeTheFirstWaitMovesNothing)
{
    const Pacer::Clock::time_point t0{};
    Pacer pacer;
    pacer.hold(milliseconds(5000));
    EXPECT_EQ(pacer.due(0, t0 + milliseconds(10)) - t0, milliseconds(10));
    EXPECT_EQ(pacer.fell_behind(), 0u);
}

}  // namespace
