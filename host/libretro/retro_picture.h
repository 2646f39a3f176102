// SPDX-License-Identifier: MIT
// The console's picture words as the frontend's XRGB8888 pixels.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host::retro {

// The console's 0xAABBGGRR words (R, G, B, A in memory) as 0x00RRGGBB; `in` and `out` may be
// the same buffer.
void to_xrgb8888(const uint32_t *in, uint32_t *out, size_t count);

}  // namespace host::retro
