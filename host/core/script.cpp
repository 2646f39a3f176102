// SPDX-License-Identifier: MIT
// The controller script: a checked parser, a player and a recorder whose output replays.
#include "host/core/script.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "console/control/files.h"

namespace host {

namespace {

struct ButtonName {
    const char *name;
    uint16_t bit;
};

// Written in this order by the recorder.
const ButtonName BUTTONS[] = {
    {"select", 0x0001}, {"start", 0x0008},    {"up", 0x0010},     {"right", 0x0020},
    {"down", 0x0040},   {"left", 0x0080},     {"triangle", 0x1000}, {"circle", 0x2000},
    {"cross", 0x4000},  {"square", 0x8000},   {"l1", 0x0400},     {"l2", 0x0100},
    {"r1", 0x0800},     {"r2", 0x0200},       {"l3", 0x0002},     {"r3", 0x0004},
};

// Frames beyond this are refused: no run lasts that long, and it keeps sums from wrapping.
constexpr uint64_t FRAME_MAX = 1ull << 48;

std::string printable(const std::string &word)
{
    std::string out;
    for (char c : word.substr(0, 24))
        out += (c >= 0x20 && c < 0x7f) ? c : '?';
    if (word.size() > 24)
        out += "...";
    return out;
}

}  // namespace

bool same_pad(const Pad &a, const Pad &b)
{
    return a.connected == b.connected && a.buttons == b.buttons && a.lx == b.lx && a.ly == b.ly;
}

bool parse_script(const std::string &text, Script &script, std::string &error)
{
    script = Script{};
    std::vector<ScriptEntry> &out = script.entries;
    if (text.size() > SCRIPT_MAX_BYTES) {
        error = "script larger than " + std::to_string(SCRIPT_MAX_BYTES >> 20) + " MiB";
        return false;
    }
    size_t pos = 0;
    int line_no = 0;
    bool have_last = false;
    uint64_t last_frame = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        ++line_no;
        auto fail = [&](const std::string &why) {
            error = "line " + std::to_string(line_no) + ": " + why;
            return false;
        };
        size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        std::vector<std::string> words;
        size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
                ++i;
            size_t j = i;
            while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r')
                ++j;
            if (j > i)
                words.push_back(line.substr(i, j - i));
            i = j;
        }
        if (words.empty())
            continue;
        if (script.has_end)
            return fail("nothing may follow the end mark of frame " + std::to_string(script.end));
        ScriptEntry e;
        if (!parse_uint(words[0], FRAME_MAX, e.frame))
            return fail("expected a frame number, found \"" + printable(words[0]) + "\"");
        if (words.size() == 2 && words[1] == "end") {
            // The recording's last frame may be the frame of its last change.
            if (have_last && e.frame < last_frame)
                return fail("the end mark at frame " + std::to_string(e.frame) +
                            " comes before frame " + std::to_string(last_frame));
            script.has_end = true;
            script.end = e.frame;
            continue;
        }
        if (have_last && e.frame <= last_frame)
            return fail("frame " + std::to_string(e.frame) + " does not come after frame " +
                        std::to_string(last_frame));
        bool unplugged = false, held = false;
        for (size_t w = 1; w < words.size(); ++w) {
            const std::string &word = words[w];
            if (word == "unplugged") {
                unplugged = true;
                continue;
            }
            if (word.size() > 3 && (word.compare(0, 3, "lx=") == 0 || word.compare(0, 3, "ly=") == 0)) {
                uint64_t v;
                if (!parse_uint(word.substr(3), 255, v))
                    return fail("stick value must be 0..255 in \"" + printable(word) + "\"");
                (word[1] == 'x' ? e.pad.lx : e.pad.ly) = uint8_t(v);
                held = true;
                continue;
            }
            const ButtonName *b = nullptr;
            for (const auto &candidate : BUTTONS)
                if (word == candidate.name)
                    b = &candidate;
            if (!b)
                return fail("unknown button \"" + printable(word) + "\"");
            e.pad.buttons |= b->bit;
            held = true;
        }
        if (unplugged && held)
            return fail("an unplugged controller holds nothing");
        e.pad.connected = !unplugged;
        out.push_back(e);
        have_last = true;
        last_frame = e.frame;
    }
    return true;
}

