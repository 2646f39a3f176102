// SPDX-License-Identifier: MIT
// The console's picture converted for the frontend, built at -O3 so the loop runs on vectors.
#include "host/libretro/retro_picture.h"

namespace host::retro {

void to_xrgb8888(const uint32_t *in, uint32_t *out, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const uint32_t p = in[i];
        out[i] = (p & 0xFFu) << 16 | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
    }
}

}  // namespace host::retro
