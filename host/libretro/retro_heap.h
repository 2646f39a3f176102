// SPDX-License-Identifier: MIT
// The core's allocation: the console's blocks in the machine's memory (retro_heap.cpp).
#pragma once

namespace host::retro {

// Before each power-on: frees what the machine's memory cannot hold of the last one (a shared
// libxmp's players).
void heap_power_on();
// Whether every library the game calls allocates in the machine's memory, so that a snapshot
// holds all of a power-on (libxmp built into the core).
bool libraries_in_machine();

}  // namespace host::retro
