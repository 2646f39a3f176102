// SPDX-License-Identifier: MIT
// Output files written beside their targets and renamed into place whole.
#include "host/core/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace host {

namespace {

constexpr size_t BUFFER_BYTES = 1u << 16;
constexpr int LINKS_MAX = 40;   // as the kernel follows at most

std::string dir_of(const std::string &path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool write_all(int fd, const char *p, size_t n)
{
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (w == 0) {
            errno = EIO;
            return false;
        }
        p += w;
        n -= size_t(w);
    }
    return true;
}

}  // namespace

void resolve_output(const std::string &path, OutputTarget &out)
{
    out = OutputTarget{};
    struct stat st{};
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        // A device, a pipe or a directory is named by the path as given: a link to it may be
        // one of the kernel's own (/dev/stdout, a shell's /dev/fd/63) that only it can follow.
        out.path = path;
        out.exists = true;
        out.dev = st.st_dev;
        out.ino = st.st_ino;
        out.mode = st.st_mode;
        return;
    }
    // Follow the links at the end of the path by hand, so that one pointing at a file not yet
    // made still names where the file will be.
    std::string p = path;
    for (int i = 0; i < LINKS_MAX; ++i) {
        if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            break;
        char link[PATH_MAX];
        ssize_t n = readlink(p.c_str(), link, sizeof link - 1);
        if (n <= 0)
            break;
        link[n] = '\0';
        p = link[0] == '/' ? std::string(link) : dir_of(p) + "/" + link;
    }
    std::string name = base_of(p);
    char dir[PATH_MAX];
    if (!name.empty() && name != "." && name != ".." && realpath(dir_of(p).c_str(), dir)) {
        if (stat(dir, &st) == 0) {
            out.dir_found = true;
            out.dir_dev = st.st_dev;
            out.dir_ino = st.st_ino;
            out.name = name;
            out.path = std::string(dir) + (dir[1] ? "/" : "") + name;
        }
    }
    if (out.path.empty())
        out.path = p;
    if (stat(out.path.c_str(), &st) == 0) {
        out.exists = true;
        out.dev = st.st_dev;
        out.ino = st.st_ino;
        out.mode = st.st_mode;
    }
}

bool same_target(const OutputTarget &a, const OutputTarget &b)
{
    if (a.exists && b.exists)
        return a.dev == b.dev && a.ino == b.ino;
    return a.dir_found && b.dir_found && a.dir_dev == b.dir_dev && a.dir_ino == b.dir_ino &&
           a.name == b.name;
}

OutputFile::~OutputFile() { discard(); }

void OutputFile::discard()
{
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    if (!temp_.empty())
        unlink(temp_.c_str());
    temp_.clear();
}

void OutputFile::fail(const std::string &why)
{
    if (failed_)
        return;
    failed_ = true;
    error_ = named_ + ": " + why;
}

