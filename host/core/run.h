// SPDX-License-Identifier: MIT
// One run of a host: the script it follows and the one it records, the WAV, the shots, its stop.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/core/files/run_outputs.h"
#include "host/core/host.h"
#include "host/core/script.h"

namespace host {

// What every host does the same way around one power-on, whatever shows the picture and keeps
// the time: the --input script it follows, the --record script, the --wav capture, the --shots
// pictures, the --frames stop, the stop signals, and what the run says when it ends. A host
// keeps only what is its own (a window, a canvas, a clock) and calls the run at these points:
//
//   prepare()       before the host's own checks: reads the --input script (a refusal names
//                   the line) and settles the frame the run stops at;
//   open_outputs()  after every check (options, files, display, devices), as the last step
//                   before power-on. Nothing is written before it; when one output cannot be
//                   opened, those already opened are dropped and the files they would have
//                   replaced stay as they were (a run destroyed unfinished drops them too);
//   clock()         as the console's HostLink::clock;
//   pad()           at each read of the controller;
//   vsync()         at each vertical sync: its answer is the host's HostLink::vsync answer;
//   audio()         with each block of the console's sound;
//   finish()        after power-off: completes the outputs and says what the run did not do.
//
// The run owns no clock, thread or process: a host driven frame by frame from outside (a
// libretro core) uses it as it is. Catching the stop signals is the process's choice
// (host::catch_stop_signals); the run only reads them.
//
// The outputs themselves are core/files/run_outputs.cpp, made by open_outputs() only: a new
// kind of output is its option (core/options/options_table.cpp), its field in Options, its line
// in the clash check (core/outputs.cpp) and its part in run_outputs.cpp.
class Run {
public:
    explicit Run(const Options &options);
    ~Run();
    Run(const Run &) = delete;
    Run &operator=(const Run &) = delete;

    const Options &options() const { return options_; }

    // Reads the --input script; false with "PATH: line N: reason" in error. Without --frames,
    // a run that follows a script stops at its end mark, or SCRIPT_RUN_ON_FRAMES after its last
    // line (said on standard error when the script has no end mark).
    bool prepare(std::string &error);
    // Opens the recording and the WAV and makes the shot folder (open_run_outputs); false with
    // the output and the reason in error, and nothing written. A host that takes no output
    // option may leave it out.
    bool open_outputs(std::string &error);
    // Powers the console on with the run's options over `link`, ready for its first con::step
    // (after open_outputs); false, with `error` set and the run finished, when it cannot start.
    bool power_on(con::HostLink *link, int (*game_main)(), std::string &error);
    // The start the player chose on a start card, before open_outputs (the recording says it).
    void set_practice(con::LessonMode mode);

    // The console's clock at power-on: --clock, else the real clock when the run was made.
    int64_t clock() const { return clock_; }

    // The controller at this read: the script's state when the run follows one, else what
    // read_live() returns (the host's own controller); recorded either way.
    template <class ReadLive>
    Pad pad(uint64_t frame, ReadLive read_live)
    {
        const Pad p = player_ ? player_->at(frame) : read_live();
        if (outputs_)
            outputs_->observe(frame, p);
        return p;
    }
    // Whether this frame's picture is to be written as a shot.
    bool wants_shot(uint64_t frame) const;
    // Vertical sync `frame` has happened, showing `rgba` (null before the game has brought the
    // display up: the shot is black, as the television is). Records it, writes its shot, and
    // returns false when the run is to stop here: an output failed (going on would only lose
    // more), a stop signal came, or the stop frame is reached. Each says so on standard error.
    bool vsync(uint64_t frame, const uint32_t *rgba, int width, int height);
    void audio(const int16_t *stereo, size_t frames);

    // A stop signal has come: a host that waits for the wall clock ends its wait on it.
    bool stop_requested() const;

    // Completes the recording and the WAV, says which shots the run ended before and why the
    // run stopped if no vsync said it. False when an output could not be written in full (it
    // said why). Once only; later calls return the same.
    bool finish();
    // The signal the process should end by once the run is finished, or 0. A headless run
    // ends by its stop signal, so that a shell sees it was stopped; a run in real time takes
    // one as the player closing the window (status 0).
    int end_by_signal() const;

private:
    void stopped(uint64_t frame, const char *why);

    Options options_;
    int64_t clock_;
    uint64_t stop_frame_;
    std::unique_ptr<ScriptPlayer> player_;
    std::unique_ptr<RunOutputs> outputs_;   // null: none asked for, or not opened yet
    uint64_t last_frame_ = 0;
    bool written_ = true;       // after finish(): every output written in full
    bool stop_said_ = false;
    bool finished_ = false;
};

// One power-on, in the order every host keeps: the run's script read (a bad one is refused
// with its line number); `make_host(error)`, the host made for the run (its own checks and
// devices, and the game's start-up directory entered where the host does that), null with
// the reason in `error` to refuse; `open_outputs(run, error)` (Run::open_outputs, for a host
// that takes the options that write files; null for one that takes none, which then links none
// of the writers), last, so a run refused before it leaves every file as it was; then the
// console powered on with the run's options over that host. False, with `error` set, when any
// of them refuses.
template <class MakeHost>
bool power_on(Run &run, MakeHost &&make_host, bool (*open_outputs)(Run &, std::string &),
              int (*game_main)(), std::string &error)
{
    if (!run.prepare(error))
        return false;
    con::HostLink *link = make_host(error);
    if (!link || (open_outputs && !open_outputs(run, error)))
        return false;
    return run.power_on(link, game_main, error);
}

}  // namespace host