bool parse_script(const std::string &text, std::vector<ScriptEntry> &out, std::string &error)
{
    Script script;
    bool ok = parse_script(text, script, error);
    out = std::move(script.entries);
    return ok;
}

bool load_script(const std::string &path, Script &out, std::string &error)
{
    const char *kind = nullptr;
    int fd = con::open_regular(path.c_str(), &kind);
    if (fd < 0) {
        error = path + ": " + (kind ? std::string("is ") + kind + ", not a file" : strerror(errno));
        return false;
    }
    struct stat st{};
    if (fstat(fd, &st) == 0 && uint64_t(st.st_size) > SCRIPT_MAX_BYTES) {
        close(fd);
        error = path + ": script larger than " + std::to_string(SCRIPT_MAX_BYTES >> 20) + " MiB";
        return false;
    }
    std::string text;
    char buf[65536];
    ssize_t n = 0;
    while (text.size() <= SCRIPT_MAX_BYTES) {
        n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buf, size_t(n));
    }
    int read_errno = n < 0 ? errno : 0;
    close(fd);
    if (read_errno) {
        error = path + ": " + strerror(read_errno);
        return false;
    }
    if (!parse_script(text, out, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

bool load_script(const std::string &path, std::vector<ScriptEntry> &out, std::string &error)
{
    Script script;
    bool ok = load_script(path, script, error);
    out = std::move(script.entries);
    return ok;
}

uint64_t script_stop_frame(const Script &script)
{
    if (script.has_end)
        return script.end;
    return (script.entries.empty() ? 0 : script.entries.back().frame) + SCRIPT_RUN_ON_FRAMES;
}

std::string format_end_line(uint64_t frame) { return std::to_string(frame) + " end"; }

std::string format_script_line(uint64_t frame, const Pad &pad)
{
    std::string line = std::to_string(frame);
    if (!pad.connected)
        return line + " unplugged";
    for (const auto &b : BUTTONS)
        if (pad.buttons & b.bit)
            line += std::string(" ") + b.name;
    if (pad.lx != 128)
        line += " lx=" + std::to_string(pad.lx);
    if (pad.ly != 128)
        line += " ly=" + std::to_string(pad.ly);
    return line;
}

Pad ScriptPlayer::at(uint64_t frame) const
{
    auto it = std::upper_bound(entries_.begin(), entries_.end(), frame,
                               [](uint64_t f, const ScriptEntry &e) { return f < e.frame; });
    if (it == entries_.begin())
        return Pad{};
    return std::prev(it)->pad;
}

ScriptRecorder::~ScriptRecorder()
{
    if (open_)
        finish();
}

bool ScriptRecorder::open(const std::string &path, std::string &error)
{
    if (!file_.open(path, error))
        return false;
    open_ = true;
    put_line("# voltwing controller script (replay with --input)");
    return true;
}

void ScriptRecorder::put_line(const std::string &line)
{
    std::string whole = line + "\n";
    file_.write(whole.data(), whole.size());
}

void ScriptRecorder::flush_pending()
{
    if (!pending_)
        return;
    pending_ = false;
    if (same_pad(pending_pad_, written_))
        return;
    put_line(format_script_line(pending_frame_, pending_pad_));
    written_ = pending_pad_;
}

void ScriptRecorder::observe(uint64_t frame, const Pad &pad)
{
    if (!open_)
        return;
    last_frame_ = std::max(last_frame_, frame);
    if (pending_ && frame != pending_frame_)
        flush_pending();
    const Pad &current = pending_ ? pending_pad_ : written_;
    if (!pending_ && same_pad(current, pad))
        return;
    pending_ = true;
    pending_frame_ = frame;
    pending_pad_ = pad;
}

void ScriptRecorder::frame_shown(uint64_t frame) { last_frame_ = std::max(last_frame_, frame); }

bool ScriptRecorder::finish()
{
    if (!open_)
        return !file_.failed();
    open_ = false;
    flush_pending();
    put_line(format_end_line(last_frame_));
    return file_.commit();
}

// Decimal digits only (no sign, no blanks), at most `max`.
bool parse_uint(const std::string &s, uint64_t max, uint64_t &out)
{
    if (s.empty() || s.size() > 20)
        return false;
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        uint64_t d = uint64_t(c - '0');
        if (v > (max - d) / 10)
            return false;
        v = v * 10 + d;
    }
    out = v;
    return true;
}

}  // namespace host
