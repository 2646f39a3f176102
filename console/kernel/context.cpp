// SPDX-License-Identifier: MIT
// Console threads passing one baton: fibers on the host's thread, or host threads under sanitizers.
#include "console/kernel/context.h"

#include "console/control/memory.h"

#include <pthread.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>

// Only one console thread ever runs at a time, so handing the baton over needs no lock and no
// host scheduler: a fiber switch is a register swap, where waking a parked host thread costs
// a futex round trip (about 15 us, several times a frame). The address and thread sanitizers
// do not follow stack switches they are not told of, so those builds keep one host thread per
// console thread; the kernel above cannot tell the two apart.

#if !defined(VOLTWING_HOST_THREADS) && defined(__x86_64__) && !defined(__CET__)
// On x86-64 a hand-over saves and loads only what a call must keep (the callee-saved
// registers and the floating-point control words), as swapcontext does, but without its
// system call for the signal mask, which no console thread changes: a frame makes several.
// A build with control-flow protection (__CET__: shadow stacks) keeps swapcontext, which
// knows how to switch those.
#define VOLTWING_FIBER_SWITCH 1
extern "C" {
// Saves the caller's registers on its stack and its stack pointer in *save, then runs on
// `load`, a stack pointer saved the same way (or laid out by start_at).
void voltwing_fiber_switch(void **save, void *load);
// Where a new context's first hand-over returns to: calls r13(r12), which never returns.
void voltwing_fiber_start();
}
asm(R"(
    .text
    .p2align 4
    .globl voltwing_fiber_switch
    .hidden voltwing_fiber_switch
    .type voltwing_fiber_switch, @function
voltwing_fiber_switch:
    pushq %rbp
    pushq %rbx
    pushq %r12
    pushq %r13
    pushq %r14
    pushq %r15
    subq $8, %rsp
    stmxcsr (%rsp)
    fnstcw 4(%rsp)
    movq %rsp, (%rdi)
    movq %rsi, %rsp
    ldmxcsr (%rsp)
    fldcw 4(%rsp)
    addq $8, %rsp
    popq %r15
    popq %r14
    popq %r13
    popq %r12
    popq %rbx
    popq %rbp
    ret
    .size voltwing_fiber_switch, .-voltwing_fiber_switch

    .p2align 4
    .globl voltwing_fiber_start
    .hidden voltwing_fiber_start
    .type voltwing_fiber_start, @function
voltwing_fiber_start:
    .cfi_startproc
    .cfi_undefined rip   # the bottom of the context's stack: unwinding stops here
    movq %r12, %rdi
    callq *%r13
    ud2
    .cfi_endproc
    .size voltwing_fiber_start, .-voltwing_fiber_start
)");
#endif

namespace con::detail {

#ifndef VOLTWING_HOST_THREADS

struct Context {
#ifdef VOLTWING_FIBER_SWITCH
    void *sp = nullptr;        // where its registers were saved (null: adopted, not yet left)
#else
    ucontext_t uc{};
#endif
    void (*entry)(void *) = nullptr;
    void *arg = nullptr;
    void *map = nullptr;       // the stack mapping, guard page included (null: adopted)
    size_t map_bytes = 0;      // in the machine's memory: the stack alone, no guard page
};

namespace {

void free_context(Context *c)
{
    if (!c)
        return;
    if (c->map)
        con::memory::unmap(c->map, c->map_bytes);
    delete c;
}

class FiberBackend final : public ContextBackend {
public:
    Context *adopt_current() override
    {
        auto *c = new (std::nothrow) Context;
        if (!c) {
            fprintf(stderr, "console: no memory for the scheduler's context\n");
            abort();
        }
        return c;   // its registers are saved by the first switch away from it
    }

    Context *create(void (*entry)(void *), void *arg, size_t stack_bytes) override
    {
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        const size_t usable = (stack_bytes + page - 1) / page * page;
        auto *c = new (std::nothrow) Context;
        if (!c)
            return nullptr;
        c->entry = entry;
        c->arg = arg;
        // In the machine's memory a stack is part of what a snapshot copies, so it has no
        // guard page there; elsewhere the lowest page stays unmapped for access, so a stack
        // overflow faults at once instead of writing over whatever lies below.
        const bool machine = con::memory::active();
        const size_t guard = machine ? 0 : page;
        c->map_bytes = usable + guard;
        void *m = con::memory::map(c->map_bytes);
        if (!m) {
            fprintf(stderr, "console: no memory for a thread's stack\n");
            delete c;
            return nullptr;
        }
        c->map = m;
        if (guard)
            mprotect(m, guard, PROT_NONE);
        if (!start_at(c, static_cast<char *>(m) + guard, usable)) {
            fprintf(stderr, "console: cannot make a thread context\n");
            free_context(c);
            return nullptr;
        }
        return c;
    }

    void switch_to(Context *from, Context *to) override
    {
#ifdef VOLTWING_FIBER_SWITCH
        voltwing_fiber_switch(&from->sp, to->sp);
#else
        swapcontext(&from->uc, &to->uc);
#endif
        reap();
    }

    void exit_to(Context *from, Context *to) override
    {
        // A fiber cannot unmap the stack it runs on: whoever runs next does it.
        finished_ = from;
#ifdef VOLTWING_FIBER_SWITCH
        void *gone = nullptr;   // never loaded again
        voltwing_fiber_switch(&gone, to->sp);
#else
        setcontext(&to->uc);
#endif
        fprintf(stderr, "console: cannot hand over from a finished thread\n");
        abort();
    }

    void release(Context *ctx) override
    {
        reap();
        free_context(ctx);
    }

