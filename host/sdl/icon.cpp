// SPDX-License-Identifier: MIT
// The SDL host's PNG reader, for the window icon.
#include <png.h>

#include <cstring>

#include "host/sdl/sdl_host.h"

namespace host::sdl {

bool read_png_rgba(const std::string &path, int max_side, std::vector<uint32_t> &pixels,
                   int &width, int &height, std::string &error)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        error = image.message;
        return false;
    }
    // Look at the size before anything is allocated for the pixels.
    if (image.width == 0 || image.height == 0 || image.width > unsigned(max_side) ||
        image.height > unsigned(max_side)) {
        png_image_free(&image);
        error = "unexpected size " + std::to_string(image.width) + "x" +
                std::to_string(image.height);
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    pixels.assign(size_t(image.width) * image.height, 0);
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        error = image.message;
        png_image_free(&image);
        return false;
    }
    width = int(image.width);
    height = int(image.height);
    return true;
}

}  // namespace host::sdl
