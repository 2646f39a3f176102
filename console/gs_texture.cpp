// The graphics kit's PNG textures: decoding with libpng, upload into video memory, sizes.
#include <png.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "console/gs.h"
#include "console/gs_kit.h"

namespace {

// Larger images cannot be textures on this chip; refusing them before decoding also bounds
// what a hostile header can make us allocate.
constexpr u32 MAX_SIDE = 4096;
// No texture file can usefully be larger than video memory many times over.
constexpr long MAX_FILE = 64l << 20;

struct ImageGuard {
    png_image *image;
    ~ImageGuard() { png_image_free(image); }
};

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
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    ImageGuard guard{&image};
    if (!png_image_begin_read_from_memory(&image, data, size)) {
        fprintf(stderr, "gsKit: %s: unreadable PNG image: %s\n", what, image.message);
        return -1;
    }
    u32 w = image.width, h = image.height;
    if (w == 0 || h == 0 || w > MAX_SIDE || h > MAX_SIDE) {
        fprintf(stderr, "gsKit: %s: refusing a %ux%u image (at most %ux%u)\n", what, w, h,
                MAX_SIDE, MAX_SIDE);
        return -1;
    }
    u32 bytes = gsKit_texture_size(int(w), int(h), GS_PSM_CT32);
    if (bytes > con::VRAM_SIZE) {
        fprintf(stderr, "gsKit: %s: a %ux%u texture is larger than video memory\n", what, w, h);
        return -1;
    }
    // Palette, grey, 16-bit and alpha-less images all come out as 8-bit RGBA.
    image.format = PNG_FORMAT_RGBA;
    std::unique_ptr<u8[]> pixels(new u8[size_t(w) * h * 4]);
    if (!png_image_finish_read(&image, nullptr, pixels.get(), 0, nullptr)) {
        fprintf(stderr, "gsKit: %s: damaged PNG image: %s\n", what, image.message);
        return -1;
    }
    u32 addr = 0;
    if (!gs::vram_alloc(g, bytes, addr)) {
        fprintf(stderr, "gsKit: %s: video memory full, no room for %u bytes\n", what, bytes);
        return -1;
    }
    // Stored with alpha inverted, 128 - a * 128 / 255: in blend mode 1 an opaque texel draws
    // as itself and a transparent one leaves what is behind it.
    u32 *texels = reinterpret_cast<u32 *>(k->vram.data() + addr);
    const u8 *p = pixels.get();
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
