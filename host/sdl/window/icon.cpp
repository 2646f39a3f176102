// SPDX-License-Identifier: MIT
// The SDL host's PNG reader, for the window icon: read whole through the regular-file check.
#include <png.h>

#include <cerrno>
#include <cstring>

#include "host/core/files/input_file.h"
#include "host/sdl/window/icon.h"

namespace host::sdl {

namespace {

// The icon is 64 x 64 pixels; a file of a megabyte is no icon of any size the window takes.
constexpr size_t ICON_MAX_BYTES = 1u << 20;

}  // namespace

bool read_png_rgba(const std::string &path, int max_side, std::vector<uint32_t> &pixels,
                   int &width, int &height, std::string &error)
{
    // Read through the one regular-file check first: libpng's own reader opens the name as it
    // is, and a pipe there would hold the window before its first frame.
    std::string bytes;
    if (!read_input_file(path, ICON_MAX_BYTES, bytes, error))
        return false;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        error = path + ": " + image.message;
        errno = EINVAL;
        return false;
    }
    // Look at the size before anything is allocated for the pixels.
    if (image.width == 0 || image.height == 0 || image.width > unsigned(max_side) ||
        image.height > unsigned(max_side)) {
        png_image_free(&image);
        errno = EINVAL;
        error = path + ": unexpected size " + std::to_string(image.width) + "x" +
                std::to_string(image.height);
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    pixels.assign(size_t(image.width) * image.height, 0);
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        error = path + ": " + image.message;
        errno = EINVAL;
        png_image_free(&image);
        return false;
    }
    width = int(image.width);
    height = int(image.height);
    return true;
}

}  // namespace host::sdl
