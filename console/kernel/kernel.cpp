// SPDX-License-Identifier: MIT
// The console kernel: one-at-a-time threads, wake-up counts, semaphores, alarms, console time,
// the power-on cycle.
#include "console/kernel.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "console/control/memory.h"
#include "console/kernel/context.h"
#include "console/kernel/start_mark.h"
#include "console/kernel/stepping.h"
#include "console/kernel/time.h"
#include "console/machine.h"

void *_gp = nullptr;

namespace con {
namespace {

constexpr int MAX_THREADS = 64;
constexpr int MAX_SEMAS = 128;
constexpr int MAX_EVENTS = 256;
constexpr int MAX_ALARMS = 64;
constexpr int MAX_HOOKS = 16;
constexpr int MAX_WITHOUT = 8;
constexpr int MIN_STACK = 0x800;
constexpr s32 LOWEST_PRIORITY = 127;

// Every console thread gets a host stack of its own. The block the game hands CreateThread
// (16 KiB for the music thread) is far too small for a PC C library and libxmp, so it is
// only checked, never run on.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr size_t HOST_STACK = 4u << 20;
#else
constexpr size_t HOST_STACK = 1u << 20;
#endif

enum class Wait { none, sleep, sema, vsync, delay };

struct Thread {
    bool used = false;
    s32 id = 0;
    ee_thread_t attr{};
    s32 priority = 0;
    s32 status = THS_DORMANT;
    Wait wait = Wait::none;
    s32 wait_sema = 0;
    s32 wakeups = 0;
    s64 ready_seq = 0;
    u64 wait_seq = 0;
    s32 wait_result = 0;
    u64 vsync_result = 0;
    void *arg = nullptr;
    int (*main_fn)() = nullptr;     // set for the console's main thread
    detail::Context *ctx = nullptr;
};

struct Sema {
    bool used = false;
    s32 count = 0, max = 0, init = 0;
    u32 attr = 0, option = 0;
};

struct Event {
    Time t = 0;
    u64 seq = 0;
    int id = 0;
    EventFn fn = nullptr;
    void *ctx = nullptr;
};

struct Alarm {
    bool used = false;
    s32 id = 0;
    int event_id = 0;
    u16 hsyncs = 0;
    alarm_handler_t handler = nullptr;
    void *common = nullptr;
};

template <class Fn>
struct Hook {
    Fn fn;
    void *ctx;
};

struct NullHost final : HostLink {
    bool wait_until(Time) override { return true; }
    bool vsync(uint64_t, const uint32_t *, int, int) override { return true; }
    bool wants_picture(uint64_t) override { return false; }
    Pad pad(uint64_t) override { return Pad{}; }
    void audio(const int16_t *, size_t) override {}
    int64_t clock() override { return 0; }
};

constexpr VideoMode NTSC_MODE{Region::ntsc, 640, 448, 63556};
constexpr VideoMode PAL_MODE{Region::pal, 640, 512, 64000};

// Every call into the host goes through here: while the host runs, what it allocates is its
// own, never the machine's (con::memory).
struct HostCalls final : HostLink {
    HostLink *to = nullptr;
    bool wait_until(Time t) override
    {
        memory::HostScope scope;
        return to->wait_until(t);
    }
    bool vsync(uint64_t frame, const uint32_t *rgba, int width, int height) override
    {
        memory::HostScope scope;
        return to->vsync(frame, rgba, width, height);
    }
    bool wants_picture(uint64_t frame) override
    {
        memory::HostScope scope;
        return to->wants_picture(frame);
    }
    Pad pad(uint64_t frame) override
    {
        memory::HostScope scope;
        return to->pad(frame);
    }
    void audio(const int16_t *stereo, size_t frames) override
    {
        memory::HostScope scope;
        to->audio(stereo, frames);
    }
    int64_t clock() override
    {
        memory::HostScope scope;
        return to->clock();
    }
};

struct Kernel {
    Thread threads[MAX_THREADS + 1];   // index = id; 0 unused
    Sema semas[MAX_SEMAS + 1];
    Event events[MAX_EVENTS];           // pending, sorted by (t, seq)
    int n_events = 0;
    Alarm alarms[MAX_ALARMS];
    Hook<VsyncFn> hooks[MAX_HOOKS];
    int n_hooks = 0;
    Hook<PowerOnFn> power_on_hooks[MAX_HOOKS];     // kept from one power-on to the next
    int n_power_on_hooks = 0;
    PictureFn picture = nullptr;
    void *picture_ctx = nullptr;

