// SPDX-License-Identifier: MIT
// The core's malloc, free, calloc and realloc and libxmp's context maker (the linker's
// --wrap): blocks and music players of a power-on are remembered and freed when it ends.
//
// The game never frees its music module, its effects, its music thread's stack or libxmp's
// player: on the console the memory goes with the power. A frontend powers the console on at every reset and
// state load, so each would keep them. Only calls made from the core's own code come here;
// the C library's, libstdc++'s and the other libraries' allocations do not. Only one console
// thread or the frontend's thread runs at a time, so the set needs no lock.
#include "host/libretro/retro_heap.h"

#include <xmp.h>

#include <cstddef>
#include <unordered_set>
#include <vector>

extern "C" {
void *__real_malloc(size_t size);
void __real_free(void *p);
void *__real_calloc(size_t n, size_t size);
void *__real_realloc(void *p, size_t size);
xmp_context __real_xmp_create_context(void);
void __real_xmp_free_context(xmp_context c);
}

namespace {

bool tracking = false;

std::unordered_set<void *> &blocks()
{
    static auto *set = new std::unordered_set<void *>;   // never destroyed, as the core's state
    return *set;
}

void *remember(void *p)
{
    if (p && tracking)
        blocks().insert(p);
    return p;
}

void forget(void *p)
{
    if (p)
        blocks().erase(p);
}

std::vector<xmp_context> &players()
{
    static auto *list = new std::vector<xmp_context>;
    return *list;
}

}  // namespace

namespace host::retro {

void heap_power_on() { tracking = true; }

void heap_power_off()
{
    tracking = false;
    // The music thread waits on a semaphore between two of libxmp's calls, never inside one.
    for (xmp_context c : players()) {
        xmp_end_player(c);
        xmp_release_module(c);
        __real_xmp_free_context(c);
    }
    players().clear();
    for (void *p : blocks())
        __real_free(p);
    blocks().clear();
}

}  // namespace host::retro

extern "C" {

void *__wrap_malloc(size_t size) { return remember(__real_malloc(size)); }

void *__wrap_calloc(size_t n, size_t size) { return remember(__real_calloc(n, size)); }

void __wrap_free(void *p)
{
    forget(p);
    __real_free(p);
}

void *__wrap_realloc(void *p, size_t size)
{
    void *q = __real_realloc(p, size);
    if (q || size == 0)
        forget(p);   // moved or freed; on a failure the old block stays as it was
    return remember(q);
}

xmp_context __wrap_xmp_create_context(void)
{
    xmp_context c = __real_xmp_create_context();
    if (c && tracking)
        players().push_back(c);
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