bool OutputFile::open(const std::string &path, std::string &error)
{
    discard();
    failed_ = false;
    error_.clear();
    named_ = path;
    buffer_.clear();
    buffer_.reserve(BUFFER_BYTES);
    OutputTarget t;
    resolve_output(path, t);
    target_ = t.path;
    if (t.exists && S_ISDIR(t.mode)) {
        error = path + ": is a directory";
        return false;
    }
    if (t.exists && (S_ISCHR(t.mode) || S_ISFIFO(t.mode))) {
        direct_ = true;
        // A pipe is opened without waiting for a reader that may never come: with none there
        // the run is refused instead of hanging.
        const bool pipe = S_ISFIFO(t.mode);
        fd_ = ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | (pipe ? O_NONBLOCK : 0));
        if (fd_ < 0) {
            error = path + ": " + (pipe && errno == ENXIO ? "a pipe with no reader" : strerror(errno));
            return false;
        }
        if (pipe) {
            int flags = fcntl(fd_, F_GETFL);
            if (flags != -1)
                fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
        }
        return true;
    }
    if (t.exists && !S_ISREG(t.mode)) {
        error = path + ": is not a file that can be written";
        return false;
    }
    struct stat link{};
    if (!t.exists && lstat(target_.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        // Still a link after the links were followed: a loop, which a rename would replace
        // with a file.
        error = path + ": " + strerror(ELOOP);
        return false;
    }
    if (!t.dir_found) {
        error = path + ": " + strerror(ENOENT);
        return false;
    }
    // A file its owner made read-only is kept, as a shell's ">" keeps it: the rename below
    // would replace it whatever its permissions say.
    if (t.exists && faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES) {
        error = path + ": " + strerror(EACCES);
        return false;
    }
    direct_ = false;
    // In a sticky directory (/tmp) only the file's or the directory's owner may rename over
    // it: another user's file there, which may be written, is written over in place, or the
    // rename would fail only at the end of the run.
    bool in_place = false;
    if (t.exists && geteuid() != 0) {
        struct stat file{}, dir{};
        in_place = stat(target_.c_str(), &file) == 0 && stat(dir_of(target_).c_str(), &dir) == 0 &&
                   (dir.st_mode & S_ISVTX) && file.st_uid != geteuid() && dir.st_uid != geteuid();
    }
    // The new file's name: hidden, beside the target, unique to this process; O_EXCL makes
    // sure no other run's file is ever taken over.
    static std::atomic<unsigned> counter{0};
    std::string stem = dir_of(target_) + "/." + t.name.substr(0, 200) + ".part-" +
                       std::to_string(getpid()) + "-";
    for (int attempt = 0; attempt < 1000 && fd_ < 0 && !in_place; ++attempt) {
        temp_ = stem + std::to_string(counter++);
        fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST)
            break;
    }
    if ((in_place || (fd_ < 0 && errno == EACCES)) && t.exists) {
        // A file that may be written in a directory that may not: written over in place, as
        // the one way left to honour the option.
        temp_.clear();
        direct_ = true;
        fd_ = ::open(target_.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
    }
    if (fd_ < 0) {
        error = path + ": " + strerror(errno);
        temp_.clear();
        return false;
    }
    if (direct_)
        return true;
    // A file replaced keeps its permissions, as one written over in place would.
    if (t.exists)
        fchmod(fd_, t.mode & 07777);
    return true;
}

bool OutputFile::seekable() const { return fd_ >= 0 && lseek(fd_, 0, SEEK_CUR) != -1; }

bool OutputFile::flush()
{
    if (fd_ < 0 || failed_)
        return !failed_;
    if (!buffer_.empty() && !write_all(fd_, buffer_.data(), buffer_.size()))
        fail(strerror(errno));
    buffer_.clear();
    return !failed_;
}

bool OutputFile::write(const void *data, size_t size)
{
    if (fd_ < 0 || failed_)
        return false;
    const char *p = static_cast<const char *>(data);
    if (buffer_.size() + size > BUFFER_BYTES) {
        if (!flush())
            return false;
        if (size >= BUFFER_BYTES) {
            if (!write_all(fd_, p, size))
                fail(strerror(errno));
            return !failed_;
        }
    }
    buffer_.insert(buffer_.end(), p, p + size);
    return true;
}

bool OutputFile::write_at(uint64_t offset, const void *data, size_t size)
{
    if (!flush())
        return false;
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        ssize_t w = pwrite(fd_, p, size, off_t(offset));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            fail(std::string("cannot go back to complete it: ") + strerror(w < 0 ? errno : EIO));
            return false;
        }
        p += w;
        size -= size_t(w);
        offset += uint64_t(w);
    }
    return true;
}

bool OutputFile::commit()
{
    if (fd_ < 0)
        return !failed_;
    flush();
    if (!direct_ && !failed_ && fsync(fd_) != 0)
        fail(strerror(errno));
    if (close(fd_) != 0)
        fail(strerror(errno));
    fd_ = -1;
    if (!direct_ && !failed_) {
        if (rename(temp_.c_str(), target_.c_str()) != 0) {
            fail(strerror(errno));
        } else {
            temp_.clear();
            // The rename itself lasts once the directory is synced.
            int dir = ::open(dir_of(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (dir >= 0) {
                fsync(dir);
                close(dir);
            }
        }
    }
    discard();
    return !failed_;
}

}  // namespace host
