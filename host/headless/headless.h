// SPDX-License-Identifier: MIT
// The headless host: the console on virtual time, with no window, for tests, replays and benchmarks.
#pragma once

#include <memory>
#include <string>

#include "console/machine.h"
#include "host/core/host.h"

namespace host {

// A host for these options; null with a one-line reason when one of its outputs cannot open.
std::unique_ptr<con::HostLink> make_headless(const Options &options, std::string &error);

}  // namespace host
