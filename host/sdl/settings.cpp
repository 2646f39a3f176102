// SPDX-License-Identifier: MIT
// The player's settings file: read, parsed and checked line by line; stored whole or not at all.
#include "host/sdl/settings.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/core/files/input_file.h"
#include "host/core/files/output_file.h"
#include "host/core/files/shown.h"
#include "host/core/lesson/record.h"
#include "host/core/script_lines.h"
#include "host/core/tables/scaling.h"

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

// A setting's number: at most four digits, from lo to hi.
bool whole_number(const std::string &s, int lo, int hi, int &out)
{
    uint64_t v = 0;
    if (s.size() > 4 || !parse_uint(s, uint64_t(hi), v) || v < uint64_t(lo))
        return false;
    out = int(v);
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

// Why text is not a settings file at all, or empty: a settings file is text (no NUL or
// other control byte, as an effect, a picture or any binary has) and, when it holds anything
// but comments and blank lines, at least one of those lines names a setting.
std::string not_settings_text(const std::string &text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7f)
            return "it is not text (byte " + std::to_string(i) + " is a control byte)";
    }
    return {};
}

bool setting_name(const std::string &name)
{
    return name == "scale" || name == "fullscreen" || name == "volume" ||
           name == "colour-assist" || name == "projector" || name == "scale-mode" ||
           name == "last-session" ||
           (name.rfind("key.", 0) == 0 && name.size() > 4);
}

// Removes what older versions left beside the settings when a save was killed
// ("settings.tmp-PID", "settings.tmp-PID-N") when that process is gone.
void sweep_old_temp_files(const std::string &target)
{
    const size_t slash = target.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : target.substr(0, slash);
    const std::string stem = target.substr(slash + 1) + ".tmp-";
    DIR *d = opendir(dir.c_str());
    if (!d)
        return;
    while (const dirent *e = readdir(d)) {
        const std::string name = e->d_name;
        if (name.rfind(stem, 0) != 0)
            continue;
        char *end = nullptr;
        const long pid = std::strtol(name.c_str() + stem.size(), &end, 10);
        if (end == name.c_str() + stem.size() || pid <= 0 || (*end && *end != '-'))
            continue;
        if (pid != getpid() && kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            unlinkat(dirfd(d), e->d_name, 0);
    }
    closedir(d);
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
    std::string text, error;
    // Through the one regular-file check, which refuses a FIFO without blocking on it.
    if (!read_text_file(path, size_t(MAX_BYTES), text, error)) {
        const int err = errno;
        if (err == ENOENT)
            return;
        problems.push_back((err == EFBIG ? path + " is larger than a settings file can be"
                                         : error) +
                           "; the settings are not used");
        // Only a missing file is nothing (or a file where its directory should be, which
        // saving reports): one that could not be read (no permission, a loop of links, not a
        // file) still holds the player's settings and is not replaced.
        writable_ = err == ENOTDIR;
        return;
    }
    refusal_ = take(text, problems);
    if (!refusal_.empty()) {
        const std::string why = refusal_;
        *this = SettingsFile{};
        path_ = path;
        writable_ = false;
        refusal_ = path + " is not a settings file (" + why + "); it is not used and never replaced";
    }
}

std::string SettingsFile::take(const std::string &text, std::vector<std::string> &problems)
{
    std::string why = not_settings_text(text);
    if (why.empty()) {
        parse(text, problems);
        if (!any_setting_ && std::any_of(lines_.begin(), lines_.end(),
                                         [](const Line &l) { return l.damaged; }))
            why = "no line in it is a setting";
    }
    return why;
}

void SettingsFile::parse(const std::string &text, std::vector<std::string> &problems)
{
    size_t pos = 0;
    int number = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        Line line;
        line.text = text.substr(pos, end - pos);
        pos = end + 1;
        ++number;
        const std::string why = parse_line(line, number);
        if (!why.empty()) {
            line.damaged = true;
            problem(problems, number, why);
        }
        lines_.push_back(line);
    }
}

