// SPDX-License-Identifier: MIT
// The one seam through which the kernel runs its threads: create, switch to, park.
#pragma once

#include <cstddef>
#include <cstdint>

// The address and thread sanitizers do not follow stack switches they are not told of, so
// their builds run each console thread as a host thread (whose stack the machine's memory
// cannot hold either).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VOLTWING_HOST_THREADS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VOLTWING_HOST_THREADS 1
#endif
#endif

namespace con::detail {

// An execution context that can hold the console's single baton. Only the holder runs;
// every other context is parked inside switch_to() (or has not started yet).
struct Context;

struct ContextBackend {
    virtual ~ContextBackend() = default;
    // The calling host thread itself (the scheduler), holding the baton.
    virtual Context *adopt_current() = 0;
    // A new context that runs entry(arg) the first time it is given the baton.
    // Null when the host cannot make one.
    virtual Context *create(void (*entry)(void *), void *arg, size_t stack_bytes) = 0;
    // Hands the baton from `from` (the caller) to `to`; returns when `from` gets it back.
    virtual void switch_to(Context *from, Context *to) = 0;
    // The caller's entry has finished: hands the baton to `to` and lets `from` end.
    // Returns once the hand-over is done; the caller then returns from its entry.
    virtual void exit_to(Context *from, Context *to) = 0;
    // Frees a context that is not running and never will be (the adopted scheduler at the
    // end of a run).
    virtual void release(Context *ctx) = 0;
    // A context parked for good (a console thread still waiting when the console powered
    // off): frees it where the backend can do so safely. A fiber is only memory; a host
    // thread blocked on its baton cannot be taken back, so by default it stays parked.
    virtual void discard(Context *) {}
};

// The backend the kernel runs console threads on, chosen when the program is linked. The native
// build's (kernel/context.cpp) is fibers on the calling host thread, each with a stack of its
// own behind a guard page; under the address and thread sanitizers, which do not follow stack
// switches they are not told of, it is one host thread per console thread instead, passing the
// baton through one mutex and a condition variable per context. The page links
// host/web/kernel_fiber.cpp in place of kernel/context.cpp, whose backend is emscripten fibers.
ContextBackend &context_backend();

}  // namespace con::detail
