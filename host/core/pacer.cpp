// SPDX-License-Identifier: MIT
// Real time for the window and the page: console time 0 on the steady clock, put back when late.
#include "host/core/pacer.h"

#include <cinttypes>
#include <cstdio>

namespace host {

Pacer::Clock::time_point Pacer::due(con::Time t, Clock::time_point now)
{
    const auto since_zero = std::chrono::nanoseconds(t);
    if (!started_) {
        started_ = true;
        zero_ = now - since_zero;
    }
    const Clock::time_point target = zero_ + since_zero;
    if (now - target <= MAX_BEHIND)
        return target;
    zero_ = now - since_zero;
    ++fell_behind_;
    return now;
}

void Pacer::hold(Clock::duration d)
{
    if (started_)
        zero_ += d;
}

void Pacer::report() const
{
    if (fell_behind_)
        std::fprintf(stderr, "voltwing: fell behind the clock %" PRIu64 " times\n", fell_behind_);
}

}  // namespace host