    Time now = 0;
    uint64_t frame = 0;
    u64 event_seq = 0;
    int next_event_id = 0;
    s32 next_alarm_id = 0;
    s64 ready_back = 0, ready_front = 0;
    u64 wait_counter = 0;

    Thread *current = nullptr;          // null: the scheduler holds the baton
    detail::Context *sched = nullptr;
    bool powered = false;
    bool in_irq = false;
    bool power_off = false;
    bool main_done = false;
    int main_result = 0;

    HostCalls host;                     // to the host of this power-on
    VideoMode mode = NTSC_MODE;
    char without[MAX_WITHOUT][64] = {};
};

// In the program's statics, so that it is part of the machine's (con::memory). Made at its
// first use, which may come from another service's static constructor (a power-on hook).
Kernel &K()
{
    static Kernel k;
    return k;
}

NullHost &null_host()
{
    static NullHost h;
    return h;
}

detail::ContextBackend &backend() { return detail::context_backend(); }

Thread *thread_by_id(s32 id)
{
    Kernel &k = K();
    if (id == 0 && k.current)
        return k.current;   // 0 names the caller, as on the console
    if (id < 1 || id > MAX_THREADS || !k.threads[id].used)
        return nullptr;
    return &k.threads[id];
}

Sema *sema_by_id(s32 id)
{
    Kernel &k = K();
    if (id < 1 || id > MAX_SEMAS || !k.semas[id].used)
        return nullptr;
    return &k.semas[id];
}

void make_ready(Thread *t, bool front = false)
{
    Kernel &k = K();
    t->status = THS_READY;
    t->wait = Wait::none;
    t->ready_seq = front ? --k.ready_front : ++k.ready_back;
}

// Highest priority (lowest number) first; equal priorities in the order they became ready.
Thread *pick_ready()
{
    Kernel &k = K();
    Thread *best = nullptr;
    for (int i = 1; i <= MAX_THREADS; ++i) {
        Thread &t = k.threads[i];
        if (!t.used || t.status != THS_READY)
            continue;
        if (!best || t.priority < best->priority ||
            (t.priority == best->priority && t.ready_seq < best->ready_seq))
            best = &t;
    }
    return best;
}

// The running thread gives up the baton (it has set its own state first): to the best
// ready thread, or to the scheduler when none is ready. Returns when it runs again.
void switch_away()
{
    Kernel &k = K();
    Thread *self = k.current;
    Thread *next = pick_ready();
    if (next == self)
        return;
    k.current = next;
    if (next)
        next->status = THS_RUN;
    backend().switch_to(self->ctx, next ? next->ctx : k.sched);
    // Whoever handed the baton back has made this thread current again.
}

void block_current(Wait why)
{
    Kernel &k = K();
    k.current->status = THS_WAIT;
    k.current->wait = why;
    k.current->wait_seq = ++k.wait_counter;
    switch_away();
    k.current->status = THS_RUN;
}

// At a kernel call of its own, a thread gives way to a higher-priority thread that has
// become ready; it keeps its place at the head of its priority.
void preempt_check()
{
    Kernel &k = K();
    if (!k.current || k.in_irq)
        return;
    Thread *best = pick_ready();
    if (best && best->priority < k.current->priority) {
        make_ready(k.current, true);
        switch_away();
        k.current->status = THS_RUN;
    }
}

// Calls that wait are only for console threads, never for interrupt handlers or the host.
bool may_block(const char *call)
{
    Kernel &k = K();
    if (k.in_irq) {
        fprintf(stderr, "console: %s refused in an interrupt handler\n", call);
        return false;
    }
    if (!k.current) {
        fprintf(stderr, "console: %s refused outside a console thread\n", call);
        return false;
    }
    return true;
}

void thread_finished(Thread *t)
{
    Kernel &k = K();
    t->status = THS_DORMANT;
    t->wait = Wait::none;
    detail::Context *mine = t->ctx;
    t->ctx = nullptr;
    Thread *next = nullptr;
    if (t->main_fn)
        k.main_done = true;   // the scheduler ends the run at once
    else
        next = pick_ready();
    k.current = next;
    if (next)
        next->status = THS_RUN;
    backend().exit_to(mine, next ? next->ctx : k.sched);
}

void thread_entry(void *p)
{
    Thread *t = static_cast<Thread *>(p);
    if (t->main_fn)
        K().main_result = t->main_fn();
    else
        t->attr.func(t->arg);
    thread_finished(t);
}

int add_event(Time t, EventFn fn, void *ctx)
{
    Kernel &k = K();
    if (k.n_events == MAX_EVENTS) {
        fprintf(stderr, "console: too many pending timed events (%d)\n", MAX_EVENTS);
        return -1;
    }
    if (t < k.now)
        t = k.now;
    Event e{t, ++k.event_seq, ++k.next_event_id, fn, ctx};
    int i = k.n_events;
    while (i > 0 && k.events[i - 1].t > t) {
        k.events[i] = k.events[i - 1];
        --i;
    }
    k.events[i] = e;
    ++k.n_events;
    return e.id;
}

void remove_event(int id)
{
    Kernel &k = K();
    for (int i = 0; i < k.n_events; ++i) {
        if (k.events[i].id == id) {
            for (int j = i + 1; j < k.n_events; ++j)
                k.events[j - 1] = k.events[j];
            --k.n_events;
            return;
        }
    }
}

void wake_vsync_waiters(uint64_t n)
{
    Kernel &k = K();
    for (;;) {
        Thread *first = nullptr;
        for (int i = 1; i <= MAX_THREADS; ++i) {
            Thread &t = k.threads[i];
            if (t.used && t.status == THS_WAIT && t.wait == Wait::vsync &&
                (!first || t.wait_seq < first->wait_seq))
                first = &t;
        }
        if (!first)
            return;
        first->vsync_result = n;
        make_ready(first);
    }
}

void vsync_event(void *)
{
    Kernel &k = K();
    uint64_t n = k.frame + 1;
    k.frame = n;
    for (int i = 0; i < k.n_hooks; ++i)
        k.hooks[i].fn(n, k.hooks[i].ctx);
    const uint32_t *picture = nullptr;
    if (k.picture && k.host.wants_picture(n))
        picture = k.picture(k.picture_ctx);
    if (!k.host.vsync(n, picture, k.mode.width, k.mode.height))
        k.power_off = true;
    // A host that steps the console gets the baton back here, until its next step.
    if (!detail::vsync_to_host())
        k.power_off = true;
    wake_vsync_waiters(n);
    add_event(vsync_time(n + 1), vsync_event, nullptr);
}

void delay_event(void *p)
{
    Thread *t = static_cast<Thread *>(p);
    if (t->status == THS_WAIT && t->wait == Wait::delay)
        make_ready(t);
}

void alarm_event(void *p)
{
    Alarm *a = static_cast<Alarm *>(p);
    Alarm copy = *a;
    a->used = false;
    copy.handler(copy.id, copy.hsyncs, copy.common);
}

template <class Fn>
void add_hook(Hook<Fn> (&hooks)[MAX_HOOKS], int &n, Fn fn, void *ctx, const char *what)
{
    if (!fn)
        return;
    if (n == MAX_HOOKS) {
        fprintf(stderr, "console: too many %s hooks (%d)\n", what, MAX_HOOKS);
        return;
    }
    hooks[n++] = Hook<Fn>{fn, ctx};
}

void reset(const PowerOn &settings)
{
    Kernel &k = K();
    // Threads still parked from an earlier power-on keep their host threads and contexts;
    // they never get the baton again.
    for (auto &t : k.threads)
        t = Thread{};
    for (auto &s : k.semas)
        s = Sema{};
    for (auto &a : k.alarms)
        a = Alarm{};
    k.n_events = 0;
    // Services register their vsync hooks and picture source while the game brings them up,
    // so a fresh machine starts with none.
    k.n_hooks = 0;
    k.picture = nullptr;
    k.picture_ctx = nullptr;
    k.now = 0;
    k.frame = 0;
    k.event_seq = 0;
    k.next_event_id = 0;
    k.next_alarm_id = 0;
    k.ready_back = k.ready_front = 0;
    k.wait_counter = 0;
    k.current = nullptr;
    k.in_irq = false;
    k.power_off = false;
    k.main_done = false;
    k.main_result = 0;
    detail::start_mark_power_on();
    k.host.to = settings.host ? settings.host : &null_host();
    k.mode = settings.region == Region::pal ? PAL_MODE : NTSC_MODE;
    memset(k.without, 0, sizeof(k.without));
    for (int i = 0; i < MAX_WITHOUT; ++i)
        if (settings.without[i])
            snprintf(k.without[i], sizeof(k.without[i]), "%s", settings.without[i]);
}

s32 new_thread(const ee_thread_t &attr, int (*main_fn)())
{
    Kernel &k = K();
    for (s32 id = 1; id <= MAX_THREADS; ++id) {
        Thread &t = k.threads[id];
        if (t.used)
            continue;
        t = Thread{};
        t.used = true;
        t.id = id;
        t.attr = attr;
        t.priority = attr.initial_priority;
        t.status = THS_DORMANT;
        t.main_fn = main_fn;
        return id;
    }
    fprintf(stderr, "console: CreateThread refused: all %d threads in use\n", MAX_THREADS);
    return -1;
}

s32 start(Thread *t, void *arg)
{
    t->arg = arg;
    t->wakeups = 0;
    t->priority = t->attr.initial_priority;
    t->ctx = backend().create(thread_entry, t, HOST_STACK);
    if (!t->ctx)
        return -1;
    make_ready(t);
    return 0;
}

s32 signal(s32 sema_id)
{
    Sema *s = sema_by_id(sema_id);
    if (!s)
        return -1;
    Kernel &k = K();
    Thread *first = nullptr;
    for (int i = 1; i <= MAX_THREADS; ++i) {
        Thread &t = k.threads[i];
        if (t.used && t.status == THS_WAIT && t.wait == Wait::sema && t.wait_sema == sema_id &&
            (!first || t.wait_seq < first->wait_seq))
            first = &t;
    }
    if (first) {
        first->wait_result = sema_id;
        make_ready(first);
        return sema_id;
    }
    if (s->count >= s->max)
        return -1;   // at its maximum: this signal is not counted
    ++s->count;
    return sema_id;
}

s32 wakeup(s32 thread_id)
{
    Thread *t = thread_by_id(thread_id);
    if (!t || t->status == THS_DORMANT)
        return -1;
    if (t->status == THS_WAIT && t->wait == Wait::sleep)
        make_ready(t);
    else
        ++t->wakeups;   // not asleep yet: the next SleepThread returns at once
    return 0;
}

s32 set_alarm(u16 hsyncs, alarm_handler_t handler, void *common)
{
    Kernel &k = K();
    if (!handler)
        return -1;
    detail::start_mark_alarm();
    for (auto &a : k.alarms) {
        if (a.used)
            continue;
        a.used = true;
        a.id = ++k.next_alarm_id;
        a.hsyncs = hsyncs;
        a.handler = handler;
        a.common = common;
        a.event_id = add_event(k.now + Time(hsyncs) * k.mode.hsync_ns, alarm_event, &a);
        if (a.event_id < 0) {
            a.used = false;
            return -1;
        }
        return a.id;
    }
    fprintf(stderr, "console: SetAlarm refused: all %d alarms pending\n", MAX_ALARMS);
    return -1;
}

}  // namespace

// ---- console plumbing ----

const VideoMode &video() { return K().mode; }

Time vsync_time(uint64_t n)
{
    if (K().mode.region == Region::pal)
        return Time(n * 20000000ULL);
    return Time(n * 50050000ULL / 3);   // 60000/1001 Hz, to the nanosecond
}

int run(const PowerOn &settings, int (*game_main)())
{
    Kernel &k = K();
    if (k.powered) {
        fprintf(stderr, "console: already powered on\n");
        return -1;
    }
    reset(settings);
    // What the host sets on the fresh machine, before any service's power-on hook runs.
    if (settings.prepare)
        settings.prepare(settings.prepare_ctx);
    k.powered = true;
    detail::clock_power_on(k.host.clock());
    for (int i = 0; i < k.n_power_on_hooks; ++i)
        k.power_on_hooks[i].fn(k.power_on_hooks[i].ctx);
    k.sched = backend().adopt_current();

    add_event(vsync_time(1), vsync_event, nullptr);
    ee_thread_t attr{};
    attr.initial_priority = MAIN_THREAD_PRIORITY;
    attr.stack_size = MIN_STACK;
    attr.gp_reg = &_gp;
    s32 id = new_thread(attr, game_main);
    int result = -1;
    if (id > 0 && start(&k.threads[id], nullptr) == 0) {
        for (;;) {
            if (k.main_done) {
                result = k.main_result;
                break;
            }
            if (k.power_off)
                break;
            if (Thread *t = pick_ready()) {
                k.current = t;
                t->status = THS_RUN;
                backend().switch_to(k.sched, t->ctx);
                continue;
            }
            if (k.n_events == 0)
                break;   // cannot happen while the vsync is pending
            Event e = k.events[0];
            remove_event(e.id);
            if (!k.host.wait_until(e.t))
                break;
            if (e.t > k.now)
                k.now = e.t;
            k.in_irq = true;
            e.fn(e.ctx);
            k.in_irq = false;
        }
    }
    // The threads still waiting never run again; a host that powers the console on and off
    // many times (a frontend's reset and state loads) would otherwise keep every one's stack.
    for (auto &t : k.threads)
        if (t.ctx) {
            backend().discard(t.ctx);
            t.ctx = nullptr;
        }
    backend().release(k.sched);
    k.sched = nullptr;
    k.current = nullptr;
    k.powered = false;
    detail::clock_power_off();
    k.host.to = &null_host();
    // Off, the machine reads as the default again, so code run outside a console (graphics
    // tests) does not depend on which region the last power-on used.
    k.mode = NTSC_MODE;
    return result;
}

bool powered() { return K().powered; }

bool in_interrupt() { return K().in_irq; }

Time now() { return K().now; }

int at(Time t, EventFn fn, void *ctx)
{
    if (!fn)
        return -1;
    return add_event(t, fn, ctx);
}

void cancel(int event_id) { remove_event(event_id); }

void on_vsync(VsyncFn fn, void *ctx) { add_hook(K().hooks, K().n_hooks, fn, ctx, "vsync"); }

void on_power_on(PowerOnFn fn, void *ctx)
{
    add_hook(K().power_on_hooks, K().n_power_on_hooks, fn, ctx, "power-on");
}

void set_picture_source(PictureFn fn, void *ctx)
{
    K().picture = fn;
    K().picture_ctx = ctx;
}

uint64_t wait_vsync()
{
    if (!may_block("wait_vsync"))
        return K().frame;
    block_current(Wait::vsync);
    return K().current->vsync_result;
}

uint64_t frame() { return K().frame; }

void delay(Time d)
{
    Kernel &k = K();
    if (d <= 0) {
        preempt_check();
        return;
    }
    if (!may_block("delay"))
        return;
    if (add_event(k.now + d, delay_event, k.current) < 0)
        return;
    block_current(Wait::delay);
}

HostLink &host()
{
    Kernel &k = K();
    if (!k.host.to)
        k.host.to = &null_host();
    return k.host;
}

bool module_disabled(const char *name)
{
    if (!name)
        return false;
    for (auto &w : K().without)
        if (w[0] && strcmp(w, name) == 0)
            return true;
    return false;
}

}  // namespace con

