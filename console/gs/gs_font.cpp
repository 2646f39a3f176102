// SPDX-License-Identifier: MIT
// The graphics kit's ROM font: glyph textures per scale, cached, and the text printer.
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>

#include "console/gs.h"
#include "console/gs/kit.h"

// The glyph image made at build time (tools/fontgen). A build without FreeType gets an
// empty image (size 0), and the kit then draws blank text.
extern const unsigned char voltwing_rom_font[];
extern const int voltwing_rom_font_size;

namespace {

constexpr int MASTER = 52;              // master cell side, in texels
constexpr int FIRST = 32, LAST = 126;   // printable ASCII
constexpr int GLYPHS = LAST - FIRST + 1;
constexpr int CACHED_SIDE = 32;         // scales with a larger cell sample the master
constexpr int SLOTS = 8;
constexpr float CELL = 26.0f;           // the text cell at scale 1

// A glyph texel: the text colour's channels pass unchanged (128), the coverage is the alpha,
// scaled to the chip's 0..128.
u32 glyph_texel(unsigned coverage) { return 0x00808080u | (coverage * 128u / 255u) << 24; }

const unsigned char *rom_image()
{
    return voltwing_rom_font_size == GLYPHS * MASTER * MASTER ? voltwing_rom_font : nullptr;
}

struct Slot {
    float scale = 0;
    int side = 0;
    unsigned long last_use = 0;
    unsigned long last_exec = 0;        // gs::exec_count when last used
    std::unique_ptr<u32[]> texels;      // GLYPHS x CACHED_SIDE^2, filled for `side`
    std::unique_ptr<u8[]> alpha;        // the same texels' alpha alone, and a row's room past it
};

// Room past a glyph table's last texel, so a 32-byte row (two halves) can be read from any row.
constexpr size_t ALPHA_PAD = 32;

// Shared by every font handle: the glyphs are the console's ROM, the same for all.
struct FontCache {
    std::unique_ptr<u32[]> master;      // GLYPHS x MASTER^2
    std::array<Slot, SLOTS> slots;
    unsigned long tick = 0;

    FontCache()
    {
        master.reset(new u32[size_t(GLYPHS) * MASTER * MASTER]);
        const unsigned char *rom = rom_image();
        if (!rom) fprintf(stderr, "gsKit: no ROM font image was built in; text draws blank\n");
        for (size_t i = 0; i < size_t(GLYPHS) * MASTER * MASTER; i++)
            master[i] = glyph_texel(rom ? rom[i] : 0);
        // All storage up front: a new scale later reuses a slot, it never allocates.
        for (Slot &s : slots) {
            s.texels.reset(new u32[size_t(GLYPHS) * CACHED_SIDE * CACHED_SIDE]);
            s.alpha.reset(new u8[size_t(GLYPHS) * CACHED_SIDE * CACHED_SIDE + ALPHA_PAD]());
        }
    }

    // Box-filters the master coverage down to side x side texels.
    void fill(Slot &slot, float scale, int side)
    {
        const unsigned char *rom = rom_image();
        slot.scale = scale;
        slot.side = side;
        for (int g = 0; g < GLYPHS; g++) {
            u32 *out = &slot.texels[size_t(g) * side * side];
            const unsigned char *in = rom ? rom + size_t(g) * MASTER * MASTER : nullptr;
            for (int ty = 0; ty < side; ty++) {
                int y0 = ty * MASTER / side, y1 = ((ty + 1) * MASTER + side - 1) / side;
                for (int tx = 0; tx < side; tx++) {
                    int x0 = tx * MASTER / side, x1 = ((tx + 1) * MASTER + side - 1) / side;
                    unsigned sum = 0, count = unsigned((y1 - y0) * (x1 - x0));
                    for (int y = y0; in && y < y1; y++)
                        for (int x = x0; x < x1; x++) sum += in[y * MASTER + x];
                    u32 t = glyph_texel((sum + count / 2) / count);
                    out[ty * side + tx] = t;
                    slot.alpha[size_t(g) * side * side + size_t(ty * side + tx)] = u8(t >> 24);
                }
            }
        }
    }

