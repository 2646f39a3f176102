// SPDX-License-Identifier: MIT
// Every file the program writes: written beside its target and renamed into place whole.
#include "host/core/files/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>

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

OutputFile::~OutputFile() { discard(); }

void OutputFile::discard()
{
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    cut_pending_ = false;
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

namespace {

// The PID in a part file's name ".NAME.part-PID-N", or 0 when the name is not one.
pid_t part_owner(const char *name)
{
    const char *mark = name[0] == '.' ? strstr(name, ".part-") : nullptr;
    if (!mark)
        return 0;
    const char *p = mark + 6;
    char *end = nullptr;
    const long pid = strtol(p, &end, 10);
    if (end == p || *end != '-' || pid <= 0)
        return 0;
    p = end + 1;
    strtoul(p, &end, 10);
    return end != p && *end == '\0' ? pid_t(pid) : 0;
}

// Removes the part files of processes that no longer exist from `dir`: what a run killed
// mid-write (kill -9, a power cut) left. Done once per folder and process, on its first write
// there. A process of another PID namespace sharing the folder is not seen: its part file
// would go and its rename fail, which it reports; it is never mistaken for a success.
void sweep_dead_parts(const std::string &dir)
{
    static std::mutex lock;
    static std::set<std::pair<dev_t, ino_t>> swept;
    struct stat st{};
    if (stat(dir.c_str(), &st) != 0)
        return;
    {
        std::lock_guard<std::mutex> hold(lock);
        if (!swept.insert({st.st_dev, st.st_ino}).second)
            return;
    }
    DIR *d = opendir(dir.c_str());
    if (!d)
        return;
    const pid_t self = getpid();
    while (const dirent *e = readdir(d)) {
        const pid_t owner = part_owner(e->d_name);
        if (owner > 0 && owner != self && kill(owner, 0) != 0 && errno == ESRCH)
            unlinkat(dirfd(d), e->d_name, 0);
    }
    closedir(d);
}

}  // namespace

bool OutputFile::refuse_target(const OutputTarget &t, std::string &error)
{
    if (t.exists && S_ISDIR(t.mode)) {
        error = named_ + ": is a directory";
        return true;
    }
    if (t.exists && !S_ISREG(t.mode) && !S_ISCHR(t.mode) && !S_ISFIFO(t.mode)) {
        error = named_ + ": is not a file that can be written";
        return true;
    }
    struct stat link{};
    if (!t.exists && lstat(target_.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        // Still a link after the links were followed: a loop, which a rename would replace
        // with a file.
        error = named_ + ": " + strerror(ELOOP);
        return true;
    }
    if (!t.exists && !t.dir_found) {
        error = named_ + ": " + strerror(ENOENT);
        return true;
    }
    // A file its owner made read-only is kept, as a shell's ">" keeps it: the rename would
    // replace it whatever its permissions say (and as root even the write would go through).
    if (t.exists && S_ISREG(t.mode) &&
        (!(t.mode & S_IWUSR) ||
         (faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES))) {
        error = named_ + ": " + strerror(EACCES);
        return true;
    }
    return false;
}

bool OutputFile::open_direct(bool pipe, bool truncate, std::string &error)
{
    direct_ = true;
    temp_.clear();
    // A pipe is opened without waiting for a reader that may never come: with none there the
    // run is refused instead of hanging. A file written over in place is cut only when the
    // first bytes go out (or at commit): one dropped before that (a run refused at its start)
    // is left as it was.
    fd_ = ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | (pipe ? O_NONBLOCK : 0));
    cut_pending_ = fd_ >= 0 && truncate;
    if (fd_ < 0) {
        error = named_ + ": " + (pipe && errno == ENXIO ? "a pipe with no reader" : strerror(errno));
        return false;
    }
    if (pipe) {
        int flags = fcntl(fd_, F_GETFL);
        if (flags != -1)
            fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    }
    return true;
}

bool OutputFile::open_part(const std::string &dir, const std::string &name, mode_t mode,
                           std::string &error)
{
    direct_ = false;
    sweep_dead_parts(dir);
    // Hidden, beside the target, unique to this process. O_EXCL makes sure no other run's file
    // is ever taken over, and with O_NOFOLLOW a link planted at the name is never followed.
    // Made with no more permissions than the file it replaces, so a private file's contents
    // are never readable by others on the way.
    static std::atomic<unsigned> counter{0};
    const std::string stem =
        dir + "/." + name.substr(0, 200) + ".part-" + std::to_string(getpid()) + "-";
    for (int attempt = 0; attempt < 1000 && fd_ < 0; ++attempt) {
        temp_ = stem + std::to_string(counter++);
        fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd_ < 0 && errno != EEXIST)
            break;
    }
    if (fd_ < 0) {
        error = named_ + ": " + strerror(errno);
        temp_.clear();
        return false;
    }
    return true;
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
    if (refuse_target(t, error))
        return false;
    if (t.exists && (S_ISCHR(t.mode) || S_ISFIFO(t.mode)))
        return open_direct(S_ISFIFO(t.mode), false, error);
    // In a sticky directory (/tmp) only the file's or the directory's owner may rename over
    // it: another user's file there, which may be written, is written over in place, or the
    // rename would fail only at the end of the run.
    if (t.exists && geteuid() != 0) {
        struct stat file{}, dir{};
        if (stat(target_.c_str(), &file) == 0 && stat(dir_of(target_).c_str(), &dir) == 0 &&
            (dir.st_mode & S_ISVTX) && file.st_uid != geteuid() && dir.st_uid != geteuid())
            return open_direct(false, true, error);
    }
    if (open_part(dir_of(target_), t.name, t.exists ? (t.mode & 0666) : 0666, error)) {
        // A file replaced keeps its permissions exactly (the umask took some at creation).
        if (t.exists)
            fchmod(fd_, t.mode & 07777);
        return true;
    }
    // A file that may be written in a directory that may not: written over in place, as the
    // one way left to honour the option.
    if (t.exists && errno == EACCES)
        return open_direct(false, true, error);
    return false;
}

