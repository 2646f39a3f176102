// SPDX-License-Identifier: MIT
// The flight scene: the ship, its bullets, the score and the tumble after a ram.
#include <cstdio>

#include "game/context.h"

// The score text keeps its "Score: " prefix; the number goes right behind it.
constexpr int SCORE_PREFIX = 7;
constexpr int SCORE_TEXT_SIZE = 50;
constexpr float BULLET_W = 15.0f;
constexpr float BULLET_H = 7.0f;

void emitBullet(Bullet *bullets, Player &player, audsrv_adpcm_t *samples)
{
    for (int i = 0; i < BULLET_SLOTS; i++) {
        if (bullets[i].active != 0)
            continue;
        bullets[i].active = 1;
        bullets[i].x = player.x;
        bullets[i].y = player.y + 24.0f;
        audsrv_ch_play_adpcm(-1, &samples[SFX_THROW]);
        return;
    }
    // Every slot in flight: the shot is dropped without a sound.
}

void renderBullets(GSGLOBAL *gsGlobal, Bullet *bullets, const Palette &palette, Enemy *enemies,
                   Player &player, audsrv_adpcm_t *samples)
{
    for (int i = 0; i < BULLET_SLOTS; i++) {
        Bullet &b = bullets[i];
        if (b.active == 0)
            continue;
        b.x = b.x + 6.0f;
        if (b.x >= (float)gsGlobal->Width) {
            b.active = 0;
            continue;
        }
        // Depth 3, under the ship (4): a bullet passing the ship is hidden by its whole
        // rectangle.
        gsKit_prim_sprite(gsGlobal, b.x, b.y, b.x + BULLET_W, b.y + BULLET_H, 3, palette.colBullet);
        // The scan goes on after a hit with the same position, so one bullet can take out
        // every gear it overlaps in this frame.
        for (int j = 0; j < ENEMY_SLOTS; j++) {
            Enemy &e = enemies[j];
            if (e.active == 0)
                continue;
            if (enemyIntersect(e, (s32)BULLET_W, (s32)BULLET_H, b.x, b.y)) {
                audsrv_ch_play_adpcm(-1, &samples[SFX_HIT]);
                e.active = 0;
                b.active = 0;
                player.score = player.score + 1;
            }
        }
    }
}

void renderFlightScene(GSGLOBAL *gsGlobal, GSFONTM *romFont, const Palette &palette,
                       GSTEXTURE *gearTextures, const GSTEXTURE &shipTexture, char *scoreText,
                       Bullet *bullets, Enemy *enemies, Player &player, audsrv_adpcm_t *samples,
                       u8 &frameCounter, s32 &enemyCooldown, s32 &playerAlive)
{
    gsKit_set_primalpha(gsGlobal, 1, 0);
    gsKit_set_test(gsGlobal, GS_ATEST_OFF);
    gsKit_clear(gsGlobal, palette.colBackground);
    gsKit_set_test(gsGlobal, GS_ATEST_ON);

    // The text shows the score as it stood at the start of the frame.
    snprintf(&scoreText[SCORE_PREFIX], SCORE_TEXT_SIZE - SCORE_PREFIX, "%d", player.score);

    if (frameCounter % 31 == 0)
        spawnStep(gsGlobal, enemies, gearTextures[0], enemyCooldown, samples);

    gsKit_fontm_print_scaled(gsGlobal, romFont, (float)(gsGlobal->Width / 2 - 120), 12.0f, 2,
                             1.0f, palette.colTitle, scoreText);

    float sw = (float)shipTexture.Width;
    float sh = (float)shipTexture.Height;
    gsKit_prim_sprite_texture_3d(gsGlobal, &shipTexture, player.x, player.y, 4, 0.0f, 0.0f,
                                 player.x + sw, player.y + sh, 4, sw, sh, palette.colNeutral);

    renderBullets(gsGlobal, bullets, palette, enemies, player, samples);

    gsKit_set_test(gsGlobal, GS_ATEST_ON);

    renderEnemies(gsGlobal, gearTextures, palette, enemies, frameCounter, player,
                  &samples[SFX_FALL], playerAlive);

    if (player.score < -4)
        scn = SCENE_GAME_OVER;
}

// One frame of the tumble. Holding the frame counter at 1 freezes the field: no spawn step,
// no enemy movement, no change of animation picture while the ship falls.
void stepCrash(Player &player, float previousX, u32 &crashStep, u8 &frameCounter)
{
    frameCounter = 1;
    crashStep = crashStep + 1;
    float step = (float)crashStep * 0.25f + 8.0f;
    // The ship drifts the way it last moved; standing still counts as left.
    if (player.x > previousX)
        player.x = player.x + step;
    else
        player.x = player.x - step;
    player.y = player.y + (float)crashStep * 0.5f;
}
