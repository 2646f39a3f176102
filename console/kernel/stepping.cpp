// SPDX-License-Identifier: MIT
// The console stepped by its host: con::run on a context of its own, handed back at each vsync.
#include "console/kernel/stepping.h"

#include <cstdio>

#include "console/control/memory.h"
#include "console/kernel/context.h"
#include "console/machine.h"

namespace con {

namespace {

// The scheduler's stack: it runs the console's devices and the host's calls, never the game.
constexpr size_t SCHEDULER_STACK = 1u << 20;

struct Stepped {
    detail::Context *console = nullptr;   // the context con::run runs on
    PowerOn settings;
    int (*game_main)() = nullptr;
    bool on = false;         // between power_on and the end of con::run
    bool stopping = false;   // power_off asked for
    bool ended = false;      // the game's main returned
    int result = -1;
};
// Part of the machine: a snapshot holds where the console is, and a power-on starts it afresh.
Stepped st;
// The host's side of every hand-over; made once per process and kept over power-ons and
// snapshots, since the console's saved contexts hand back to it.
detail::Context *caller CON_HOST_STATIC = nullptr;

detail::ContextBackend &backend() { return detail::context_backend(); }

void entry(void *)
{
    const int r = run(st.settings, st.game_main);
    st.ended = !st.stopping;
    st.result = st.ended ? r : -1;
    st.on = false;
    detail::Context *mine = st.console;
    st.console = nullptr;
    memory::set_active(false);
    backend().exit_to(mine, caller);
}

// Hands the baton to the console until its next vertical sync (or its end).
void resume()
{
    memory::set_active(true);
    backend().switch_to(caller, st.console);
    memory::set_active(false);
}

}  // namespace

namespace detail {

bool vsync_to_host()
{
    if (!st.on || st.stopping)
        return !st.stopping;
    memory::set_active(false);
    backend().switch_to(st.console, caller);
    memory::set_active(true);
    return !st.stopping;
}

}  // namespace detail

bool power_on(const PowerOn &settings, int (*game_main)())
{
    power_off();
    const PowerOn copy = settings;   // the fresh machine below may hold what `settings` names
    memory::power_on();
    if (!caller) {
        memory::HostScope host;
        caller = backend().adopt_current();
    }
    st = Stepped{};
    st.settings = copy;
    st.game_main = game_main;
    memory::set_active(true);
    st.console = backend().create(&entry, nullptr, SCHEDULER_STACK);
    memory::set_active(false);
    if (!st.console) {
        fprintf(stderr, "console: the scheduler could not be given a context\n");
        return false;
    }
    st.on = true;
    return true;
}

Step step()
{
    if (!st.on)
        return st.ended ? Step::ended : Step::off;
    resume();
    if (st.on)
        return Step::vsync;
    return st.ended ? Step::ended : Step::off;
}

void power_off()
{
    if (st.on) {
        st.stopping = true;
        resume();
    }
    st.stopping = false;
    st.ended = false;
    st.result = -1;
}

bool stepping() { return st.on; }

int result() { return st.ended ? st.result : -1; }

}  // namespace con
