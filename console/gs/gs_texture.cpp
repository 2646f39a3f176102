// SPDX-License-Identifier: MIT
// The graphics kit's PNG textures: decoding with libpng, upload into video memory, sizes.
#include <png.h>

#include <cstdio>
#include <cstring>
#include <csetjmp>
#include <memory>
#include <vector>

#include "console/control/gs.h"
#include "console/gs.h"
#include "console/gs/kit.h"

namespace {

// Larger images cannot be textures on this chip; refusing them before decoding also bounds
// what a hostile header can make us allocate.
constexpr u32 MAX_SIDE = 4096;
// No texture file can usefully be larger than video memory many times over.
constexpr long MAX_FILE = 64l << 20;

// One PNG being decoded from memory. libpng reports an error by jumping back into decode(),
// so everything that must outlive the jump lives here, outside its frame.
struct Decoder {
    const u8 *data = nullptr;
    size_t size = 0;
    size_t pos = 0;
    u64 room = 0;                    // free video memory: a texture larger is not decoded
    u32 width = 0, height = 0;
    std::vector<u8> pixels;          // width x height x 4, R G B A
    std::vector<png_bytep> rows;
    char why[160] = "";
};

void read_bytes(png_structp png, png_bytep out, png_size_t n)
{
    Decoder *d = static_cast<Decoder *>(png_get_io_ptr(png));
    if (n > d->size - d->pos) png_error(png, "the data ends early");
    std::memcpy(out, d->data + d->pos, n);
    d->pos += n;
}

[[noreturn]] void on_error(png_structp png, png_const_charp message)
{
    Decoder *d = static_cast<Decoder *>(png_get_error_ptr(png));
    std::snprintf(d->why, sizeof(d->why), "%s", message);
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

enum class Decoded { ok, damaged, too_large, no_room };

// Reads the header, refuses sizes the chip cannot hold before allocating anything, then
// decodes into 8-bit RGBA: palettes and grey expanded, 16-bit samples cut to their high byte,
// an opaque alpha added where the image has none. Sample values are taken as stored.
Decoded decode(Decoder &d)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &d, on_error, on_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        std::snprintf(d.why, sizeof(d.why), "out of memory");
        return Decoded::damaged;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return Decoded::damaged;
    }
    png_set_read_fn(png, &d, read_bytes);
    png_read_info(png, info);
    d.width = png_get_image_width(png, info);
    d.height = png_get_image_height(png, info);
    if (d.width == 0 || d.height == 0 || d.width > MAX_SIDE || d.height > MAX_SIDE) {
        png_destroy_read_struct(&png, &info, nullptr);
        return Decoded::too_large;
    }
    if (gsKit_texture_size(int(d.width), int(d.height), GS_PSM_CT32) > d.room) {
        png_destroy_read_struct(&png, &info, nullptr);
        return Decoded::no_room;
    }
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(d.width) * 4)
        png_error(png, "unexpected row layout after conversion");
    d.pixels.resize(size_t(d.width) * d.height * 4);
    d.rows.resize(d.height);
    for (u32 y = 0; y < d.height; y++) d.rows[y] = &d.pixels[size_t(y) * d.width * 4];
    png_read_image(png, d.rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return Decoded::ok;
}

}  // namespace

u32 gsKit_texture_size(int width, int height, int psm)
{
    if (width <= 0 || height <= 0) return 0;
    u64 pixels = u64(u32(width)) * u64(u32(height));
    u64 bytes;
    switch (psm) {
    case 0x02: case 0x0A: bytes = pixels * 2; break;          // 16-bit colour or depth
    case 0x13: bytes = pixels; break;                         // 8-bit indexed
    case 0x14: bytes = (pixels + 1) / 2; break;               // 4-bit indexed
    default: bytes = pixels * 4; break;                       // 32-bit and 24-bit colour
    }
    bytes = (bytes + 255u) & ~u64(255);
    return bytes > 0xffffffffull ? 0xffffff00u : u32(bytes);
}

namespace {

// Decodes and uploads; every refusal is one line on stderr naming `what`.
int load_png(GSGLOBAL *g, GSTEXTURE *texture, const void *data, size_t size, const char *what)
{
    gs::Kit *k = gs::kit(g);
    if (!k || !texture) return -1;
    if (!data || size < 8 || png_sig_cmp(static_cast<png_const_bytep>(data), 0, 8) != 0) {
        fprintf(stderr, "gsKit: %s: not a PNG image\n", what);
        return -1;
    }
    Decoder d;
    d.data = static_cast<const u8 *>(data);
    d.size = size;
    u32 start = (g->CurrentPointer + 255u) & ~255u;
    d.room = start < con::VRAM_SIZE ? con::VRAM_SIZE - start : 0;
    Decoded result = decode(d);
    u32 w = d.width, h = d.height;
    u32 bytes = gsKit_texture_size(int(w), int(h), GS_PSM_CT32);
    if (result == Decoded::too_large) {
        fprintf(stderr, "gsKit: %s: refusing a %ux%u image (at most %ux%u)\n", what, w, h,
                MAX_SIDE, MAX_SIDE);
        return -1;
    }
    if (result == Decoded::damaged) {
        fprintf(stderr, "gsKit: %s: damaged PNG image: %s\n", what, d.why);
        return -1;
    }
    u32 addr = 0;
    if (result == Decoded::no_room || !gs::vram_alloc(g, bytes, addr)) {
        fprintf(stderr, "gsKit: %s: video memory full, no room for %u bytes\n", what, bytes);
        return -1;
    }
    // Stored with alpha inverted, 128 - a * 128 / 255: in blend mode 1 an opaque texel draws
    // as itself and a transparent one leaves what is behind it.
    u32 *texels = reinterpret_cast<u32 *>(k->vram.data() + addr);
    const u8 *p = d.pixels.data();
    for (size_t i = 0, n = size_t(w) * h; i < n; i++, p += 4) {
        u32 a = 128u - u32(p[3]) * 128u / 255u;
        texels[i] = u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | a << 24;
    }
    texture->Width = w;
    texture->Height = h;
    texture->PSM = GS_PSM_CT32;
    texture->Vram = addr;
    texture->TBW = (w + 63) / 64;
    texture->Mem = texels;
    texture->Reserved[0] = w;
    texture->Reserved[1] = h;
    return 0;
}

}  // namespace

int gsKit_texture_png_mem(GSGLOBAL *g, GSTEXTURE *texture, const void *data, size_t size)
{
    return load_png(g, texture, data, size, "PNG image");
}

int gsKit_texture_png(GSGLOBAL *g, GSTEXTURE *texture, const char *path)
{
    if (!path) return -1;
    FILE *f = std::fopen(path, "rb");
    if (!f) return -1;   // the record stays as it was
    std::unique_ptr<FILE, int (*)(FILE *)> file(f, std::fclose);
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    if (size < 0 || std::fseek(f, 0, SEEK_SET) != 0) {
        fprintf(stderr, "gsKit: cannot read %s\n", path);
        return -1;
    }
    if (size > MAX_FILE) {
        fprintf(stderr, "gsKit: %s is too large for a texture (%ld bytes)\n", path, size);
        return -1;
    }
    std::unique_ptr<u8[]> bytes(new u8[size_t(size) + 1]);
    if (std::fread(bytes.get(), 1, size_t(size), f) != size_t(size)) {
        fprintf(stderr, "gsKit: cannot read %s\n", path);
        return -1;
    }
    return load_png(g, texture, bytes.get(), size_t(size), path);
}
