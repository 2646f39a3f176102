// SPDX-License-Identifier: MIT
// The machine's region, its statics put back at each power-on, and whole-machine snapshots.
#include "console/control/memory.h"

#include <sys/mman.h>
#include <sys/random.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "console/kernel/context.h"
#include "console/memory/heap.h"

// The program's statics of the console, the game and the libraries linked into the machine lie
// between these two marks where the program was linked with host/libretro/machine.ld; without
// it both are null.
extern "C" {
extern char __voltwing_machine_start[] __attribute__((weak));
extern char __voltwing_machine_end[] __attribute__((weak));
}


namespace con::memory {

namespace {

using heap::PAGE;

// The heap's whole room. A power-on of the game holds about 15 MB (the pictures, the music
// module, video memory, the audio buffers, the threads' stacks as far as they are used); the
// rest is what a snapshot may grow into. Untouched pages cost nothing.
constexpr size_t ROOM = size_t(24) << 20;
constexpr uint64_t SNAPSHOT_MAGIC = 0x31504e53484d5756ull;   // "VWMHSNP1"

struct SnapshotHead {
    uint64_t magic;
    uint64_t mark;        // process_mark() of the process that made it
    uint64_t statics;     // bytes of statics that follow
    uint64_t top;         // the heap's top: pages [0, top / PAGE) are described
    uint64_t pages;       // pages whose bytes follow the page map
};

// All of this is the host side's: none of it is in the machine's statics.
struct Region {
    uint8_t *base = nullptr;
    bool on = false;
    bool active = false;
    uint8_t *pristine = nullptr;   // the statics as they were when the first power-on began
    uint64_t mark = 0;
    unsigned char *residency = nullptr;   // mincore's answer, one byte a page of the room
};
Region r;

size_t statics_size()
{
    if (!__voltwing_machine_start || !__voltwing_machine_end)
        return 0;
    return size_t(__voltwing_machine_end - __voltwing_machine_start);
}

#ifdef VOLTWING_HOST_THREADS
// The statics hold the sanitizers' guard zones between variables: a copy that the address
// sanitizer would check byte by byte must not look like an access of the program's.
__attribute__((no_sanitize("address", "thread", "undefined"))) void copy_raw(volatile uint8_t *to,
                                                                            const volatile uint8_t *from,
                                                                            size_t n)
{
    for (size_t i = 0; i < n; ++i)
        to[i] = from[i];
}
#endif

void copy_statics_out(uint8_t *to)
{
#ifdef VOLTWING_HOST_THREADS
    copy_raw(to, reinterpret_cast<uint8_t *>(__voltwing_machine_start), statics_size());
#else
    memcpy(to, __voltwing_machine_start, statics_size());
#endif
}

void copy_statics_in(const uint8_t *from)
{
#ifdef VOLTWING_HOST_THREADS
    copy_raw(reinterpret_cast<uint8_t *>(__voltwing_machine_start), from, statics_size());
#else
    memcpy(__voltwing_machine_start, from, statics_size());
#endif
}

size_t pages_of(size_t bytes) { return (bytes + PAGE - 1) / PAGE; }

size_t bitmap_bytes(size_t pages) { return (pages + 7) / 8; }

// Which of the heap's pages [0, pages) have ever been written since the last power-on: the
// others read as zero and need no copy.
bool resident(size_t pages)
{
#ifdef __EMSCRIPTEN__
    (void)pages;
    return false;
#else
    return mincore(r.base, pages * PAGE, r.residency) == 0;
#endif
}

}  // namespace

bool enable()
{
#ifdef __EMSCRIPTEN__
    // The page makes a fresh instance of the program at every power-on instead.
    return false;
#endif
    if (r.on)
        return true;
    void *m = mmap(nullptr, ROOM, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (m == MAP_FAILED) {
        fprintf(stderr, "console: cannot map the machine's memory (%zu MiB)\n", ROOM >> 20);
        return false;
    }
    r.residency = static_cast<unsigned char *>(calloc(pages_of(ROOM), 1));
    if (!r.residency) {
        munmap(m, ROOM);
        return false;
    }
    r.base = static_cast<uint8_t *>(m);
    heap::reset(r.base, ROOM);
    uint64_t random = 0;
    if (getrandom(&random, sizeof random, 0) != ssize_t(sizeof random))
        random = uint64_t(time(nullptr)) * 0x9e3779b97f4a7c15ull;
    r.mark = random ^ (uint64_t(getpid()) << 32) ^ uint64_t(uintptr_t(r.base));
    r.on = true;
    return true;
}

bool enabled() { return r.on; }

bool statics_gathered() { return statics_size() > 0; }

void power_on()
{
    if (!r.on)
        return;
    const size_t n = statics_size();
    if (n && !r.pristine) {
        r.pristine = static_cast<uint8_t *>(malloc(n));
        if (r.pristine)
            copy_statics_out(r.pristine);
        else
            fprintf(stderr, "console: no memory to keep the machine's statics\n");
    } else if (n) {
        copy_statics_in(r.pristine);
    }
    // The pages the last power-on wrote go back to the system: a fresh heap reads as zero.
    const size_t used = heap::top(r.base);
    if (used > PAGE)
        madvise(r.base + PAGE, used - PAGE, MADV_DONTNEED);
    heap::reset(r.base, ROOM);
}

bool active() { return r.active; }

void set_active(bool on) { r.active = on && r.on; }

void *alloc(size_t bytes, size_t align)
{
    if (!r.on)
        return nullptr;
    void *p = heap::alloc(r.base, bytes, align);
    if (!p)
        fprintf(stderr, "console: the machine's memory is full (%zu bytes asked for)\n", bytes);
    return p;
}

void release(void *p)
{
    if (owns(p))
        heap::release(r.base, p);
}

bool owns(const void *p)
{
    const auto *b = static_cast<const uint8_t *>(p);
    return r.on && b >= r.base + PAGE && b < r.base + ROOM;
}

size_t usable_size(const void *p) { return owns(p) ? heap::usable_size(p) : 0; }

void *map(size_t bytes)
{
    if (active())
        return alloc(bytes, PAGE);
    void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

void unmap(void *p, size_t bytes)
{
    if (!p)
        return;
    if (owns(p))
        release(p);
    else
        munmap(p, bytes);
}

bool can_snapshot()
{
#ifdef VOLTWING_HOST_THREADS
    return false;
#else
    return r.on && statics_gathered();
#endif
}

size_t snapshot_bytes()
{
    if (!can_snapshot())
        return 0;
    return sizeof(SnapshotHead) + statics_size() + bitmap_bytes(pages_of(ROOM)) + ROOM;
}

bool save(uint8_t *out, size_t size)
{
    if (!can_snapshot() || size < snapshot_bytes())
        return false;
    const size_t top = heap::top(r.base);
    const size_t pages = pages_of(top);
    if (!resident(pages))
        return false;
    SnapshotHead head{SNAPSHOT_MAGIC, r.mark, statics_size(), top, 0};
    uint8_t *at = out + sizeof head;
    copy_statics_out(at);
    at += head.statics;
    uint8_t *bitmap = at;
    memset(bitmap, 0, bitmap_bytes(pages));
    at += bitmap_bytes(pages);
    for (size_t i = 0; i < pages; ++i)
        if (r.residency[i] & 1) {
            bitmap[i / 8] |= uint8_t(1u << (i % 8));
            memcpy(at, r.base + i * PAGE, PAGE);
            at += PAGE;
            ++head.pages;
        }
    memcpy(out, &head, sizeof head);
    return true;
}

bool restore(const uint8_t *in, size_t size)
{
    if (!can_snapshot() || !in || size < sizeof(SnapshotHead))
        return false;
    SnapshotHead head;
    memcpy(&head, in, sizeof head);
    if (head.magic != SNAPSHOT_MAGIC || head.mark != r.mark || head.statics != statics_size() ||
        head.top < PAGE || head.top > ROOM)
        return false;
    const size_t pages = pages_of(head.top);
    const uint8_t *bitmap = in + sizeof head + head.statics;
    size_t counted = 0;
    for (size_t i = 0; i < pages; ++i)
        counted += (bitmap[i / 8] >> (i % 8)) & 1;
    const size_t need = sizeof head + head.statics + bitmap_bytes(pages) + counted * PAGE;
    if (counted != head.pages || need > size || !(bitmap[0] & 1))
        return false;
    // The heap's bookkeeping page must be one this allocator wrote, with the same top.
    const uint8_t *book = bitmap + bitmap_bytes(pages);
    if (!heap::sound(book, ROOM) || heap::top(book) != head.top)
        return false;
    // What was written since the snapshot and is not in it reads as zero again.
    const size_t now = pages_of(heap::top(r.base));
    const size_t span = now > pages ? now : pages;
    if (!resident(span))
        return false;
    copy_statics_in(in + sizeof head);
    const uint8_t *page = book;
    for (size_t i = 0; i < pages; ++i) {
        if ((bitmap[i / 8] >> (i % 8)) & 1) {
            memcpy(r.base + i * PAGE, page, PAGE);
            page += PAGE;
        } else if (r.residency[i] & 1) {
            memset(r.base + i * PAGE, 0, PAGE);
        }
    }
    if (now > pages)
        madvise(r.base + pages * PAGE, (now - pages) * PAGE, MADV_DONTNEED);
    return true;
}

}  // namespace con::memory
