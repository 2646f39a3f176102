// SPDX-License-Identifier: MIT
// A file a host writes (a WAV, a recording, a shot): put in its place whole, or not at all.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

// Where an output path leads: its links followed, its directory resolved.
struct OutputTarget {
    std::string path;          // the file that is written in the end
    bool dir_found = false;    // its directory exists (dir_dev, dir_ino, name are set)
    dev_t dir_dev = 0;
    ino_t dir_ino = 0;
    std::string name;
    bool exists = false;       // the file itself exists (dev, ino, mode are set)
    dev_t dev = 0;
    ino_t ino = 0;
    mode_t mode = 0;
};
void resolve_output(const std::string &path, OutputTarget &out);

// Every file the program writes goes through here. A regular file is written as a new file
// beside its target, named ".NAME.part-PID-N" and created exclusively without following a
// link (O_EXCL | O_NOFOLLOW), with the target's permissions, and it replaces the target by a
// rename once everything is written and synced, so a reader never sees half of it and a
// failed or interrupted run leaves the old file as it was. A target its owner made read-only
// is refused, as a shell's ">" refuses it. An OutputFile dropped without commit() removes its
// part file; the part files of runs that died (by the PID in their names) are removed on this
// process's first write to that folder. Of two runs writing one path at once, the one that
// finishes later wins with its whole file. A device or a pipe in the target's place
// (/dev/null, a shell's process substitution) is written directly: nothing is ever renamed
// onto it.
class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;
    ~OutputFile();   // an output never committed is removed

    bool open(const std::string &path, std::string &error);
    // A file with no name yet, in `dir` (its part file named after `hint`), put in place by
    // commit_new under a name nobody has.
    bool open_new(const std::string &dir, const std::string &hint, std::string &error);
    bool is_open() const { return fd_ >= 0; }
    // Whether write_at can go back in the file (not into a pipe or a terminal).
    bool seekable() const;
    // Buffered; false once any write has failed (the first failure is kept in error()).
    bool write(const void *data, size_t size);
    // Writes over bytes already written (a header that is only known at the end).
    bool write_at(uint64_t offset, const void *data, size_t size);
    // Writes what is buffered, syncs and puts the file in place. False, with error() naming the
    // file and the reason, when anything failed; the target is then left as it was.
    bool commit();
    // For open_new: gives the whole file the first of `names` (paths in its folder) that no
    // file has, never replacing one, even against another run taking names at the same time.
    // False, with error(), when every name is taken or the file could not be put there.
    bool commit_new(const std::vector<std::string> &names, std::string &placed);
    bool failed() const { return failed_; }
    const std::string &error() const { return error_; }

private:
    bool flush();
    bool sync_and_close();
    void fail(const std::string &why);
    void discard();
    bool refuse_target(const OutputTarget &t, std::string &error);
    bool open_direct(bool pipe, bool truncate, std::string &error);
    bool open_part(const std::string &dir, const std::string &name, mode_t mode,
                   std::string &error);
    int fd_ = -1;
    bool direct_ = false;      // writing the target itself (a device or a pipe)
    bool cut_pending_ = false; // a file written over in place, to be cut before its first write
    bool failed_ = false;
    std::string error_;
    std::string named_;        // the path as given, for messages
    std::string target_;       // the resolved file the rename puts in place
    std::string temp_;
    std::vector<char> buffer_;
};

}  // namespace host
