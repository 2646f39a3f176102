// SPDX-License-Identifier: MIT
// The tests' and benchmarks' one PNG encoder: an RGBA picture as a PNG file in memory (for the
// kit's texture loader) or on disk (shots and artefacts for a person to look at).
#pragma once

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace testsupport {

// `px` holds w x h pixels 0xAABBGGRR (straight alpha), row by row; empty if libpng fails.
inline std::vector<unsigned char> rgba_png(int w, int h, const std::vector<uint32_t> &px)
{
    png_image p{};
    p.version = PNG_IMAGE_VERSION;
    p.width = png_uint_32(w);
    p.height = png_uint_32(h);
    p.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&p, nullptr, &size, 0, px.data(), 0, nullptr);
    std::vector<unsigned char> out(size);
    if (!png_image_write_to_memory(&p, out.data(), &size, 0, px.data(), 0, nullptr)) out.clear();
    out.resize(size);
    return out;
}

// The same written to `path`: false when the picture cannot be encoded or written whole.
inline bool write_rgba_png(const std::string &path, int w, int h, const std::vector<uint32_t> &px)
{
    const std::vector<unsigned char> png = rgba_png(w, h, px);
    if (png.empty())
        return false;
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = fwrite(png.data(), 1, png.size(), f) == png.size();
    ok = fclose(f) == 0 && ok;
    return ok;
}

}  // namespace testsupport
