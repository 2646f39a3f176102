// SPDX-License-Identifier: MIT
// Where F12's screenshots go and under which name: the pictures folder, a name never taken twice.
#pragma once

#include <cstdint>
#include <string>

#include "host/core/files/output_file.h"

namespace host {

// The folder of an `XDG_PICTURES_DIR="..."` line of user-dirs.dirs, read as the shell that
// xdg-user-dir sources it with reads it: backslash escapes inside the double quotes, "$HOME"
// only at the start. False for another line and for a value that is relative or that the
// shell would expand further (a `$` or a backquote elsewhere).
bool user_dirs_pictures(const std::string &line, const std::string &home, std::string &folder);

// The folder F12 writes into: a Voltwing folder of the pictures folder (both made when needed),
// or the start directory when there is no home directory. False, with why, when a folder on
// the way is a file or cannot be made: the shot is refused rather than put somewhere else.
bool screenshot_dir(const std::string &start_dir, std::string &dir, std::string &why);

// Gives the whole file of `file` (opened by open_new in dir) the first free name of
// stem.png, stem-2.png ... stem-99.png, never replacing a file that has one (two runs at once
// each get their own). Its part file is gone afterwards. False, with why, when none is free or
// the file cannot be put there.
bool place_numbered(OutputFile &file, const std::string &dir, const std::string &stem,
                    std::string &path, std::string &why);

// F12's screenshot: the console's picture of frame `frame` (never the window's copy) as a PNG
// in screenshot_dir, named voltwing-YYYYMMDD-HHMMSS.png by the wall clock (numbered when two
// come in one second), written whole. Said on standard error; returns the window's note:
// "Screenshot saved: PATH" (from the home folder on) or "No screenshot: why".
std::string save_screenshot(const std::string &start_dir, uint64_t frame, const uint32_t *rgba,
                            int width, int height);

}  // namespace host