// ---- the kernel calls ----

using namespace con;

s32 CreateThread(ee_thread_t *attr)
{
    if (!attr || !attr->func || !attr->stack || attr->stack_size < MIN_STACK) {
        fprintf(stderr, "console: CreateThread refused: %s\n",
                !attr ? "no attributes" : !attr->func ? "no entry" : !attr->stack ? "no stack"
                                                                                   : "stack too small");
        return -1;
    }
    if (attr->initial_priority < 1 || attr->initial_priority > LOWEST_PRIORITY) {
        fprintf(stderr, "console: CreateThread refused: priority %d\n", attr->initial_priority);
        return -1;
    }
    return new_thread(*attr, nullptr);
}

s32 StartThread(s32 thread_id, void *arg)
{
    Thread *t = thread_by_id(thread_id);
    if (!t || t->status != THS_DORMANT || t->main_fn)
        return -1;
    if (start(t, arg) != 0)
        return -1;
    preempt_check();
    return 0;
}

s32 DeleteThread(s32 thread_id)
{
    Thread *t = thread_by_id(thread_id);
    if (!t || t->status != THS_DORMANT || t->main_fn)
        return -1;
    *t = Thread{};
    return 0;
}

s32 GetThreadId(void)
{
    Thread *t = K().current;
    return t ? t->id : -1;
}

