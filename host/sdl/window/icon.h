// SPDX-License-Identifier: MIT
// The window's PNG reader, for its icon.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host::sdl {

// Reads an RGBA PNG of at most max_side x max_side pixels, through the one regular-file check;
// false with "PATH: why" otherwise (errno ENOENT when there is no such file).
bool read_png_rgba(const std::string &path, int max_side, std::vector<uint32_t> &pixels,
                   int &width, int &height, std::string &error);

}  // namespace host::sdl
