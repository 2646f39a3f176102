// SPDX-License-Identifier: MIT
// The start-up mark the headless benchmark reads, as the kernel drives it.
#pragma once

namespace con::detail {

// At power-on: the mark is armed when VOLTWING_START_MARK is set in the environment.
void start_mark_power_on();
// At every alarm set: the first after an armed power-on prints the mark.
void start_mark_alarm();

}  // namespace con::detail