    // The glyph table for a scale: the cached one, or a slot refilled (the least recently
    // used), or the master itself for large cells. `side` is the table's cell side. A slot
    // used since the queues last ran may still be read by queued glyphs, so it is never
    // refilled; past 8 scales in one frame the master serves instead. `alpha` is the table's
    // alpha alone, or null (the master has none).
    const u32 *glyphs(float scale, int &side, const u8 *&alpha)
    {
        int want = int(std::ceil(CELL * scale));
        alpha = nullptr;
        if (want > CACHED_SIDE) {
            side = MASTER;
            return master.get();
        }
        if (want < 1) want = 1;
        tick++;
        Slot *pick = nullptr;
        for (Slot &s : slots) {
            if (s.side != 0 && s.scale == scale) {
                s.last_use = tick;
                s.last_exec = gs::exec_count;
                side = s.side;
                alpha = s.alpha.get();
                return s.texels.get();
            }
            bool free = s.side == 0 || s.last_exec != gs::exec_count;
            if (free && (!pick || s.last_use < pick->last_use)) pick = &s;
        }
        if (!pick) {
            side = MASTER;
            return master.get();
        }
        fill(*pick, scale, want);
        pick->last_use = tick;
        pick->last_exec = gs::exec_count;
        side = want;
        alpha = pick->alpha.get();
        return pick->texels.get();
    }
};

FontCache &cache()
{
    static FontCache instance;
    return instance;
}

}  // namespace

GSFONTM *gsKit_init_fontm(void)
{
    GSFONTM *font = new GSFONTM{};
    font->Spacing = 1.0f;
    font->Kit = &cache();
    return font;
}

int gsKit_fontm_upload(GSGLOBAL *g, GSFONTM *font)
{
    if (!g || !font) return -1;
    // The glyphs live in the kit's own tables; no video memory is taken from the textures.
    font->Vram = 0;
    font->Kit = &cache();
    return 0;
}

void gsKit_fontm_print_scaled(GSGLOBAL *g, GSFONTM *font, float x, float y, int iz, float scale,
                              u64 color, const char *string)
{
    gs::Kit *k = gs::kit(g);
    if (!k || !font || !string || !(scale > 0) || !std::isfinite(scale)) return;
    int side = 0;
    const u8 *alpha = nullptr;
    const u32 *table = cache().glyphs(scale, side, alpha);
    float cell = CELL * scale;
    float advance = cell * font->Spacing;

    // Each glyph is a cell-sized textured sprite with the font's own blend, so it writes its
    // depth over the whole cell. The commands carry that state themselves: the blend mode
    // and alpha test the scene set stay as they were.
    gs::Command c;
    c.op = gs::Op::sprite_texture;
    c.blend = 1;
    c.per_pixel = 0;
    c.glyph = 1;
    c.alpha = GS_BLEND_BACK2FRONT;
    c.depth_write = g->ZBuffering == GS_SETTING_ON;
    c.depth_test = c.depth_write && k->depth_test;
    c.z = u16(iz < 0 ? 0 : iz > 0xffff ? 0xffff : iz);
    c.colour = u32(color);
    c.u1 = 0, c.v1 = 0, c.u2 = float(side), c.v2 = float(side);
    c.tex.width = side;
    c.tex.height = side;

    // The queue's room is looked at once, and a full queue says so once after the loop (as
    // the other drawing calls do at the first command they drop): with no call inside it, the
    // pen stays in a register rather than going through memory at every character.
    size_t room = gs::queue_room(g);
    GSQUEUE *q = g->CurQueue;
    bool dropped = false;
    float pen = x;
    for (const char *p = string; *p; p++) {
        unsigned char ch = static_cast<unsigned char>(*p);
        if (ch == '\n') {
            pen = x;
            y += cell;
            continue;
        }
        // A space and anything outside printable ASCII draw nothing but take their place.
        if (ch > FIRST && ch <= LAST) {
            if (room) {
                c.x1 = pen, c.y1 = y, c.x2 = pen + cell, c.y2 = y + cell;
                size_t at = size_t(ch - FIRST) * size_t(side) * size_t(side);
                c.tex.data = table + at;
                c.tex.alpha = alpha ? alpha + at : nullptr;
                q->commands.push_back(c);
                room--;
            } else {
                dropped = true;
            }
        }
        pen += advance;
    }
    if (dropped) gs::refuse(g);
}
