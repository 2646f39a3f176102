// SPDX-License-Identifier: MIT
// The game's own heap blocks and music players of one power-on, freed when it is over.
#pragma once

namespace host::retro {

// From now on, what the code in the core allocates with malloc, and the libxmp contexts it
// makes, belong to this power-on.
void heap_power_on();
// The power-on is over (no console thread runs again): frees what it allocated and did not free.
void heap_power_off();

}  // namespace host::retro
