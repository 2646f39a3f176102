// SPDX-License-Identifier: MIT
// The console's calendar clock, as the kernel sets it at power-on and off.
#pragma once

#include <cstdint>

namespace con::detail {

// From now until clock_power_off, the C library's time() reads `seconds` (the host's clock at
// power-on, seconds since 1970) plus console time.
void clock_power_on(int64_t seconds);
// Back to the real clock.
void clock_power_off();

}  // namespace con::detail
