// SPDX-License-Identifier: MIT
// Whole input files read through con::open_regular, refused when larger than their reader takes.
#include "host/core/files/input_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console/control/files.h"

namespace host {

std::string size_words(size_t bytes)
{
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0)
        return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= 1024 && bytes % 1024 == 0)
        return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

bool read_input_file(const std::string &path, size_t max_bytes, std::string &bytes,
                     std::string &error)
{
    bytes.clear();
    const char *kind = nullptr;
    const int fd = con::open_regular(path.c_str(), &kind);
    if (fd < 0) {
        const int e = errno;
        error = path + ": " + (kind ? std::string("is ") + kind + ", not a file" : strerror(e));
        errno = e;
        return false;
    }
    struct stat st{};
    const bool too_large = fstat(fd, &st) == 0 && uint64_t(st.st_size) > max_bytes;
    // The size is looked at first, and the read stops one byte past the limit all the same:
    // a file that grows while it is read (a log, /proc) is refused rather than taken in part.
    ssize_t n = 0;
    if (!too_large) {
        char buf[65536];
        while (bytes.size() <= max_bytes) {
            n = read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            bytes.append(buf, size_t(n));
        }
    }
    const int read_errno = n < 0 ? errno : 0;
    close(fd);
    if (too_large || bytes.size() > max_bytes) {
        bytes.clear();
        error = path + ": larger than " + size_words(max_bytes) + ", the most it may be";
        errno = EFBIG;
        return false;
    }
    if (read_errno) {
        bytes.clear();
        error = path + ": " + strerror(read_errno);
        errno = read_errno;
        return false;
    }
    return true;
}

void drop_byte_order_mark(std::string &text)
{
    if (text.rfind("\xEF\xBB\xBF", 0) == 0)
        text.erase(0, 3);
}

bool read_text_file(const std::string &path, size_t max_bytes, std::string &text,
                    std::string &error)
{
    if (!read_input_file(path, max_bytes, text, error))
        return false;
    drop_byte_order_mark(text);
    return true;
}

}  // namespace host
