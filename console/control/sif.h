// SPDX-License-Identifier: MIT
// What the services and tests ask of the module loader: start routines and what is loaded.
#pragma once

#include <cstddef>
#include <span>

namespace con {

// What a module brings up when it starts. A service registers its start routine under the
// module name its image carries; the routine returns the start result.
using ModuleStart = int (*)(const unsigned char *payload, size_t size);
void register_module(const char *name, ModuleStart start);
// Whether a module by that name (ROM or image) has been loaded and started.
bool module_loaded(const char *name);
// The modules the console's ROM holds, by the names SifLoadModule takes.
std::span<const char *const> rom_modules();

}  // namespace con
