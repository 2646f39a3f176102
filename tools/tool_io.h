// SPDX-License-Identifier: MIT
// Shared by the asset makers: writing files and RGBA PNG images, with one-line errors.
#pragma once

#include <png.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace tools {

// Creates every directory along `path` (the path of a directory).
inline bool make_dirs(const std::string &path)
{
    // Builds one prefix per slash: "a/b" makes "a" at i = 1, then "a/b" at i = 3. Starting at 1
    // skips the leading slash of an absolute path, and an empty path makes nothing and succeeds.
    for (size_t i = 1; i <= path.size(); i++) {
        if (i == path.size() || path[i] == '/') {
            std::string part = path.substr(0, i);
            // Parents come before children because mkdir creates just one level. EEXIST counts as
            // success, so existing prefixes are passed over.
            if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
                std::fprintf(stderr, "cannot create directory %s: %s\n", part.c_str(),
                             std::strerror(errno));
                return false;
            }
        }
    }
    return true;
}

// Succeeds without creating anything when the path has no directory part ("a.png") or sits
// directly under the root ("/a.png").
inline bool make_parent(const std::string &file)
{
    size_t slash = file.rfind('/');
    return slash == std::string::npos || slash == 0 || make_dirs(file.substr(0, slash));
}

inline bool write_file(const std::string &path, const void *data, size_t size)
{
    if (!make_parent(path)) return false;
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    bool ok = std::fwrite(data, 1, size, f) == size;
    // fclose comes first so that it runs even after a short write. It also flushes buffered bytes,
    // so a full disk may show up only here.
    ok = (std::fclose(f) == 0) && ok;
    if (!ok) std::fprintf(stderr, "cannot write %s: write failed\n", path.c_str());
    return ok;
}

inline bool write_file(const std::string &path, const std::vector<uint8_t> &bytes)
{
    return write_file(path, bytes.data(), bytes.size());
}

// Writes 8-bit RGBA rows (4 bytes per pixel, R G B A) as a PNG.
inline bool write_png(const std::string &path, int width, int height, const std::vector<uint8_t> &rgba)
{
    // The sign checks must precede the size_t cast, which would turn a negative width into a huge
    // number. A 2 x 3 image needs exactly 24 bytes.
    if (width <= 0 || height <= 0 || rgba.size() != size_t(width) * height * 4) {
        std::fprintf(stderr, "cannot write %s: bad image size\n", path.c_str());
        return false;
    }
    if (!make_parent(path)) return false;
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // With no error handler installed, libpng reports errors by jumping back to this setjmp, so
    // failures in the calls below also end in this cleanup branch.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        std::fprintf(stderr, "cannot write %s: libpng failed\n", path.c_str());
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; y++)
        png_write_row(png, rgba.data() + size_t(y) * width * 4);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(f) != 0) {
        std::fprintf(stderr, "cannot write %s: close failed\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace tools
