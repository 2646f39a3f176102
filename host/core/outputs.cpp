// SPDX-License-Identifier: MIT
// Refusing outputs that would land on an input or on each other, judged by the files named.
#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <system_error>
#include <tuple>

#include "host/core/files/files.h"
#include "host/core/files/game_files.h"
#include "host/core/host.h"
#include "host/core/files/output_file.h"
#include "host/core/outputs.h"

namespace host {

namespace {

struct Claim {
    std::string what;      // as a message names it: "--wav", "the shot of frame 60"
    std::string path;      // as given
    bool output = false;
    OutputTarget target;
};

// Finds two claims on one file where at least one is an output. Paths are compared as the
// files they lead to (after links, through any "..", by device and inode for files that exist),
// so neither a link nor a second name for a directory hides a clash.
class Claims {
public:
    // Returns false with the message when this claim meets an earlier one.
    bool add(Claim c, std::string &error)
    {
        resolve_output(c.path, c.target);
        const OutputTarget &t = c.target;
        // A character device (/dev/null) may take any number of outputs, and is no input.
        if (t.exists && S_ISCHR(t.mode))
            return true;
        const Claim *met = nullptr;
        auto file_key = std::make_pair(t.dev, t.ino);
        auto name_key = std::make_tuple(t.dir_dev, t.dir_ino, t.name);
        if (t.exists) {
            auto it = files_.find(file_key);
            if (it != files_.end())
                met = &claims_[it->second];
        }
        if (!met && t.dir_found) {
            auto it = names_.find(name_key);
            if (it != names_.end())
                met = &claims_[it->second];
        }
        if (met && (met->output || c.output)) {
            error = describe(*met, c);
            return false;
        }
        size_t index = claims_.size();
        if (t.exists)
            files_.emplace(file_key, index);
        if (t.dir_found)
            names_.emplace(name_key, index);
        claims_.push_back(std::move(c));
        return true;
    }

private:
    static std::string describe(const Claim &first, const Claim &second)
    {
        const Claim &out = second.output ? second : first;
        const Claim &other = second.output ? first : second;
        if (!other.output)
            return out.what + " would overwrite " + other.what + " (" + out.path + ")";
        return other.what + " and " + out.what + " name one file (" + out.path + ")";
    }

    std::vector<Claim> claims_;
    std::map<std::pair<dev_t, ino_t>, size_t> files_;
    std::map<std::tuple<dev_t, ino_t, std::string>, size_t> names_;
};

bool add_outputs(const Options &o, Claims &claims, std::string &error)
{
    if (!o.record.empty() && !claims.add({"--record", o.record, true, {}}, error))
        return false;
    if (!o.wav.empty() && !claims.add({"--wav", o.wav, true, {}}, error))
        return false;
    if (o.shots.empty())
        return true;
    if (!claims.add({"--shot-dir", o.shot_dir, true, {}}, error))
        return false;
    for (uint64_t frame : o.shots) {
        if (!claims.add({"the shot of frame " + std::to_string(frame),
                         shot_path(o.shot_dir, frame), true, {}},
                        error))
            return false;
    }
    return true;
}

}  // namespace

bool check_outputs(const Options &o, std::string &error)
{
    if (o.record.empty() && o.wav.empty() && o.shots.empty())
        return true;
    Claims claims;
    if (!o.input.empty() && !claims.add({"the --input script", o.input, false, {}}, error))
        return false;
    // The files a shell's "> FILE" or "2> FILE" sends the console's lines and the messages to:
    // an output renamed over one would leave those lines in a file no longer there.
    for (int fd : {1, 2}) {
        struct stat st;
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            !claims.add({fd == 1 ? "the standard output" : "the standard error",
                         "/proc/self/fd/" + std::to_string(fd), false, {}},
                        error))
            return false;
    }
    return add_outputs(o, claims, error);
}

bool check_outputs_against_data(const Options &o, const std::string &data, std::string &error)
{
    if (o.record.empty() && o.wav.empty() && o.shots.empty())
        return true;
    // Exactly the files a run reads, by name: no walk of the folder that a large one would
    // have to cut short, and a file not there yet is claimed by its name all the same.
    Claims claims;
    for (const std::string &file : data_files())
        if (!claims.add({"the game's file " + file, join_path(data, file), false, {}}, error))
            return false;
    return add_outputs(o, claims, error);
}

bool check_outputs_against_file(const Options &o, const std::string &what,
                                const std::string &path, std::string &error)
{
    if (path.empty() || (o.record.empty() && o.wav.empty() && o.shots.empty()))
        return true;
    Claims claims;
    return claims.add({what, path, false, {}}, error) && add_outputs(o, claims, error);
}

}  // namespace host
