// SPDX-License-Identifier: MIT
// Real time for the hosts that show the console as it runs: when each console moment is due.
#pragma once

#include <chrono>
#include <cstdint>

#include "console/machine.h"

namespace host {

// Ties console time to the host's steady clock, for a host whose HostLink::wait_until waits
// for the wall clock (the window, the page; not the headless host, nor a host whose frames
// are driven from outside). Console time 0 is set at the first wait, so start-up before it
// costs no frames. A console more than MAX_BEHIND late (a dragged window, a hidden tab, a
// stopped process, a slow machine) is put back on the clock, due at once, rather than racing
// through the frames it missed; those times are counted. A pause moves time 0 on.
class Pacer {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds MAX_BEHIND{100};

    // When console time t is due, asked at `now`: on the first call, now; put back on the
    // clock, now; else time 0 plus t.
    Clock::time_point due(con::Time t, Clock::time_point now);
    // When console time t falls now, without putting it back (a wait that has slept and was
    // perhaps paused meanwhile looks again).
    Clock::time_point at(con::Time t) const { return zero_ + std::chrono::nanoseconds(t); }
    // The console's clock stood still this long (paused): time 0 moves on by as much.
    void hold(Clock::duration d);
    // How often the console was put back on the clock.
    uint64_t fell_behind() const { return fell_behind_; }
    // Says so on standard error, if it ever was.
    void report() const;

private:
    bool started_ = false;
    Clock::time_point zero_;
    uint64_t fell_behind_ = 0;
};

}  // namespace host