bool OutputFile::open_new(const std::string &dir, const std::string &hint, std::string &error)
{
    discard();
    failed_ = false;
    error_.clear();
    named_ = dir + "/" + hint;
    target_.clear();
    buffer_.clear();
    buffer_.reserve(BUFFER_BYTES);
    return open_part(dir, hint, 0666, error);
}

bool OutputFile::seekable() const { return fd_ >= 0 && lseek(fd_, 0, SEEK_CUR) != -1; }

bool OutputFile::flush()
{
    if (fd_ < 0 || failed_)
        return !failed_;
    if (cut_pending_) {
        cut_pending_ = false;
        if (ftruncate(fd_, 0) != 0)
            fail(strerror(errno));
    }
    if (!failed_ && !buffer_.empty() && !write_all(fd_, buffer_.data(), buffer_.size()))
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

bool OutputFile::sync_and_close()
{
    flush();
    if (!direct_ && !failed_ && fsync(fd_) != 0)
        fail(strerror(errno));
    if (close(fd_) != 0)
        fail(strerror(errno));
    fd_ = -1;
    return !failed_;
}

namespace {

// The rename itself lasts once the directory is synced.
void sync_dir(const std::string &dir)
{
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

}  // namespace

bool OutputFile::commit()
{
    if (fd_ < 0)
        return !failed_;
    if (sync_and_close() && !direct_) {
        if (rename(temp_.c_str(), target_.c_str()) != 0) {
            fail(strerror(errno));
        } else {
            temp_.clear();
            sync_dir(dir_of(target_));
        }
    }
    discard();
    return !failed_;
}

bool OutputFile::commit_new(const std::vector<std::string> &names, std::string &placed)
{
    if (fd_ < 0 || direct_ || temp_.empty()) {
        fail("no file to put in place");
        return false;
    }
    bool done = false;
    if (sync_and_close()) {
        for (const std::string &name : names) {
            // A link (or, where the file system has none, a rename that refuses to replace)
            // takes the name only while nobody has it, where a check before could be beaten.
            int r = link(temp_.c_str(), name.c_str());
#ifdef RENAME_NOREPLACE   // Linux's; the page's C library has no renameat2, and no F12 either
            if (r != 0 && (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS))
                r = renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE);
#endif
            if (r == 0) {
                done = true;
                placed = name;
                break;
            }
            if (errno != EEXIST) {
                named_ = name;
                fail(strerror(errno));
                break;
            }
        }
        if (!done && !failed_) {
            failed_ = true;
            error_ = names.empty() ? "no name to give the file"
                                   : "every name from " + names.front() + " to " + names.back() +
                                         " is taken";
        }
    }
    if (done)
        sync_dir(dir_of(placed));
    discard();
    return done;
}

}  // namespace host
