// SPDX-License-Identifier: MIT
// F12's screenshots: their folder (the pictures folder as xdg-user-dir names it), free names, file.
#include "host/sdl/screenshots.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "host/core/files/files.h"
#include "host/core/files/input_file.h"
#include "host/core/host.h"

namespace host {

namespace {

constexpr int MAX_NUMBER = 99;
// user-dirs.dirs is a dozen lines.
constexpr size_t USER_DIRS_MAX_BYTES = 64 * 1024;

std::string trimmed(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The pictures folder: $XDG_PICTURES_DIR, else the last usable line of user-dirs.dirs, else
// ~/Pictures. The home directory itself is no pictures folder: that is what user-dirs.dirs
// says when there is none.
std::string pictures_dir(const std::string &home, std::string &why)
{
    std::string found;
    if (const char *xdg = std::getenv("XDG_PICTURES_DIR"); xdg && xdg[0] == '/') {
        found = xdg;
    } else {
        std::string config;
        if (const char *c = std::getenv("XDG_CONFIG_HOME"); c && c[0] == '/')
            config = c;
        else
            config = join_path(home, ".config");
        // Read as every text file is; one that cannot be read (not a file, too large for
        // what it is) refuses the shot, rather than the shot going to a folder not asked for.
        const std::string file = join_path(config, "user-dirs.dirs");
        std::string text, error;
        if (!read_text_file(file, USER_DIRS_MAX_BYTES, text, error)) {
            if (errno != ENOENT) {
                why = error;
                return {};
            }
        }
        std::string folder;
        for (size_t at = 0; at < text.size();) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos)
                end = text.size();
            if (user_dirs_pictures(text.substr(at, end - at), home, folder))
                found = folder;
            at = end + 1;
        }
    }
    if (found.empty() || trimmed(found) == trimmed(home))
        found = join_path(home, "Pictures");
    return found;
}

// The folder made when it is missing; false, with why, when it is a file or cannot be made.
bool have_folder(const std::string &path, std::string &why)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            why = path + ": " + std::strerror(errno);
            return false;
        }
        if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
            why = path + ": cannot make the folder: " + std::strerror(errno);
            return false;
        }
        if (stat(path.c_str(), &st) != 0) {
            why = path + ": " + std::strerror(errno);
            return false;
        }
    }
    if (!S_ISDIR(st.st_mode)) {
        why = path + " is not a folder";
        return false;
    }
    return true;
}

}  // namespace

bool user_dirs_pictures(const std::string &line, const std::string &home, std::string &folder)
{
    const std::string key = "XDG_PICTURES_DIR=\"";
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line.compare(at, key.size(), key) != 0)
        return false;
    at += key.size();
    std::string value;
    if (line.compare(at, 5, "$HOME") == 0 && (at + 5 == line.size() || line[at + 5] == '/' ||
                                              line[at + 5] == '"')) {
        if (home.empty())
            return false;
        value = home;
        at += 5;
    }
    bool closed = false;
    for (; at < line.size(); ++at) {
        const char c = line[at];
        if (c == '"') {
            closed = true;
            ++at;
            break;
        }
        if (c == '$' || c == '`')
            return false;
        // Inside double quotes a backslash only escapes these; before anything else it stays.
        if (c == '\\' && at + 1 < line.size() && std::strchr("$`\"\\", line[at + 1])) {
            value += line[++at];
            continue;
        }
        value += c;
    }
    if (!closed || value.empty() || value[0] != '/')
        return false;
    // Only blanks or a comment may follow the closing quote.
    const size_t rest = line.find_first_not_of(" \t\r\n", at);
    if (rest != std::string::npos && line[rest] != '#')
        return false;
    folder = value;
    return true;
}

bool screenshot_dir(const std::string &start_dir, std::string &dir, std::string &why)
{
    const char *h = std::getenv("HOME");
    if (!h || h[0] != '/') {
        dir = start_dir;
        return true;
    }
    why.clear();
    const std::string pictures = pictures_dir(h, why);
    if (!why.empty())
        return false;
    dir = join_path(pictures, "Voltwing");
    return have_folder(pictures, why) && have_folder(dir, why);
}

bool place_numbered(OutputFile &file, const std::string &dir, const std::string &stem,
                    std::string &path, std::string &why)
{
    std::vector<std::string> names;
    for (int n = 1; n <= MAX_NUMBER; ++n)
        names.push_back(join_path(dir, stem + (n > 1 ? "-" + std::to_string(n) : "") + ".png"));
    if (file.commit_new(names, path))
        return true;
    why = file.error();
    return false;
}

std::string save_screenshot(const std::string &start_dir, uint64_t frame, const uint32_t *rgba,
                            int width, int height)
{
    // The wall clock, not time(): while the console runs, time() reads the console's clock.
    const std::time_t now = std::time_t(real_clock());
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::string dir, why;
    if (!screenshot_dir(start_dir, dir, why)) {
        std::fprintf(stderr, "voltwing: no screenshot of frame %" PRIu64 ": %s\n", frame, why.c_str());
        return "No screenshot: " + why;
    }
    // Written whole as a part file of this run's own (never through a link), then given the
    // first free name: two shots in one second are numbered, and no file is ever replaced.
    std::string error, path;
    std::vector<uint8_t> scratch;   // only when F12 is pressed
    const std::vector<uint8_t> *png = encode_picture_png(rgba, width, height, scratch, error);
    OutputFile file;
    const std::string stem = std::string("voltwing-") + stamp;
    if (png && file.open_new(dir, stem + ".png", error))
        file.write(png->data(), png->size());
    if (!png || !file.is_open() || !place_numbered(file, dir, stem, path, error)) {
        std::fprintf(stderr, "voltwing: no screenshot of frame %" PRIu64 ": %s\n", frame,
                     error.c_str());
        return "No screenshot: " + error;
    }
    std::fprintf(stderr, "voltwing: screenshot of frame %" PRIu64 " written to %s\n", frame,
                 path.c_str());
    // Said from the home folder on, where it is there: "Pictures/Voltwing/...".
    const char *home = std::getenv("HOME");
    const std::string home_dir = home && *home ? std::string(home) + "/" : std::string();
    return "Screenshot saved: " + (!home_dir.empty() && path.rfind(home_dir, 0) == 0
                                       ? path.substr(home_dir.size())
                                       : path);
}

}  // namespace host
