// SPDX-License-Identifier: MIT
// SIGINT, SIGTERM and SIGHUP as a request to end the run, so its outputs are completed first.
#include <signal.h>

#include <cstring>
#include <ctime>
#include <initializer_list>

#include "host/core/signals.h"

namespace host {

namespace {

volatile sig_atomic_t caught = 0;
volatile sig_atomic_t caught_at = 0;    // seconds on the monotonic clock

int monotonic_seconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int(ts.tv_sec);
}

void on_stop(int sig)
{
    if (!caught) {
        caught_at = monotonic_seconds();
        caught = sig;
        return;
    }
    // The same stop often arrives twice at once (timeout(1) signals the process and then its
    // group): only a signal a while after the first means "stop now", for a run that does not
    // get to its next frame.
    if (monotonic_seconds() - caught_at >= 2) {
        signal(sig, SIG_DFL);
        raise(sig);
    }
}

}  // namespace

void catch_stop_signals()
{
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_stop;
    sigemptyset(&sa.sa_mask);
    sigaddset(&sa.sa_mask, SIGINT);
    sigaddset(&sa.sa_mask, SIGTERM);
    sigaddset(&sa.sa_mask, SIGHUP);
    sa.sa_flags = SA_RESTART;
    // The terminal going away (its window closed) is a stop too, not the loss of the capture.
    // A signal the run was started with ignored stays ignored: nohup's SIGHUP, a background
    // job's SIGINT.
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old;
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        sigaction(sig, &sa, nullptr);
    }
}

const char *stop_signal_name(int sig)
{
    switch (sig) {
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    default: return "SIGTERM";
    }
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
