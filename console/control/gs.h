// SPDX-License-Identifier: MIT
// What tests, benchmarks and the hosts use of the graphics kit: its buffers, PNG textures
// from memory, and shutting the display down.
#pragma once

#include <cstddef>

#include "console/gs.h"

// The same as gsKit_texture_png from a PNG image in memory (what that loader reads).
int gsKit_texture_png_mem(GSGLOBAL *gsGlobal, GSTEXTURE *texture, const void *data, size_t size);

namespace con {

constexpr u32 VRAM_SIZE = 4u << 20;
// The buffer drawing goes to now and the one shown, as 0xAABBGGRR words, width x height.
const u32 *gs_draw_buffer(const GSGLOBAL *gsGlobal);
const u32 *gs_shown_buffer(const GSGLOBAL *gsGlobal);
const u16 *gs_depth_buffer(const GSGLOBAL *gsGlobal);
// Drops the kit's state so a test can bring the display up again.
void gs_shutdown(GSGLOBAL *gsGlobal);
// Off, running a queue draws nothing: the kit keeps its queues, textures and state, and the
// game runs as before. A host replaying to a point whose pictures nobody sees turns it off
// until a few frames before that point (every scene clears the whole screen). On by default.
void gs_set_drawing(bool on);

}  // namespace con
