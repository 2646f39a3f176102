// SPDX-License-Identifier: MIT
// Loads the 38 textures into video memory at start-up, logging every load and its range.
#include <cstdio>
#include <cstring>

#include "game/context.h"

// The range is computed in 32-bit unsigned arithmetic: a failed load (address and size 0)
// prints 0x0 - 0xFFFFFFFF, which is how a missing file shows in the log.
static void printRange(const char *what, const GSTEXTURE &texture)
{
    u32 size = gsKit_texture_size(texture.Width, texture.Height, texture.PSM);
    printf("%s VRAM Range = 0x%X - 0x%X Size = %d\n\n", what, texture.Vram,
           texture.Vram + size - 1u, (int)size);
}

void loadTextures(GSGLOBAL *gsGlobal, GameContext &ctx)
{
    memset(ctx.gearTextures, 0, sizeof(ctx.gearTextures));
    puts("Loading sprites");

    char path[50];
    for (u32 i = 0; i < GEAR_FRAMES; i++) {
        memset(path, 0, sizeof(path));
        snprintf(path, sizeof(path), "assets/gear/%u.png", i + 43);
        int ret = gsKit_texture_png(gsGlobal, &ctx.gearTextures[i], path);
        printf("load for %s ret %d\n", path, ret);
        u32 size = gsKit_texture_size(ctx.gearTextures[i].Width, ctx.gearTextures[i].Height,
                                      ctx.gearTextures[i].PSM);
        printf("Texture %u VRAM Range = 0x%X - 0x%X Size = %d\n\n", i, ctx.gearTextures[i].Vram,
               ctx.gearTextures[i].Vram + size - 1u, (int)size);
    }

    memset(&ctx.cursorTexture, 0, sizeof(ctx.cursorTexture));
    int ret = gsKit_texture_png(gsGlobal, &ctx.cursorTexture, "assets/ui/cursor.png");
    printf("load for cursor.png ret %d\n", ret);
    printRange("Cursor", ctx.cursorTexture);

    memset(&ctx.shipTexture, 0, sizeof(ctx.shipTexture));
    ret = gsKit_texture_png(gsGlobal, &ctx.shipTexture, "assets/ship/ship.png");
    printf("load for ship.png ret %d\n", ret);
    printRange("Ship", ctx.shipTexture);

    memset(&ctx.resistorTexture, 0, sizeof(ctx.resistorTexture));
    ret = gsKit_texture_png(gsGlobal, &ctx.resistorTexture, "assets/resistor/resistor.png");
    printf("load for resistor.png ret %d\n", ret);
    printRange("resistor", ctx.resistorTexture);
}
