// SPDX-License-Identifier: MIT
// The start card the core shows before power-on, drawn into the frontend's copy of the picture.
#pragma once

#include <cstdint>

namespace host::retro {

// Draws the window's start card (host/core/start_card.h) with the console's ROM font over a
// dark picture of `width` x `height` XRGB8888 pixels, the RetroPad's buttons beside each line.
void draw_start_card(uint32_t *xrgb, int width, int height);

}  // namespace host::retro
