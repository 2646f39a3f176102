// SPDX-License-Identifier: MIT
// Telling an OpenGL drawn by the processor from one drawn by a graphics chip.
#pragma once

#include <SDL.h>

namespace host::sdl {

// Whether the renderer's OpenGL is drawn by the processor (Mesa's llvmpipe, softpipe or
// swrast) rather than by a graphics chip.
bool drawn_by_processor(SDL_Renderer *renderer);

}  // namespace host::sdl
