// SPDX-License-Identifier: MIT
// Outside text as a message shows it: printable, and cut short, so no value floods a terminal.
#pragma once

#include <cstddef>
#include <string>

namespace host {

// Printable ASCII only (no terminal control sequence gets through from a damaged file or an
// argument), cut after `max` characters with "..." and, when asked, the whole length.
inline std::string shown(const std::string &text, size_t max, bool with_length = false)
{
    std::string out;
    for (char c : text.substr(0, max))
        out += c >= 0x20 && c < 0x7f ? c : '?';
    if (text.size() > max) {
        out += "...";
        if (with_length)
            out += " (" + std::to_string(text.size()) + " bytes)";
    }
    return out;
}

}  // namespace host
