// SPDX-License-Identifier: MIT
// The core's malloc, free, calloc and realloc (the linker's --wrap), operator new and delete,
// and libxmp's context maker: what the console allocates goes to the machine's memory.
//
// While the console runs on its contexts (con::memory::active), every block the game, the
// console and the libraries linked into the core ask for comes from the machine's region, so
// that a power-on starts from an empty heap and a snapshot holds every block. What the host
// side asks for comes from the C library's heap, and each block goes back to the heap it came
// from. Only one console thread or the frontend's thread runs at a time, so nothing here locks.
//
// Where libxmp is the system's shared library (no VOLTWING_XMP_SOURCE), its blocks come from the
// C library's heap whoever asks: its players of a power-on are remembered and freed when the
// next power-on begins, as the game never frees them (on the console the memory goes with the
// power).
#include "host/libretro/retro_heap.h"

#include <xmp.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "console/control/memory.h"
#include "console/kernel/context.h"

extern "C" {
void *__real_malloc(size_t size);
void __real_free(void *p);
void *__real_calloc(size_t n, size_t size);
void *__real_realloc(void *p, size_t size);
xmp_context __real_xmp_create_context(void);
void __real_xmp_free_context(xmp_context c);
}

namespace mem = con::memory;

namespace {

void *machine_realloc(void *p, size_t size)
{
    const size_t had = mem::usable_size(p);
    if (p && size <= had)
        return p;
    void *q = mem::alloc(size);
    if (q && p)
        memcpy(q, p, had);
    if (q)
        mem::release(p);
    return q;
}

std::vector<xmp_context> &players()
{
    static auto *list = new std::vector<xmp_context>;   // the host's, never destroyed
    return *list;
}

void *take(size_t size)
{
    return mem::active() ? mem::alloc(size) : __real_malloc(size);
}

void give_back(void *p)
{
    if (mem::owns(p))
        mem::release(p);
    else
        __real_free(p);
}

}  // namespace

namespace host::retro {

void heap_power_on()
{
#ifndef VOLTWING_XMP_MACHINE
    // The music thread waits on a semaphore between two of libxmp's calls, never inside one.
    for (xmp_context c : players()) {
        xmp_end_player(c);
        xmp_release_module(c);
        __real_xmp_free_context(c);
    }
    players().clear();
#endif
}

bool libraries_in_machine()
{
#ifdef VOLTWING_XMP_MACHINE
    return true;
#else
    return false;
#endif
}

}  // namespace host::retro

extern "C" {

void *__wrap_malloc(size_t size) { return take(size); }

void *__wrap_calloc(size_t n, size_t size)
{
    if (!mem::active())
        return __real_calloc(n, size);
    if (size && n > size_t(-1) / size)
        return nullptr;
    void *p = mem::alloc(n * size);
    if (p)
        memset(p, 0, n * size);
    return p;
}

void __wrap_free(void *p) { give_back(p); }

void *__wrap_realloc(void *p, size_t size)
{
    if (mem::owns(p) || (!p && mem::active()))
        return machine_realloc(p, size);
    return __real_realloc(p, size);
}

xmp_context __wrap_xmp_create_context(void)
{
    xmp_context c = __real_xmp_create_context();
#ifndef VOLTWING_XMP_MACHINE
    if (c && mem::active()) {
        mem::HostScope host;
        players().push_back(c);
    }
#endif
    return c;
}

void __wrap_xmp_free_context(xmp_context c)
{
    for (auto it = players().begin(); it != players().end(); ++it)
        if (*it == c) {
            players().erase(it);
            break;
        }
    __real_xmp_free_context(c);
}

}  // extern "C"

// The core's own new and delete (kept inside it by its version script), on the same rule.
// Under the sanitizers, whose runtime owns new and delete for the whole process (and pairs
// them with what frees them), the core keeps theirs: there the machine cannot be copied, and
// a power-on's objects made with new are only left behind.
#ifndef VOLTWING_HOST_THREADS
namespace {

void *take_aligned(size_t size, size_t align)
{
    if (mem::active())
        return mem::alloc(size, align);
    void *p = nullptr;
    return posix_memalign(&p, align < sizeof(void *) ? sizeof(void *) : align, size) == 0 ? p
                                                                                        : nullptr;
}

}  // namespace

void *operator new(size_t size)
{
    if (void *p = take(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void *operator new[](size_t size) { return operator new(size); }
void *operator new(size_t size, const std::nothrow_t &) noexcept { return take(size ? size : 1); }
void *operator new[](size_t size, const std::nothrow_t &) noexcept { return take(size ? size : 1); }
void *operator new(size_t size, std::align_val_t align)
{
    if (void *p = take_aligned(size ? size : 1, size_t(align)))
        return p;
    throw std::bad_alloc();
}
void *operator new[](size_t size, std::align_val_t align) { return operator new(size, align); }
void operator delete(void *p) noexcept { give_back(p); }
void operator delete[](void *p) noexcept { give_back(p); }
void operator delete(void *p, size_t) noexcept { give_back(p); }
void operator delete[](void *p, size_t) noexcept { give_back(p); }
void operator delete(void *p, std::align_val_t) noexcept { give_back(p); }
void operator delete[](void *p, std::align_val_t) noexcept { give_back(p); }
void operator delete(void *p, size_t, std::align_val_t) noexcept { give_back(p); }
void operator delete[](void *p, size_t, std::align_val_t) noexcept { give_back(p); }
#endif  // VOLTWING_HOST_THREADS
