// SPDX-License-Identifier: MIT
// The stop signals: SIGINT, SIGTERM and SIGHUP as a request to end the run.
#pragma once

namespace host {

// SIGINT, SIGTERM and SIGHUP end a run as its end does: after the first, stop_signal() returns
// its number and the host ends the run at its next frame; another one two seconds or more later
// ends the process at once.
void catch_stop_signals();
int stop_signal();
const char *stop_signal_name(int sig);

// Ends the process by this signal, once the run's outputs are complete.
void end_by_signal(int sig);

}  // namespace host
