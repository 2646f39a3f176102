// Console threads as host threads that pass one baton, so exactly one runs at a time.
#include "console/kernel_context.h"

#include <pthread.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace con::detail {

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
        auto *c = new Context;
        c->go = true;
        return c;
    }

    Context *create(void (*entry)(void *), void *arg, size_t stack_bytes) override
    {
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

    void release(Context *ctx) override { delete ctx; }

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
    static ThreadBackend &instance()
    {
        // Never destroyed: threads of an earlier power-on may still be parked on it when the
        // process ends.
        static ThreadBackend *backend = new ThreadBackend;
        return *backend;
    }

private:
    std::mutex mutex_;
};

}  // namespace

ContextBackend &thread_backend() { return ThreadBackend::instance(); }

}  // namespace con::detail
