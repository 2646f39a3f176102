// SPDX-License-Identifier: MIT
// The C library's own aligned allocation under the name the heap counter calls, which the page's C library lacks.
#include <stddef.h>

void *emscripten_builtin_memalign(size_t align, size_t size);

void *__libc_memalign(size_t align, size_t size) { return emscripten_builtin_memalign(align, size); }
