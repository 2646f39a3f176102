// The graphics kit stand-in: display context, draw queues, video memory and the buffer flip.
#include "console/gs.h"

#include <cstdio>

void dmaKit_init(u32, u32, u32, u32, u32, u32) {}
int dmaKit_chan_init(u32) { return 0; }

// The record is one static shared by every call: a second call returns the same pointer, sets the
// size back to 640x448 and leaves the other fields as they were. The queue pointers stay null.
GSGLOBAL *gsKit_init_global_custom(int, int) { static GSGLOBAL g{}; g.Width = 640; g.Height = 448; return &g; }
// Also a single static; each call sets Spacing back to 1.
GSFONTM *gsKit_init_fontm(void) { static GSFONTM f{}; f.Spacing = 1.0f; return &f; }
void gsKit_init_screen(GSGLOBAL *) {}
void gsKit_mode_switch(GSGLOBAL *, u8) {}
int gsKit_fontm_upload(GSGLOBAL *, GSFONTM *) { return 0; }
void gsKit_clear(GSGLOBAL *, u64) {}
void gsKit_set_test(GSGLOBAL *g, u8 preset) { g->Test = preset; }
void gsKit_set_primalpha(GSGLOBAL *g, u64 alpha, u8 per_pixel) { g->PrimAlpha = alpha; g->PABE = per_pixel; }
void gsKit_prim_sprite(GSGLOBAL *, float, float, float, float, int, u64) {}
void gsKit_prim_sprite_texture_3d(GSGLOBAL *, const GSTEXTURE *, float, float, int, float, float,
                                  float, float, int, float, float, u64) {}
void gsKit_fontm_print_scaled(GSGLOBAL *, GSFONTM *, float, float, int, float, u64, const char *) {}
void gsKit_queue_exec(GSGLOBAL *) {}
void gsKit_queue_reset(GSQUEUE *) {}
void gsKit_sync_flip(GSGLOBAL *) {}
// Always the failure result, with the texture record left untouched.
int gsKit_texture_png(GSGLOBAL *, GSTEXTURE *, const char *) { return -1; }
// Counts four bytes per texel whatever the format, then rounds up to 256: 10x10 is 400 bytes,
// giving 512.
u32 gsKit_texture_size(int width, int height, int) { return (u32(width) * u32(height) * 4u + 255u) & ~255u; }
int gsKit_texture_png_mem(GSGLOBAL *, GSTEXTURE *, const void *, size_t) { return -1; }

namespace con {
// Null means there is no picture, so check before reading pixels.
const u32 *gs_draw_buffer(const GSGLOBAL *) { return nullptr; }
const u32 *gs_shown_buffer(const GSGLOBAL *) { return nullptr; }
const u16 *gs_depth_buffer(const GSGLOBAL *) { return nullptr; }
// Frees nothing, since the context is a static and must not be deleted.
void gs_shutdown(GSGLOBAL *) {}
}  // namespace con
