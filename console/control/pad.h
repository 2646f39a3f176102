// SPDX-License-Identifier: MIT
// What tests and hosts set of the controller library: the kind plugged in and its traits.
#pragma once

namespace con {

// The kind of controller in port 0 at power-on.
enum class PadKind { dualshock, digital, none };
// Also clears the library's state, so every power-on starts from the kind's own values.
void pad_set_kind(PadKind kind);
// Called after pad_set_kind and before power-on: the number of actuators the controller
// reports, and how many vertical syncs a controller already plugged in when the port opens
// spends in FINDPAD (default 0: ready at the first query).
void pad_set_actuators(int count);
void pad_set_power_on_search(int vsyncs);
// The controller's mode table (at most 4 ids) and whether it has an extended mode.
void pad_set_modes(const int *ids, int count, bool extended);

}  // namespace con
