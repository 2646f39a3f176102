// SPDX-License-Identifier: MIT
// The player's settings file: reading it line by line, and writing it back whole or not at all.
#include "host/sdl/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace host {

namespace {

// A settings file is a few hundred bytes; anything much larger is not one.
constexpr off_t MAX_BYTES = 64 * 1024;
constexpr size_t MAX_LINE = 512;

std::string trim(const std::string &s)
{
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos)
        return {};
    const size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// Text from the file as a message may show it: printable ASCII (no terminal control sequence
// gets through from a damaged file), cut short after `max` characters.
std::string shown(const std::string &s, size_t max)
{
    std::string out;
    for (char c : s.substr(0, max))
        out += c >= 0x20 && c < 0x7f ? c : '?';
    if (s.size() > max)
        out += "...";
    return out;
}

bool whole_number(const std::string &s, int lo, int hi, int &out)
{
    if (s.empty() || s.size() > 4)
        return false;
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    if (v < lo || v > hi)
        return false;
    out = v;
    return true;
}

// Makes `dir` and its parents, as mkdir -p does.
bool make_dirs(const std::string &dir, std::string &error)
{
    struct stat st;
    if (stat(dir.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return true;
        error = dir + " is not a directory";
        return false;
    }
    const size_t slash = dir.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !make_dirs(dir.substr(0, slash), error))
        return false;
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
        error = dir + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool write_all(int fd, const std::string &text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

}  // namespace

std::string settings_path()
{
    if (const char *xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
        return std::string(xdg) + "/voltwing/settings";
    if (const char *home = std::getenv("HOME"); home && home[0] == '/')
        return std::string(home) + "/.config/voltwing/settings";
    return {};
}

void SettingsFile::problem(std::vector<std::string> &problems, int line, const std::string &why)
{
    problems.push_back(path_ + " line " + std::to_string(line) + ": " + shown(why, 160) +
                       "; ignored");
}

void SettingsFile::load(const std::string &path, std::vector<std::string> &problems)
{
    path_ = path;
    // Not blocking on the open: a FIFO in its place must not hang the game.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (err != ENOENT) {
            problems.push_back(path + ": " + std::strerror(err) + "; the settings are not used");
            // Only a missing file is nothing (or a file where its directory should be, which
            // saving reports): one that could not be read (no permission, a loop of links)
            // still holds the player's settings and is not replaced.
            writable_ = err == ENOTDIR;
        }
        return;
    }
    struct stat st;
    std::string text;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        problems.push_back(path + " is not a regular file; the settings are not used");
        writable_ = false;
    } else if (st.st_size > MAX_BYTES) {
        problems.push_back(path + " is larger than a settings file can be; the settings are not "
                                  "used");
        writable_ = false;
    } else {
        char buf[4096];
        for (;;) {
            const ssize_t n = read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                problems.push_back(path + ": " + std::strerror(errno) +
                                   "; the settings are not used");
                writable_ = false;
                text.clear();
                break;
            }
            if (n == 0 || text.size() + size_t(n) > size_t(MAX_BYTES))
                break;
            text.append(buf, size_t(n));
        }
    }
    close(fd);

    // A byte-order mark some editors put first is no part of the first name.
    size_t pos = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    int number = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        Line line;
        line.text = text.substr(pos, end - pos);
        pos = end + 1;
        ++number;
        const std::string t = trim(line.text);
        if (t.empty() || t[0] == '#') {
            lines_.push_back(line);
            continue;
        }
        auto damaged = [&](const std::string &why) {
            line.damaged = true;
            problem(problems, number, why);
        };
        const size_t eq = t.find('=');
        if (line.text.size() > MAX_LINE)
            damaged("too long");
        else if (line.text.find('\0') != std::string::npos)
            damaged("not text");
        else if (eq == std::string::npos)
            damaged("not \"name = value\"");
        else {
            const std::string name = trim(t.substr(0, eq));
            const std::string value = trim(t.substr(eq + 1));
            int v = 0;
            if (name == "scale") {
                if (whole_number(value, 1, 16, v))
                    scale = v;
                else
                    damaged("the scale is a whole number from 1 to 16");
            } else if (name == "fullscreen") {
                if (value == "yes" || value == "no")
                    fullscreen = value == "yes";
                else
                    damaged("fullscreen is yes or no");
            } else if (name == "volume") {
                if (whole_number(value, 0, 100, v))
                    volume = v;
                else
                    damaged("the volume is a whole number from 0 to 100");
            } else if (name == "colour-assist") {
                ColourAssist kind;
                if (parse_colour_assist(value, kind))
                    colour_assist = kind;
                else
                    damaged("colour-assist is none, protan, deutan or tritan");
            } else if (name.rfind("key.", 0) == 0 && name.size() > 4) {
                keys.push_back(KeyLine{number, name.substr(4), value});
            } else {
                damaged("unknown setting \"" + shown(name, 40) + "\"");
            }
            if (!line.damaged)
                line.name = name;
        }
        lines_.push_back(line);
    }
}

