// SPDX-License-Identifier: MIT
// Routes every heap call of a program through one hook, for the checks that the frame loop allocates nothing.
//
// Include this in exactly one source file of a program and define there, outside any
// namespace, `void heap_hook_note()`: it is called on every allocating call (malloc, calloc,
// realloc, the aligned forms, operator new) before the C library's own entry point serves it.
// A sanitizer brings its own allocator, which must not be replaced: in those builds
// HEAP_HOOK_ENABLED is 0, nothing is wrapped and the hook is never called.
#pragma once

#include <cerrno>
#include <cstddef>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define HEAP_HOOK_ENABLED 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define HEAP_HOOK_ENABLED 0
#endif
#endif
#ifndef HEAP_HOOK_ENABLED
#define HEAP_HOOK_ENABLED 1
#endif

void heap_hook_note();

#if HEAP_HOOK_ENABLED
extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void *__libc_memalign(size_t, size_t);
void __libc_free(void *);

void *malloc(size_t size)
{
    heap_hook_note();
    return __libc_malloc(size);
}

void *calloc(size_t n, size_t size)
{
    heap_hook_note();
    return __libc_calloc(n, size);
}

void *realloc(void *p, size_t size)
{
    heap_hook_note();
    return __libc_realloc(p, size);
}

void *memalign(size_t align, size_t size)
{
    heap_hook_note();
    return __libc_memalign(align, size);
}

void *aligned_alloc(size_t align, size_t size)
{
    heap_hook_note();
    return __libc_memalign(align, size);
}

int posix_memalign(void **out, size_t align, size_t size)
{
    heap_hook_note();
    void *p = __libc_memalign(align, size);
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}

void free(void *p) { __libc_free(p); }
}  // extern "C"

// operator new goes through malloc above, but is wrapped itself so that a library's own
// allocator under new is counted as well.
void *operator new(size_t size)
{
    heap_hook_note();
    void *p = __libc_malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    return p;
}
void *operator new[](size_t size) { return operator new(size); }
void *operator new(size_t size, const std::nothrow_t &) noexcept
{
    heap_hook_note();
    return __libc_malloc(size ? size : 1);
}
void *operator new[](size_t size, const std::nothrow_t &) noexcept
{
    return operator new(size, std::nothrow);
}
void operator delete(void *p) noexcept { __libc_free(p); }
void operator delete[](void *p) noexcept { __libc_free(p); }
void operator delete(void *p, size_t) noexcept { __libc_free(p); }
void operator delete[](void *p, size_t) noexcept { __libc_free(p); }
#endif
