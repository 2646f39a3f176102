// SPDX-License-Identifier: MIT
// One entry per host option: the parser, --help, docs/host-options.md and the man page read it.
#pragma once

#include <span>
#include <string>

#include "host/core/host.h"

namespace host {

// What giving an option did.
enum class Applied {
    set,       // its setting is in the options; parsing goes on
    refused,   // its value is bad: `why` says so
    shown,     // it printed its text (--help, --version): the program ends with status 0
};

struct HostOption {
    const char *name;    // as typed: "--frames"
    const char *value;   // the value's name, "N", or its choices, "ntsc|pal"; null: a flag,
                         // which takes no value; in brackets, "[relaxed]": a value that may
                         // be left out (the next word is taken only if it is no option)
    const char *help;    // the line --help gives it
    const char *about;   // what it does in full, for the docs and the man page; `text` in
                         // back-quotes is literal (a name, a value, a command)
    Applied (*apply)(const std::string &value, Options &out, std::string &why);
};

// Every host option, in the order --help lists them.
std::span<const HostOption> host_options();

}  // namespace host
