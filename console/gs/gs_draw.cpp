// SPDX-License-Identifier: MIT
// The graphics kit's drawing calls: each queues one command carrying the drawing state of the moment.
#include <algorithm>

#include "console/gs.h"
#include "console/gs/kit.h"

namespace {

u16 depth_of(int iz) { return u16(std::clamp(iz, 0, 0xffff)); }

// A new command at the end of the current queue (the one drawing calls go to), with the
// drawing state of the moment, or null when the queue cannot take it. Made where it is kept,
// field by field: a command made aside and then copied in is read back in wide pieces just
// after its fields were stored one by one, and the copy waits for those stores.
gs::Command *queue_command(GSGLOBAL *g, gs::Op op, u64 colour)
{
    if (!gs::queue_room(g)) {
        gs::refuse(g);
        return nullptr;
    }
    gs::Kit *k = gs::kit(g);
    gs::Command &c = g->CurQueue->commands.emplace_back();
    c.op = op;
    c.blend = g->PrimAlphaEnable == GS_SETTING_ON;
    c.per_pixel = g->PABE ? 1 : 0;
    c.depth_write = g->ZBuffering == GS_SETTING_ON;
    c.depth_test = c.depth_write && k && k->depth_test;
    c.alpha = g->PrimAlpha;
    c.colour = u32(colour);
    return &c;
}

}  // namespace

void gsKit_clear(GSGLOBAL *g, u64 color)
{
    if (!gs::kit(g)) return;
    // The whole screen at depth 0 with the depth test suspended; the colour still goes
    // through the blend mode, which is why the game clears with alpha 0 in mode 1.
    queue_command(g, gs::Op::clear, color);
}

void gsKit_prim_sprite(GSGLOBAL *g, float x1, float y1, float x2, float y2, int iz, u64 color)
{
    if (!gs::kit(g)) return;
    gs::Command *c = queue_command(g, gs::Op::sprite, color);
    if (!c) return;
    c->x1 = x1, c->y1 = y1, c->x2 = x2, c->y2 = y2;
    c->z = depth_of(iz);
}

void gsKit_prim_sprite_texture_3d(GSGLOBAL *g, const GSTEXTURE *texture, float x1, float y1,
                                  int iz1, float u1, float v1, float x2, float y2, int iz2,
                                  float u2, float v2, u64 color)
{
    (void)iz1;   // a sprite takes its depth from its second corner
    if (!gs::kit(g) || !texture) return;
    // A record that holds no image (a failed load) draws nothing.
    if (!texture->Mem || texture->Width == 0 || texture->Height == 0) return;
    // The texels are read with the size they were uploaded with (kept in the kit's own
    // fields), and only from this context's video memory, whatever the record now says.
    gs::Kit *k = gs::kit(g);
    u32 tw = texture->Reserved[0], th = texture->Reserved[1];
    const u8 *mem = static_cast<const u8 *>(texture->Mem);
    if (tw == 0 || th == 0 || mem < k->vram.data() ||
        u64(mem - k->vram.data()) + u64(tw) * th * 4 > k->vram.size())
        return;
    gs::Command *c = queue_command(g, gs::Op::sprite_texture, color);
    if (!c) return;
    c->x1 = x1, c->y1 = y1, c->x2 = x2, c->y2 = y2;
    c->u1 = u1, c->v1 = v1, c->u2 = u2, c->v2 = v2;
    c->z = depth_of(iz2);
    c->tex.data = static_cast<const u32 *>(texture->Mem);
    c->tex.width = int(tw);
    c->tex.height = int(th);
}
