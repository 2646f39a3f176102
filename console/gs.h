// SPDX-License-Identifier: MIT
// The graphics kit (gsKit with dmaKit) as the game calls it: display context, draw queue,
// flat and textured rectangles with depth and blending, the ROM font, PNG textures.
#pragma once

#include "console/kernel.h"

// A GS colour: red bits 0-7, green 8-15, blue 16-23, alpha 24-31 (0x80 is full scale).
#define GS_SETREG_RGBAQ(r, g, b, a, q)                                                  \
    ((u64)((r) & 0xff) | ((u64)((g) & 0xff) << 8) | ((u64)((b) & 0xff) << 16) |        \
     ((u64)((a) & 0xff) << 24) | ((u64)((q) & 0) << 32))

// Pixel formats.
enum { GS_PSM_CT32 = 0x00, GS_PSM_CT24 = 0x01, GS_PSMZ_16S = 0x0A };
// gsKit_set_test presets.
enum { GS_ZTEST_OFF = 1, GS_ZTEST_ON = 2, GS_ATEST_OFF = 3, GS_ATEST_ON = 4 };
// Draw-queue modes of gsKit_mode_switch.
enum { GS_PERSISTENT = 0, GS_ONESHOT = 1 };
enum { GS_SETTING_OFF = 0, GS_SETTING_ON = 1 };

// The blend unit computes ((A - B) * C >> 7) + D per channel, clamped to 0..255. The value
// passed to gsKit_set_primalpha selects A (bits 0-1), B (2-3), D (6-7) among 0 Cs, 1 Cd,
// 2 zero, and C (4-5) among 0 As, 1 Ad, 2 the fixed alpha in bits 32-39.
#define GS_SETREG_ALPHA(a, b, c, d, fix)                                                 \
    ((u64)(a) | ((u64)(b) << 2) | ((u64)(c) << 4) | ((u64)(d) << 6) | ((u64)(fix) << 32))
#define GS_BLEND_BACK2FRONT 0x44   // (Cs - Cd) * As / 128 + Cd, the font's own

struct GSQUEUE;   // a draw queue (fixed pool, sized at creation)

// A texture record. The game reads Width, Height, PSM and Vram; the rest is the kit's.
struct GSTEXTURE {
    u32 Width;
    u32 Height;
    u8 PSM;
    u8 Filter;
    u32 Vram;        // address in video memory (bytes)
    u32 TBW;
    void *Mem;       // the kit's own copy of the texels, ready for the rasterizer
    u32 Reserved[4];
};

// The display context. The game sets the settings fields before gsKit_init_screen and reads
// Width, Height and Per_Queue.
struct GSGLOBAL {
    int Mode;                 // region mode
    int Width;
    int Height;
    int DoubleBuffering;      // GS_SETTING_ON: draw into one buffer while the other is shown
    int ZBuffering;           // GS_SETTING_ON: depth-test and write depth
    int PSM;                  // frame-buffer pixel format (GS_PSM_CT32)
    int PSMZ;                 // depth-buffer format (GS_PSMZ_16S)
    int PrimAlphaEnable;      // blend every primitive with PrimAlpha
    u64 PrimAlpha;            // the current blend selectors (gsKit_set_primalpha)
    u8 PABE;                  // 1: blend only pixels whose alpha has its top bit set
    u8 Test;                  // the current alpha-test preset
    GSQUEUE *Per_Queue;       // persistent queue
    GSQUEUE *Os_Queue;        // one-shot queue
    GSQUEUE *CurQueue;        // where drawing goes now (gsKit_mode_switch)
    u32 CurrentPointer;       // next free byte of video memory
    void *Kit;                // the kit's private state
};

// The ROM font handle.
struct GSFONTM {
    float Spacing;            // advance = 26 * scale * Spacing
    u32 Vram;
    void *Kit;
};

void dmaKit_init(u32 rw, u32 ch, u32 prio, u32 cycle, u32 bus, u32 fast_wait);
int dmaKit_chan_init(u32 channel);

GSGLOBAL *gsKit_init_global_custom(int os_queue_size, int per_queue_size);
GSFONTM *gsKit_init_fontm(void);
void gsKit_init_screen(GSGLOBAL *gsGlobal);
void gsKit_mode_switch(GSGLOBAL *gsGlobal, u8 mode);
int gsKit_fontm_upload(GSGLOBAL *gsGlobal, GSFONTM *font);

void gsKit_clear(GSGLOBAL *gsGlobal, u64 color);
void gsKit_set_test(GSGLOBAL *gsGlobal, u8 preset);
void gsKit_set_primalpha(GSGLOBAL *gsGlobal, u64 alpha, u8 per_pixel);
void gsKit_prim_sprite(GSGLOBAL *gsGlobal, float x1, float y1, float x2, float y2, int iz, u64 color);
void gsKit_prim_sprite_texture_3d(GSGLOBAL *gsGlobal, const GSTEXTURE *texture, float x1, float y1,
                                  int iz1, float u1, float v1, float x2, float y2, int iz2,
                                  float u2, float v2, u64 color);
void gsKit_fontm_print_scaled(GSGLOBAL *gsGlobal, GSFONTM *font, float x, float y, int iz,
                              float scale, u64 color, const char *string);

void gsKit_queue_exec(GSGLOBAL *gsGlobal);
void gsKit_queue_reset(GSQUEUE *queue);
void gsKit_sync_flip(GSGLOBAL *gsGlobal);

// Loads a PNG file into video memory: 0 on success, -1 if it cannot be opened (the record
// untouched), is not a usable image, or video memory is full.
int gsKit_texture_png(GSGLOBAL *gsGlobal, GSTEXTURE *texture, const char *path);
// Size in video memory, rounded up to 256-byte blocks.
u32 gsKit_texture_size(int width, int height, int psm);