void SettingsFile::reject(int line, const std::string &why, std::vector<std::string> &problems)
{
    if (line < 1 || size_t(line) > lines_.size())
        return;
    lines_[size_t(line) - 1].damaged = true;
    lines_[size_t(line) - 1].name.clear();
    problem(problems, line, why);
}

void SettingsFile::set(const std::string &name, const std::string &value)
{
    const std::string text = name + " = " + value;
    changed_ = true;
    for (auto it = lines_.rbegin(); it != lines_.rend(); ++it)
        if (it->name == name) {
            it->text = text;
            return;
        }
    if (lines_.empty())
        lines_.push_back(Line{"# Voltwing's settings: one \"name = value\" a line (see "
                              "docs/window.md).", {}, false});
    lines_.push_back(Line{text, name, false});
}

bool SettingsFile::save(std::string &error)
{
    if (path_.empty()) {
        error = "no place for the settings (neither XDG_CONFIG_HOME nor HOME is set)";
        return false;
    }
    if (!writable_) {
        error = path_ + " was not read, so it is not replaced";
        return false;
    }
    // Damaged lines are kept as comments, unless that would make a file larger than the
    // reader takes: then they are left out, rather than every later run refusing the file.
    std::string text;
    for (bool keep_damaged : {true, false}) {
        text.clear();
        for (const Line &line : lines_) {
            if (line.damaged && !keep_damaged)
                continue;
            if (line.damaged)
                text += "# not understood, so ignored: ";
            text += line.text;
            text += '\n';
        }
        if (text.size() <= size_t(MAX_BYTES))
            break;
    }
    if (text.size() > size_t(MAX_BYTES)) {
        error = path_ + ": the settings would be larger than a settings file can be";
        return false;
    }
    // A settings file that is a link (kept with the player's other dotfiles) stays one: the
    // file it leads to is the one replaced.
    std::string target = path_;
    struct stat st;
    if (lstat(path_.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char *real = realpath(path_.c_str(), nullptr);
        if (!real) {
            error = path_ + ": a link to nowhere (" + std::strerror(errno) + ")";
            return false;
        }
        target = real;
        std::free(real);
    }
    const size_t slash = target.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : target.substr(0, slash);
    if (!make_dirs(dir, error))
        return false;
    // Beside the target, so the rename stays on one file system; named by process, so two
    // runs saving at once each write their own and the later rename wins whole.
    // Made new (O_EXCL): a file of that name already there (left by a run that died, or a
    // run with the same number in another PID namespace) is never written through.
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = target + ".tmp-" + std::to_string(getpid());
        if (attempt) {
            temp += '-';
            temp += std::to_string(attempt);
        }
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        error = temp + ": " + std::strerror(errno);
        return false;
    }
    bool ok = write_all(fd, text);
    int saved_errno = errno;
    if (ok && fsync(fd) != 0) {
        ok = false;
        saved_errno = errno;
    }
    if (close(fd) != 0 && ok) {
        ok = false;
        saved_errno = errno;
    }
    if (ok && rename(temp.c_str(), target.c_str()) != 0) {
        ok = false;
        saved_errno = errno;
    }
    if (!ok) {
        unlink(temp.c_str());
        error = path_ + ": " + std::strerror(saved_errno);
        return false;
    }
    changed_ = false;
    return true;
}

}  // namespace host
