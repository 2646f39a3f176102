// SPDX-License-Identifier: MIT
// One run of a host: the scripts, the WAV and the shots, when it stops and what it says at the end.
#include "host/core/run.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "host/core/signals.h"

namespace host {

Run::Run(const Options &options)
    : options_(options), clock_(options.clock_set ? options.clock : real_clock()),
      stop_frame_(options.frames)
{
}

// Not finished (a refused start): what was opened is dropped, and each part file with it.
Run::~Run() = default;

bool Run::prepare(std::string &error)
{
    if (options_.input.empty())
        return true;
    Script script;
    if (!load_script(options_.input, script, error))
        return false;
    // A practice's recording replays in practice; a script with no practice line follows
    // whatever start the options ask for.
    if (script.has_mode) {
        if (options_.practice != con::LessonMode::play && options_.practice != script.mode) {
            error = options_.input + ": recorded as \"" + format_mode_line(script.mode) +
                    "\", which --practice contradicts";
            return false;
        }
        options_.practice = script.mode;
    }
    if (stop_frame_ == 0) {
        stop_frame_ = std::max<uint64_t>(1, script_stop_frame(script));
        if (!script.has_end)
            std::fprintf(stderr,
                         "voltwing: %s has no end mark; the run ends at frame %" PRIu64
                         ", %" PRIu64 " frames after its last line (--frames N runs longer)\n",
                         options_.input.c_str(), stop_frame_, SCRIPT_RUN_ON_FRAMES);
    }
    player_ = std::make_unique<ScriptPlayer>(std::move(script.entries));
    return true;
}

void Run::set_practice(con::LessonMode mode) { options_.practice = mode; }

bool Run::open_outputs(std::string &error)
{
    if (!open_run_outputs(options_, outputs_, error))
        return false;
    // The game's random numbers come from the clock: a replay needs the same one.
    if (!options_.record.empty() && !options_.clock_set)
        std::fprintf(stderr, "voltwing: recording to %s; replay it with --clock %" PRId64 "\n",
                     options_.record.c_str(), clock_);
    return true;
}

bool Run::wants_shot(uint64_t frame) const
{
    return std::binary_search(options_.shots.begin(), options_.shots.end(), frame);
}

void Run::stopped(uint64_t frame, const char *why)
{
    stop_said_ = true;
    std::fprintf(stderr, "voltwing: stopped after %" PRIu64 " frames%s\n", frame, why);
}

bool Run::vsync(uint64_t frame, const uint32_t *rgba, int width, int height)
{
    last_frame_ = frame;
    if (outputs_)
        outputs_->shown(frame, rgba, width, height);
    // An output that cannot be written ends the run: going on would only lose more.
    if (outputs_ && outputs_->failed()) {
        stopped(frame, ": an output could not be written");
        return false;
    }
    if (const int sig = stop_signal()) {
        stopped(frame, (std::string(" by ") + stop_signal_name(sig)).c_str());
        return false;
    }
    if (stop_frame_ && frame >= stop_frame_) {
        stopped(frame, "");
        return false;
    }
    return true;
}

void Run::audio(const int16_t *stereo, size_t frames)
{
    if (outputs_)
        outputs_->audio(stereo, frames);
}

bool Run::power_on(con::HostLink *link, int (*game_main)(), std::string &error)
{
    // The run's options: a practice may come from the script or the start card.
    if (con::power_on(power_on_settings(options_, link), game_main))
        return true;
    error = "the console could not be powered on";
    finish();
    return false;
}

bool Run::stop_requested() const { return stop_signal() != 0; }

bool Run::finish()
{
    if (finished_)
        return written_;
    finished_ = true;
    // A real-time host may end its wait on the signal before the next vsync could say so.
    if (const int sig = stop_signal(); sig && !stop_said_)
        stopped(last_frame_, (std::string(" by ") + stop_signal_name(sig)).c_str());
    written_ = !outputs_ || outputs_->finish(last_frame_);
    return written_;
}

int Run::end_by_signal() const { return options_.headless ? stop_signal() : 0; }

}  // namespace host
