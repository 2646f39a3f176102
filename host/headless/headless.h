// SPDX-License-Identifier: MIT
// The headless host: the console on virtual time, with no window, for tests, replays and benchmarks.
#pragma once

#include <memory>
#include <string>

#include "console/machine.h"

namespace host {

class Run;

// A host for this run (its prepare() done). It cannot fail: error stays as it was. It writes
// nothing; the run opens its outputs afterwards.
std::unique_ptr<con::HostLink> make_headless(Run &run, std::string &error);

}  // namespace host
