// SPDX-License-Identifier: MIT
// The machine's memory: one region per process that holds all a power-on owns, for snapshots.
#pragma once

#include <cstddef>
#include <cstdint>

// A static of the console's code that belongs to the host side (the context a host steps the
// console from): it stays out of the machine's statics, so power-ons and snapshots leave it.
#define CON_HOST_STATIC __attribute__((section(".voltwing_host")))

namespace con::memory {

// A host that powers the console on many times in one process, or copies it whole (the
// libretro core), turns the machine's memory on once, before its first power-on. From then on
// what the console and the game allocate on the console's contexts (the heap, the threads'
// stacks and contexts, video memory, the libraries' blocks) comes from one region mapped at a
// fixed address for the life of the process, through an allocator whose bookkeeping lives in
// the region and which gives the same addresses for the same requests. Where the program was
// linked with the machine's statics gathered (host/libretro/machine.ld), every power-on also
// puts those back as a fresh process has them. False, with a line on standard error, when the
// region cannot be mapped.
bool enable();
bool enabled();
// Whether the program's statics of the console and the game are gathered (the linker script):
// without them a power-on is fresh only as far as each service resets itself, and there are
// no snapshots.
bool statics_gathered();

// Called by the kernel at each power-on, before anything of the console runs: the machine's
// statics as they were when the first power-on began, and an empty heap.
void power_on();

// Allocation. `active()` is true while the console runs on its contexts (not in a call to the
// host): allocations then are the machine's. Outside the region the C library's heap serves.
bool active();
void set_active(bool on);
void *alloc(size_t bytes, size_t align = 16);   // null when the region is full
void release(void *p);
bool owns(const void *p);
size_t usable_size(const void *p);
// A page-aligned mapping for video memory or a thread's stack: the region's while active,
// else the system's (`map` null on failure).
void *map(size_t bytes);
void unmap(void *p, size_t bytes);

// A call out of the console into its host: what the host allocates there is its own.
class HostScope {
public:
    HostScope() : was_(active()) { set_active(false); }
    ~HostScope() { set_active(was_); }
    HostScope(const HostScope &) = delete;
    HostScope &operator=(const HostScope &) = delete;

private:
    bool was_;
};

// Snapshots of the whole machine, for this process only: the statics, the allocator's
// bookkeeping and the heap's used part. The size is the same for every snapshot of a process
// (the statics and the heap's whole room), so a frontend can keep buffers of one size.
bool can_snapshot();
size_t snapshot_bytes();
// Copies the machine into out[0..snapshot_bytes()); false when it does not fit or the machine
// cannot be copied here.
bool save(uint8_t *out, size_t size);
// Puts a snapshot of this process back; false (nothing changed) when it is not one: its
// process mark, size or bookkeeping do not match.
bool restore(const uint8_t *in, size_t size);

}  // namespace con::memory
