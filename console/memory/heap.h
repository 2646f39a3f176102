// SPDX-License-Identifier: MIT
// The machine's heap: a deterministic allocator whose bookkeeping lives in the region it serves.
#pragma once

#include <cstddef>
#include <cstdint>

namespace con::memory::heap {

// The region starts with the allocator's bookkeeping (one page); blocks follow it. The same
// requests after a reset give the same addresses: free blocks are kept in lists by size, last
// freed first, and the rest of the room is handed out in order.
constexpr size_t PAGE = 4096;

void reset(uint8_t *base, size_t room);
void *alloc(uint8_t *base, size_t bytes, size_t align);
void release(uint8_t *base, void *p);
size_t usable_size(const void *p);
// The end of what has ever been handed out since the reset, from the region's start.
size_t top(const uint8_t *base);
// Whether the bookkeeping at `base` is one this allocator wrote for a region of `room` bytes.
bool sound(const uint8_t *base, size_t room);

}  // namespace con::memory::heap
