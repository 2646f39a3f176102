// SPDX-License-Identifier: MIT
// The process entry: reads the host options, powers the console on and steps it to its end.
#include <malloc.h>
#include <sys/personality.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/startup.h"
#undef main
#include "host/core/host.h"
#include "host/core/options/options.h"
#include "host/core/outputs.h"
#include "host/core/run.h"
#include "host/core/signals.h"
#include "host/headless/headless.h"
#include "host/sdl/sdl_host.h"

namespace {

// A headless run must be a pure function of its options and script, and the game prints a
// heap address. So the process runs with a fixed address layout, as `setarch -R` gives:
// it re-executes itself once with address randomisation off. If that cannot be had, the
// run goes on (only that one log line may differ).
void fix_address_layout(char **argv)
{
    const char *guard = "VOLTWING_FIXED_LAYOUT";
    if (getenv(guard))
        return;
    setenv(guard, "1", 1);
    int current = personality(0xffffffff);
    if (current == -1 || (current & ADDR_NO_RANDOMIZE))
        return;
    if (personality((unsigned long)current | ADDR_NO_RANDOMIZE) == -1)
        return;
    execv("/proc/self/exe", argv);
    // execv failed: carry on with the layout we have.
}

}  // namespace

int main(int argc, char **argv)
{
    // All threads allocate from one arena, so the heap hands out the same addresses every run.
    mallopt(M_ARENA_MAX, 1);

    host::Options options;
    std::string error;
    int parsed = host::parse_options(argc, argv, options, error);
    if (parsed == 1)
        return 0;
    if (parsed != 0) {
        fprintf(stderr, "voltwing: %s\n", error.c_str());
        return 2;
    }
    if (options.headless)
        fix_address_layout(argv);

    std::string data = host::find_data_dir(options, argc > 0 ? argv[0] : nullptr);
    if (data.empty()) {
        if (!options.data.empty())
            fprintf(stderr, "voltwing: %s holds no assets/ directory\n", options.data.c_str());
        else
            fprintf(stderr, "voltwing: cannot find the game's data (assets/ and audsrv.irx); "
                            "give it with --data DIR\n");
        return 2;
    }
    if (!host::check_outputs_against_data(options, data, error)) {
        fprintf(stderr, "voltwing: %s\n", error.c_str());
        return 2;
    }
    // Every check comes before anything is written: the options and the data (above), the
    // script (a bad one is refused with its line number), the host's own (a display, its
    // devices); the outputs are opened last, so a refused run leaves every file as it was.
    host::Run run(options);
    if (!run.prepare(error)) {
        fprintf(stderr, "voltwing: %s\n", error.c_str());
        return 2;
    }
    // A run stopped by SIGINT, SIGTERM or SIGHUP completes its outputs first.
    host::catch_stop_signals();

    // The window has its own things to end after power-off; a headless run has none.
    std::unique_ptr<host::WindowLink> window;
    std::unique_ptr<con::HostLink> headless;
    if (options.headless)
        headless = host::make_headless(run, error);
    else
        window = host::make_sdl(run, error);
    con::HostLink *link = window ? window.get() : headless.get();
    if (!link) {
        fprintf(stderr, "voltwing: %s\n", error.c_str());
        return 2;
    }
    // The player left at the window's start card: the run never started, and writes nothing.
    if (window && window->left_before_start()) {
        window->finish();
        fflush(stderr);
        _exit(0);
    }
    if (chdir(data.c_str()) != 0) {
        fprintf(stderr, "voltwing: cannot change to %s\n", data.c_str());
        return 2;
    }
    if (!run.open_outputs(error)) {
        fprintf(stderr, "voltwing: %s\n", error.c_str());
        return 2;
    }

    // The host steps the console one vertical sync at a time until the game ends or the host
    // powers it off (the --frames limit, a closed window, a stop signal). The run's options:
    // a practice may come from the script or the start card.
    int result = -1;
    if (!host::run_stepped(host::power_on_settings(run.options(), link), console_game_main,
                           window.get(), result, error)) {
        fprintf(stderr, "voltwing: %s\n", error.c_str());
        run.finish();
        if (window)
            window->finish();
        return 2;
    }

    // Console threads may still be parked; end the process without running their statics.
    fflush(stdout);
    const bool written = run.finish();
    if (window)
        window->finish();
    fflush(stderr);
    if (!written)
        _exit(1);
    if (int sig = run.end_by_signal())
        host::end_by_signal(sig);
    _exit(result < 0 ? 0 : result);
}
