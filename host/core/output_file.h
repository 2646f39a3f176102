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
// Whether two resolved outputs are one file: the same file, or the same name in one directory.
bool same_target(const OutputTarget &a, const OutputTarget &b);

// Writes a regular file as a new file beside its target (created exclusively, in the same
// directory) that replaces the target by a rename once everything is written and synced, so a
// reader never sees half of it and a failed or interrupted run leaves the old file as it was.
// Of two runs writing one path at once, the one that finishes later wins with its whole file.
// A device or a pipe in the target's place (/dev/null, a shell's process substitution) is
// written directly: nothing is ever renamed onto it.
class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;
    ~OutputFile();   // an output never committed is removed

    bool open(const std::string &path, std::string &error);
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
    bool failed() const { return failed_; }
    const std::string &error() const { return error_; }

private:
    bool flush();
    void fail(const std::string &why);
    void discard();
    int fd_ = -1;
    bool direct_ = false;      // writing the target itself (a device or a pipe)
    bool failed_ = false;
    std::string error_;
    std::string named_;        // the path as given, for messages
    std::string target_;       // the resolved file the rename puts in place
    std::string temp_;
    std::vector<char> buffer_;
};

}  // namespace host