std::string SettingsFile::parse_line(Line &line, int number)
{
    const std::string t = trim(line.text);
    if (t.empty() || t[0] == '#')
        return {};
    if (line.text.size() > MAX_LINE)
        return "too long";
    const size_t eq = t.find('=');
    if (eq == std::string::npos)
        return "not \"name = value\"";
    const std::string name = trim(t.substr(0, eq));
    const std::string value = trim(t.substr(eq + 1));
    if (!setting_name(name))
        return "unknown setting \"" + shown(name, 40) + "\"";
    any_setting_ = true;
    int v = 0;
    ColourAssist kind;
    if (name == "scale" && !whole_number(value, 1, 16, v))
        return "the scale is a whole number from 1 to 16";
    if (name == "scale")
        scale = v;
    if (name == "fullscreen" && value != "yes" && value != "no")
        return "fullscreen is yes or no";
    if (name == "fullscreen")
        fullscreen = value == "yes";
    if (name == "volume" && !whole_number(value, 0, 100, v))
        return "the volume is a whole number from 0 to 100";
    if (name == "volume")
        volume = v;
    if (name == "colour-assist" && !parse_colour_assist(value, kind))
        return "colour-assist is none, protan, deutan or tritan";
    if (name == "colour-assist")
        colour_assist = kind;
    if (name == "projector" && value != "yes" && value != "no")
        return "projector is yes or no";
    if (name == "projector")
        projector = value == "yes";
    ScaleMode mode;
    if (name == "scale-mode" && !find_scale_mode(value, mode))
        return "scale-mode is sharp, whole or smooth";
    if (name == "scale-mode")
        scale_mode = value;
    if (name == "last-session") {
        LessonSummary summary;
        std::string why;
        if (!decode_summary(value, summary, why))
            return "last-session is " + why;
        last_session = value;
    }
    if (name.rfind("key.", 0) == 0)
        keys.push_back(KeyLine{number, name.substr(4), value});
    line.name = name;
    return {};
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

std::string SettingsFile::render() const
{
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
    return text;
}

bool SettingsFile::check_target(std::string &error) const
{
    if (path_.empty()) {
        error = "no place for the settings (neither XDG_CONFIG_HOME nor HOME is set)";
        return false;
    }
    if (!writable_) {
        error = path_ + " was not read, so it is not replaced";
        return false;
    }
    // A settings file that is a link (kept with the player's other dotfiles) stays one: the
    // file it leads to is replaced, by the writer every output has (beside it, its mode kept).
    struct stat st;
    if (lstat(path_.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && stat(path_.c_str(), &st) != 0) {
        error = path_ + ": a link to nowhere (" + std::strerror(errno) + ")";
        return false;
    }
    // What is there now is read again: whatever it leads to must still be a settings file (a
    // link moved since the start to a game file or to /etc/passwd is never written through).
    std::string now, why;
    if (!read_text_file(path_, size_t(MAX_BYTES), now, why)) {
        if (errno == ENOENT || errno == ENOTDIR)
            return true;
        error = why + "; it is not replaced";
        return false;
    }
    SettingsFile there;
    std::vector<std::string> ignored;
    there.path_ = path_;
    why = there.take(now, ignored);
    if (!why.empty()) {
        error = path_ + " is not a settings file now (" + why + "); it is not replaced";
        return false;
    }
    return true;
}

bool SettingsFile::save(std::string &error)
{
    const std::string text = render();
    if (text.size() > size_t(MAX_BYTES)) {
        error = path_ + ": the settings would be larger than a settings file can be";
        return false;
    }
    if (!check_target(error))
        return false;
    OutputTarget target;
    resolve_output(path_, target);
    const size_t slash = target.path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !make_dirs(target.path.substr(0, slash), error))
        return false;
    sweep_old_temp_files(target.path);
    OutputFile file;
    if (!file.open(path_, error))
        return false;
    file.write(text.data(), text.size());
    if (!file.commit()) {
        error = file.error();
        return false;
    }
    changed_ = false;
    return true;
}

std::string KeptSettings::report(const SettingsFile &file, const std::vector<std::string> &problems)
{
    // A file of nothing but damage says so in a few lines, not thousands.
    constexpr size_t MAX_SAID = 8;
    for (size_t i = 0; i < problems.size() && i < MAX_SAID; ++i)
        std::fprintf(stderr, "voltwing: settings: %s\n", problems[i].c_str());
    if (problems.size() > MAX_SAID)
        std::fprintf(stderr, "voltwing: settings: %zu more lines not understood; ignored\n",
                     problems.size() - MAX_SAID);
    if (!file.refusal().empty())
        std::fprintf(stderr, "voltwing: settings: %s\n", file.refusal().c_str());
    if (problems.empty() && file.refusal().empty())
        return {};
    return problems.empty() ? std::string("Settings file not used (see the terminal)")
                            : "Settings file damaged: " + std::to_string(problems.size()) +
                                  (problems.size() == 1 ? " line" : " lines") +
                                  " ignored (see the terminal)";
}

void KeptSettings::set(const std::string &name, const std::string &value)
{
    file.set(name, value);
    save_failed_ = false;
}

void KeptSettings::save(bool now)
{
    if (!file.changed() || (save_failed_ && !now) ||
        (!now && Clock::now() - saved_at_ < SAVE_EVERY))
        return;
    saved_at_ = Clock::now();
    std::string error;
    save_failed_ = !file.save(error);
    // Said once while it stays the same: a file that is never replaced (not a settings file)
    // would otherwise be said again at every change.
    if (save_failed_ && error != save_error_)
        std::fprintf(stderr, "voltwing: settings not saved: %s\n", error.c_str());
    save_error_ = save_failed_ ? error : std::string();
}

std::optional<KeptSettings::Clock::time_point> KeptSettings::save_due() const
{
    if (!file.changed() || save_failed_)
        return std::nullopt;
    return saved_at_ + SAVE_EVERY;
}

}  // namespace host
