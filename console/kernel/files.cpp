// SPDX-License-Identifier: MIT
// The console's C-library fopen: what the game reads must be a regular file, never a pipe.
#include "console/control/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "console/control/memory.h"

namespace con {

const char *file_kind(mode_t mode)
{
    if (S_ISREG(mode)) return "a regular file";
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a pipe";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

namespace {

// Where the host found the game's data: the host's, kept over power-ons and snapshots.
int start_dir CON_HOST_STATIC = AT_FDCWD;

// A name that is not a regular file: what it is, and the errno a caller of open would expect.
int refuse(mode_t mode, const char **kind)
{
    *kind = file_kind(mode);
    errno = S_ISDIR(mode) ? EISDIR : EINVAL;
    return -1;
}

}  // namespace

int open_regular(const char *path, const char **kind)
{
    *kind = nullptr;
    // The look before opening keeps a device from seeing an open at all; the check of what
    // was opened closes the gap in which the name could have been swapped for a pipe. The
    // open itself cannot wait for a pipe's writer.
    struct stat st{};
    if (fstatat(start_dir, path, &st, 0) != 0)
        return -1;
    if (!S_ISREG(st.st_mode))
        return refuse(st.st_mode, kind);
    int fd = openat(start_dir, path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return refuse(st.st_mode, kind);
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags != -1)
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

bool set_start_dir(const char *dir)
{
    int fd = AT_FDCWD;
    if (dir) {
        fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return false;
    }
    if (start_dir != AT_FDCWD)
        close(start_dir);
    start_dir = fd;
    return true;
}

}  // namespace con

namespace {

// A stream over an open descriptor; the descriptor is closed when none can be made.
FILE *stream_of(int fd, const char *mode)
{
    FILE *f = fdopen(fd, mode);
    if (!f) {
        int e = errno;
        close(fd);
        errno = e;
    }
    return f;
}

}  // namespace

// The game reads its files with fopen, as it would through the console's C library. The
// programs built on the console are linked with every call of fopen made from their own code
// sent here instead (the linker's --wrap), so a file read by the game, the graphics kit or a
// host is opened through open_regular, and one that is not a regular file is refused with a
// line saying what it is. Files opened for writing are opened as fopen would.
extern "C" FILE *__wrap_fopen(const char *path, const char *mode)
{
    if (!path || !mode || !*mode) {
        errno = EINVAL;
        return nullptr;
    }
    bool read_only = mode[0] == 'r' && !strchr(mode, '+');
    int flags = 0;
    if (read_only) {
        const char *kind = nullptr;
        int fd = con::open_regular(path, &kind);
        if (fd < 0) {
            if (kind) {
                int e = errno;
                fprintf(stderr, "console: %s is %s, not a file\n", path, kind);
                errno = e;
            }
            return nullptr;
        }
        return stream_of(fd, mode);
    }
    switch (mode[0]) {
    case 'r': flags = O_RDWR; break;
    case 'w': flags = (strchr(mode, '+') ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; break;
    case 'a': flags = (strchr(mode, '+') ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
    default: errno = EINVAL; return nullptr;
    }
    if (strchr(mode, 'x'))
        flags |= O_EXCL;
    if (strchr(mode, 'e'))
        flags |= O_CLOEXEC;
    int fd = openat(con::start_dir, path, flags, 0666);
    if (fd < 0)
        return nullptr;
    return stream_of(fd, mode);
}