s32 ReferThreadStatus(s32 thread_id, ee_thread_t *info)
{
    Thread *t = thread_by_id(thread_id);
    if (!t)
        return -1;
    if (info) {
        *info = t->attr;
        info->current_priority = t->priority;
        info->status = t->status;
    }
    return t->status;
}

s32 SleepThread(void)
{
    if (!may_block("SleepThread"))
        return -1;
    Thread *self = K().current;
    if (self->wakeups > 0) {
        --self->wakeups;
        preempt_check();
        return 0;
    }
    block_current(Wait::sleep);
    return 0;
}

s32 WakeupThread(s32 thread_id)
{
    s32 r = wakeup(thread_id);
    preempt_check();
    return r;
}

s32 iWakeupThread(s32 thread_id) { return wakeup(thread_id); }

s32 RotateThreadReadyQueue(s32 priority)
{
    Kernel &k = K();
    if (k.current && !k.in_irq && k.current->priority == priority) {
        make_ready(k.current);
        switch_away();
        k.current->status = THS_RUN;
        return 0;
    }
    // From a handler: the head of that priority goes to the back.
    Thread *head = nullptr;
    for (int i = 1; i <= MAX_THREADS; ++i) {
        Thread &t = k.threads[i];
        if (t.used && t.status == THS_READY && t.priority == priority &&
            (!head || t.ready_seq < head->ready_seq))
            head = &t;
    }
    if (head)
        make_ready(head);
    return 0;
}

