// SPDX-License-Identifier: MIT
// SIGINT and SIGTERM as a request to end the run, so its outputs are completed first.
#include <signal.h>

#include <cstring>

#include "host/core_host.h"

namespace host {

namespace {

volatile sig_atomic_t caught = 0;

void on_stop(int sig) { caught = sig; }

}  // namespace

void catch_stop_signals()
{
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_stop;
    sigemptyset(&sa.sa_mask);
    // A second signal finds the default action back and ends the process at once, for a run
    // that does not get to its next frame.
    sa.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

int stop_signal() { return caught; }

void end_by_signal(int sig)
{
    // Ends the process as the signal would have, so the parent (a shell) sees it was stopped.
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
}

}  // namespace host
