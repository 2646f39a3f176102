// SPDX-License-Identifier: MIT
// Reading a whole file the host needs: through the one regular-file check, with a size limit.
#pragma once

#include <cstddef>
#include <string>

namespace host {

// Reads the whole of `path` into `bytes`. It is opened by con::open_regular, so a pipe, a
// directory or a device in its place is refused by what it is before it could block or feed
// the reader without end, and a file larger than `max_bytes` is refused before it is read.
// False, with "PATH: why" in error and errno saying why (ENOENT: there is no such file;
// EFBIG: too large), when the file cannot be had whole.
bool read_input_file(const std::string &path, size_t max_bytes, std::string &bytes,
                     std::string &error);

// The same for a text file: a UTF-8 byte-order mark at its start, which some editors write,
// is dropped. Every text file the program reads (the controller scripts, the settings,
// user-dirs.dirs) is read this way, so the mark means the same everywhere.
bool read_text_file(const std::string &path, size_t max_bytes, std::string &text,
                    std::string &error);

// Drops a UTF-8 byte-order mark at the start of text given whole (a script from the page).
void drop_byte_order_mark(std::string &text);

// "16 MiB", "64 KiB" or "300 bytes": a size limit as the refusals say it.
std::string size_words(size_t bytes);

}  // namespace host