s32 CreateSema(ee_sema_t *sema)
{
    if (!sema || sema->max_count < 1 || sema->init_count < 0 || sema->init_count > sema->max_count) {
        fprintf(stderr, "console: CreateSema refused: bad counts\n");
        return -1;
    }
    Kernel &k = K();
    for (s32 id = 1; id <= MAX_SEMAS; ++id) {
        Sema &s = k.semas[id];
        if (s.used)
            continue;
        s = Sema{true, sema->init_count, sema->max_count, sema->init_count, sema->attr, sema->option};
        return id;
    }
    fprintf(stderr, "console: CreateSema refused: all %d semaphores in use\n", MAX_SEMAS);
    return -1;
}

s32 DeleteSema(s32 sema_id)
{
    Sema *s = sema_by_id(sema_id);
    if (!s)
        return -1;
    Kernel &k = K();
    for (int i = 1; i <= MAX_THREADS; ++i) {
        Thread &t = k.threads[i];
        if (t.used && t.status == THS_WAIT && t.wait == Wait::sema && t.wait_sema == sema_id) {
            t.wait_result = -1;   // the semaphore went away under the waiter
            make_ready(&t);
        }
    }
    *s = Sema{};
    preempt_check();
    return sema_id;
}

s32 WaitSema(s32 sema_id)
{
    Sema *s = sema_by_id(sema_id);
    if (!s || !may_block("WaitSema"))
        return -1;
    if (s->count > 0) {
        --s->count;
        preempt_check();
        return sema_id;
    }
    Thread *self = K().current;
    self->wait_sema = sema_id;
    block_current(Wait::sema);
    return self->wait_result;
}

