// SPDX-License-Identifier: MIT
// The gear enemies: box test, spawning with its cool-down, movement, escape, ram and drawing.
#include <cstdio>
#include <cstdlib>

#include "game/context.h"

// Strict on every side, so boxes that only share an edge do not touch. The tests run in this
// order and stop at the first that fails.
int enemyIntersect(const Enemy &enemy, s32 w, s32 h, float bx, float by)
{
    if (!(enemy.x < bx + (float)w))
        return 0;
    if (!(bx < enemy.x + (float)enemy.width))
        return 0;
    if (!(enemy.y < by + (float)h))
        return 0;
    if (!(by < enemy.y + (float)enemy.height))
        return 0;
    return 1;
}

int generateEnemy(GSGLOBAL *gsGlobal, Enemy *enemies, const GSTEXTURE &texture)
{
    int i = 0;
    while (i < ENEMY_SLOTS && enemies[i].active != 0)
        i++;
    // A full field draws no random number, so the sequence of later draws is unchanged.
    if (i == ENEMY_SLOTS)
        return 0;

    Enemy &e = enemies[i];
    int r = rand();
    e.active = 1;
    e.width = (s32)texture.Width;
    e.height = (s32)texture.Height;
    // Starts wholly beyond the right edge.
    e.x = (float)(gsGlobal->Width + e.width);
    // The remainder is of the screen width, not the height: every value past the bottom
    // limit lands on it, which is why so many gears fly along the bottom.
    e.y = (float)(r % gsGlobal->Width);
    if (e.y < 20.0f)
        e.y = 20.0f;
    else if (e.y > (float)(gsGlobal->Height - 40))
        e.y = (float)(gsGlobal->Height - 40);
    e.animDivisor = (u8)(r % 3 + 1);
    e.speedMode = (u32)(rand() % 2);
    return 1;
}

void spawnStep(GSGLOBAL *gsGlobal, Enemy *enemies, const GSTEXTURE &firstGear,
               s32 &enemyCooldown, audsrv_adpcm_t *samples)
{
    if (enemyCooldown == 0) {
        // One draw decides both the cool-down and how many gears come.
        int r = rand();
        enemyCooldown = r % 2 + 1;
        int n = r % 3;
        int placed = 0;
        for (int k = 0; k < n; k++)
            placed += generateEnemy(gsGlobal, enemies, firstGear);
        if (placed >= 1)
            audsrv_ch_play_adpcm(-1, &samples[SFX_ENEMY]);
    }
    enemyCooldown--;
}

void renderEnemies(GSGLOBAL *gsGlobal, GSTEXTURE *gearTextures, const Palette &palette,
                   Enemy *enemies, u8 &frameCounter, Player &player, audsrv_adpcm_t *fallSample,
                   s32 &playerAlive)
{
    for (int i = 0; i < ENEMY_SLOTS; i++) {
        Enemy &e = enemies[i];
        if (e.active == 0)
            continue;

        // The hit box leaves out the ship's top ten rows; it is sized by the player record
        // (the cursor's size), not by the ship's picture.
        if (enemyIntersect(e, player.width, player.height - 10, player.x, player.y + 10) &&
            playerAlive != 0) {
            puts("RIP Player");
            audsrv_ch_play_adpcm(-1, fallSample);
            playerAlive = 0;
            e.active = 0;
            player.score = 0;
        }

        // A removed enemy still moves, is tested and is drawn in this frame; it is gone from
        // the next. A rammed gear can therefore still escape and cost a point.
        if ((frameCounter & 1) == 0) {
            if (e.speedMode == 1)
                e.x = e.x - ((float)frameCounter / 100.0f + 3.0f);
            else
                e.x = e.x - 3.0f;
        }

        if (e.x < 0.0f) {
            e.active = 0;
            player.score = player.score - 1;
        }

        unsigned divisor = e.animDivisor != 0 ? e.animDivisor : 1;
        unsigned picture = ((unsigned)frameCounter / divisor) % GEAR_FRAMES;
        gsKit_prim_sprite_texture_3d(gsGlobal, &gearTextures[picture], e.x, e.y, 4, 0.0f, 0.0f,
                                     e.x + (float)e.width, e.y + (float)e.height, 4,
                                     (float)e.width, (float)e.height, palette.colNeutral);
    }
}
