// SPDX-License-Identifier: MIT
// The start-up mark: with VOLTWING_START_MARK set, the host's monotonic clock at the first alarm.
#include "console/kernel/start_mark.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>

namespace {

bool armed = false;

}  // namespace

namespace con::detail {

void start_mark_power_on() { armed = getenv("VOLTWING_START_MARK") != nullptr; }

void start_mark_alarm()
{
    if (!armed)
        return;
    // The game arms its first alarm at the end of its first frame-loop pass, so this is how
    // long start-up took; the benchmark reads the host's monotonic clock from it.
    armed = false;
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    fprintf(stderr, "console: first alarm at monotonic %lld ns\n",
            (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec);
}

}  // namespace con::detail