s32 PollSema(s32 sema_id)
{
    Sema *s = sema_by_id(sema_id);
    if (!s || s->count == 0)
        return -1;
    --s->count;
    return sema_id;
}

s32 SignalSema(s32 sema_id)
{
    s32 r = signal(sema_id);
    preempt_check();
    return r;
}

s32 iSignalSema(s32 sema_id) { return signal(sema_id); }

s32 ReferSemaStatus(s32 sema_id, ee_sema_t *info)
{
    Sema *s = sema_by_id(sema_id);
    if (!s)
        return -1;
    if (info) {
        Kernel &k = K();
        int waiting = 0;
        for (int i = 1; i <= MAX_THREADS; ++i) {
            Thread &t = k.threads[i];
            waiting += t.used && t.status == THS_WAIT && t.wait == Wait::sema && t.wait_sema == sema_id;
        }
        info->count = s->count;
        info->max_count = s->max;
        info->init_count = s->init;
        info->wait_threads = waiting;
        info->attr = s->attr;
        info->option = s->option;
    }
    return sema_id;
}

s32 SetAlarm(u16 hsyncs, alarm_handler_t handler, void *common)
{
    s32 r = set_alarm(hsyncs, handler, common);
    preempt_check();
    return r;
}

s32 iSetAlarm(u16 hsyncs, alarm_handler_t handler, void *common)
{
    return set_alarm(hsyncs, handler, common);
}

s32 ReleaseAlarm(s32 alarm_id)
{
    for (auto &a : K().alarms) {
        if (a.used && a.id == alarm_id) {
            remove_event(a.event_id);
            a.used = false;
            return 0;
        }
    }
    return -1;
}

void EE_SYNC(void) { std::atomic_thread_fence(std::memory_order_seq_cst); }

void EIntr(void)
{
    // Interrupts are always enabled again once a handler returns; a call from a thread is a
    // slip in the caller worth one line.
    static bool warned = false;
    if (!K().in_irq && !warned) {
        warned = true;
        fprintf(stderr, "console: EIntr called outside an interrupt handler\n");
    }
}