    // A parked fiber never runs again: its registers and stack are only memory.
    void discard(Context *ctx) override { free_context(ctx); }

    static FiberBackend &instance();

private:
    // The context's first hand-over starts the trampoline on `stack`.
    static bool start_at(Context *c, char *stack, size_t bytes)
    {
#ifdef VOLTWING_FIBER_SWITCH
        // As voltwing_fiber_switch leaves a stack: the control words, r15 to r12, rbx, rbp and
        // the return address, below a 16-byte aligned top, so that the call the start makes
        // finds the stack aligned as the ABI has it.
        auto top = reinterpret_cast<uintptr_t>(stack + bytes) & ~uintptr_t(15);
        auto *sp = reinterpret_cast<uint64_t *>(top - 16);
        *--sp = reinterpret_cast<uint64_t>(&voltwing_fiber_start);
        *--sp = 0;                                              // rbp
        *--sp = 0;                                              // rbx
        *--sp = reinterpret_cast<uint64_t>(c);                  // r12: the start's argument
        *--sp = reinterpret_cast<uint64_t>(&FiberBackend::run); // r13: what it calls
        *--sp = 0;                                              // r14
        *--sp = 0;                                              // r15
        uint32_t mxcsr = 0;
        uint16_t fpucw = 0;
        asm volatile("stmxcsr %0" : "=m"(mxcsr));
        asm volatile("fnstcw %0" : "=m"(fpucw));
        *--sp = uint64_t(mxcsr) | uint64_t(fpucw) << 32;       // the caller's, as getcontext
        c->sp = sp;
        return true;
#else
        if (getcontext(&c->uc) != 0)
            return false;
        c->uc.uc_stack.ss_sp = stack;
        c->uc.uc_stack.ss_size = bytes;
        c->uc.uc_link = nullptr;   // an entry never returns: it ends with exit_to()
        // makecontext passes int arguments only; the pointer goes over in two halves.
        const auto bits = reinterpret_cast<uintptr_t>(c);
        makecontext(&c->uc, reinterpret_cast<void (*)()>(&FiberBackend::trampoline), 2,
                    unsigned(bits & 0xffffffffu), unsigned(uint64_t(bits) >> 32));
        return true;
#endif
    }

#ifndef VOLTWING_FIBER_SWITCH
    static void trampoline(unsigned lo, unsigned hi)
    {
        run(reinterpret_cast<Context *>(uintptr_t(lo) | (uintptr_t(uint64_t(hi) << 32))));
    }
#endif

    static void run(Context *c)
    {
        instance().reap();
        c->entry(c->arg);   // ends with exit_to(), which never returns
        abort();
    }

    void reap()
    {
        Context *done = finished_;
        finished_ = nullptr;
        free_context(done);
    }

    Context *finished_ = nullptr;
};

// In the program's statics, part of the machine's (what a finished fiber left to reap).
FiberBackend &FiberBackend::instance()
{
    static FiberBackend fibers;
    return fibers;
}

}  // namespace

ContextBackend &context_backend() { return FiberBackend::instance(); }

#else  // VOLTWING_HOST_THREADS

struct Context {
    std::condition_variable cv;
    bool go = false;                 // this context holds the baton
    void (*entry)(void *) = nullptr;
    void *arg = nullptr;
};

namespace {

class ThreadBackend final : public ContextBackend {
public:
    Context *adopt_current() override
    {
        con::memory::HostScope host;
        auto *c = new Context;
        c->go = true;
        return c;
    }

    Context *create(void (*entry)(void *), void *arg, size_t stack_bytes) override
    {
        // A host thread's context is waited on for good once its power-on is over, so it
        // never lives in the machine's memory, which the next power-on empties.
        con::memory::HostScope host;
        auto *c = new Context;
        c->entry = entry;
        c->arg = arg;
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, stack_bytes);
        pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
        pthread_t tid;
        int rc = pthread_create(&tid, &attr, &ThreadBackend::trampoline, c);
        pthread_attr_destroy(&attr);
        if (rc != 0) {
            fprintf(stderr, "console: cannot start a host thread (error %d)\n", rc);
            delete c;
            return nullptr;
        }
        return c;
    }

    void switch_to(Context *from, Context *to) override
    {
        std::unique_lock<std::mutex> lock(mutex_);
        from->go = false;
        to->go = true;
        to->cv.notify_one();
        from->cv.wait(lock, [from] { return from->go; });
    }

    void exit_to(Context *from, Context *to) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            from->go = false;
            to->go = true;
            to->cv.notify_one();
        }
        // Nobody waits on a finished context and the kernel has dropped it.
        delete from;
    }

    void release(Context *ctx) override
    {
        con::memory::HostScope host;
        delete ctx;
    }

private:
    static void *trampoline(void *p)
    {
        auto *c = static_cast<Context *>(p);
        {
            std::unique_lock<std::mutex> lock(instance().mutex_);
            c->cv.wait(lock, [c] { return c->go; });
        }
        c->entry(c->arg);   // ends with exit_to(); c is gone afterwards
        return nullptr;
    }

public:
    static ThreadBackend &instance();

private:
    std::mutex mutex_;
};

// Threads of an earlier power-on stay parked on its lock for good, so it is the host side's:
// neither a power-on nor a snapshot puts it back.
ThreadBackend host_threads CON_HOST_STATIC;
ThreadBackend &ThreadBackend::instance() { return host_threads; }

}  // namespace

ContextBackend &context_backend() { return ThreadBackend::instance(); }

#endif  // VOLTWING_HOST_THREADS

}  // namespace con::detail
