// SPDX-License-Identifier: MIT
// Reading the host options from the command line, and the text of --help.
#pragma once

#include <string>

#include "host/core/host.h"

namespace host {

// Parses the command line. Returns 0 to run, 1 when it printed --help or --version
// (exit 0), 2 on a refused option (the message is in error; exit 2).
int parse_options(int argc, char **argv, Options &out, std::string &error);
// The text of --help (also the source of the man page).
const char *help_text();

}  // namespace host
