// SPDX-License-Identifier: MIT
// Telling an OpenGL drawn by the processor from one drawn by a graphics chip.
#include <cstring>
#include <initializer_list>

#include "host/sdl/window/renderer.h"

namespace host::sdl {

bool drawn_by_processor(SDL_Renderer *renderer)
{
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0)
        return false;
    // The renderer's context is the current one; glGetString(GL_RENDERER) names what draws.
    using GetString = const unsigned char *(*)(unsigned);
    auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (!get)
        return false;
    constexpr unsigned GL_RENDERER_NAME = 0x1F01;
    const char *name = reinterpret_cast<const char *>(get(GL_RENDERER_NAME));
    if (!name)
        return false;
    for (const char *soft : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
        if (std::strstr(name, soft))
            return true;
    return false;
}

}  // namespace host::sdl
