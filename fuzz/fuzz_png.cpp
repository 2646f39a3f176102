// SPDX-License-Identifier: MIT
// Fuzzes the graphics kit's PNG loader (what gsKit_texture_png reads) and draws what it accepts.
#include <cstddef>
#include <cstdint>

#include "console/control/gs.h"
#include "console/gs.h"

namespace {

GSGLOBAL *gs = nullptr;
u32 free_vram = 0;

// The display comes up once, as the game brings it up; no running console is needed for
// loading and drawing, only for the flip.
GSGLOBAL *display()
{
    if (gs)
        return gs;
    gs = gsKit_init_global_custom(8192, 8192);
    gs->Mode = 2;
    gs->Width = 640;
    gs->Height = 448;
    gs->DoubleBuffering = GS_SETTING_ON;
    gs->ZBuffering = GS_SETTING_ON;
    gs->PSM = GS_PSM_CT32;
    gs->PSMZ = GS_PSMZ_16S;
    gsKit_init_screen(gs);
    gsKit_mode_switch(gs, GS_ONESHOT);
    free_vram = gs->CurrentPointer;
    return gs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    GSGLOBAL *g = display();
    GSTEXTURE texture{};
    if (gsKit_texture_png_mem(g, &texture, data, size) == 0) {
        // An accepted image must be drawable whole, in the blend state the game draws sprites in.
        gsKit_set_primalpha(g, GS_SETREG_ALPHA(0, 1, 0, 1, 0), 0);
        gsKit_prim_sprite_texture_3d(g, &texture, 10.0f, 10.0f, 4, 0.0f, 0.0f,
                                     10.0f + float(texture.Width), 10.0f + float(texture.Height), 4,
                                     float(texture.Width), float(texture.Height),
                                     GS_SETREG_RGBAQ(0x80, 0x80, 0x80, 0x80, 0));
        gsKit_queue_exec(g);
    }
    // Each input starts with the same empty video memory behind the screen.
    g->CurrentPointer = free_vram;
    return 0;
}
