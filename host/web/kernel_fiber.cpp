// SPDX-License-Identifier: MIT
// Console threads in the browser: emscripten fibers passing the one baton, on one host thread.
#include <emscripten/fiber.h>

#include <cstdio>
#include <cstdlib>
#include <new>

#include "console/kernel/context.h"

namespace con::detail {

// The page has no threads to block, so every console thread is a fiber with a C stack of its
// own and a buffer where Asyncify keeps its call stack while it is parked.
struct Context {
    emscripten_fiber_t fiber;
    void (*entry)(void *) = nullptr;
    void *arg = nullptr;
    void *c_stack = nullptr;
    void *async_stack = nullptr;
};

namespace {

constexpr size_t ASYNC_STACK = 256u << 10;

void free_context(Context *c)
{
    if (!c)
        return;
    free(c->c_stack);
    free(c->async_stack);
    delete c;
}

class FiberBackend final : public ContextBackend {
public:
    Context *adopt_current() override
    {
        auto *c = new (std::nothrow) Context;
        void *async = c ? malloc(ASYNC_STACK) : nullptr;
        if (!async) {
            delete c;
            fprintf(stderr, "console: no memory for the scheduler's context\n");
            abort();
        }
        c->async_stack = async;
        emscripten_fiber_init_from_current_context(&c->fiber, async, ASYNC_STACK);
        return c;
    }

    Context *create(void (*entry)(void *), void *arg, size_t stack_bytes) override
    {
        auto *c = new (std::nothrow) Context;
        if (!c)
            return nullptr;
        c->entry = entry;
        c->arg = arg;
        c->c_stack = aligned_alloc(16, (stack_bytes + 15) & ~size_t(15));
        c->async_stack = malloc(ASYNC_STACK);
        if (!c->c_stack || !c->async_stack) {
            fprintf(stderr, "console: no memory for a thread's stacks\n");
            free_context(c);
            return nullptr;
        }
        emscripten_fiber_init(&c->fiber, &FiberBackend::trampoline, c, c->c_stack,
                              (stack_bytes + 15) & ~size_t(15), c->async_stack, ASYNC_STACK);
        return c;
    }

    void switch_to(Context *from, Context *to) override
    {
        emscripten_fiber_swap(&from->fiber, &to->fiber);
        reap();
    }

    void exit_to(Context *from, Context *to) override
    {
        // A fiber cannot free the stack it runs on: the next one to run does it.
        finished_ = from;
        emscripten_fiber_swap(&from->fiber, &to->fiber);
        // Never resumed: nothing swaps back into a finished fiber.
        fprintf(stderr, "console: a finished thread was resumed\n");
        abort();
    }

    void release(Context *ctx) override
    {
        reap();
        free_context(ctx);
    }

private:
    static void trampoline(void *p)
    {
        auto *c = static_cast<Context *>(p);
        instance().reap();
        c->entry(c->arg);   // ends with exit_to(), which never returns
    }

    void reap()
    {
        Context *done = finished_;
        finished_ = nullptr;
        free_context(done);
    }

    Context *finished_ = nullptr;

public:
    static FiberBackend &instance()
    {
        static FiberBackend *backend = new FiberBackend;
        return *backend;
    }
};

}  // namespace

// The kernel asks for its backend under this name; in the page it is the fibers.
ContextBackend &context_backend() { return FiberBackend::instance(); }

}  // namespace con::detail
