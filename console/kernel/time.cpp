// SPDX-License-Identifier: MIT
// The C library's time() replaced for the whole process by the console's calendar clock.
#include "console/kernel/time.h"

#include <time.h>

#include "console/machine.h"

namespace {

bool clock_running = false;
int64_t clock0 = 0;

}  // namespace

namespace con::detail {

void clock_power_on(int64_t seconds)
{
    clock0 = seconds;
    clock_running = true;
}

void clock_power_off() { clock_running = false; }

}  // namespace con::detail

// The game seeds rand() from the C library's time(0). On the console that is the console's
// clock, so it is interposed here: while a console runs it reads the host's clock as captured
// at power-on plus console time (virtual in the headless host, so a run is reproducible);
// otherwise it reads the real clock.
extern "C" time_t time(time_t *out)
{
    time_t v;
    if (clock_running) {
        v = time_t(clock0 + con::now() / 1000000000);
    } else {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        v = ts.tv_sec;
    }
    if (out)
        *out = v;
    return v;
}
