// SPDX-License-Identifier: MIT
// Opening files for reading without ever blocking on a pipe or a device in a file's place.
#pragma once

#include <sys/types.h>

namespace con {

// What a file of this mode is, as a message names it: "a directory", "a pipe", ...
const char *file_kind(mode_t mode);

// Opens `path` read-only when it is a regular file (after following links). Anything else is
// refused before it could block the caller (a pipe with no writer, a terminal) or feed it
// without end (/dev/zero): the result is -1 with errno set and, for a file that exists but is
// not a regular one, *kind says what it is. A plain failure leaves *kind null.
int open_regular(const char *path, const char **kind);

// Where the relative names the game opens start from: `dir`, or with null (the default) the
// process's working directory. A host living inside another program, whose working directory
// is not its own to change, names the game's start-up directory here. False, with the old
// directory kept, when `dir` cannot be opened as a directory.
bool set_start_dir(const char *dir);

}  // namespace con
