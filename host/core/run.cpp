// SPDX-License-Identifier: MIT
// One run of a host: the scripts, the WAV and the shots, when it stops and what it says at the end.
#include "host/core/run.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "host/core/signals.h"

namespace host {

namespace {

// Says which of the shots asked for (sorted) the run ended before reaching, so a shot past the
// end is not mistaken for one that was written.
void report_shots_not_reached(const std::vector<uint64_t> &shots, uint64_t last_frame)
{
    const auto first = std::upper_bound(shots.begin(), shots.end(), last_frame);
    if (first == shots.end())
        return;
    std::fprintf(stderr,
                 "voltwing: %zu shot(s) not taken, from frame %" PRIu64
                 " on: the run ended at frame %" PRIu64 "\n",
                 size_t(shots.end() - first), *first, last_frame);
}

}  // namespace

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

bool Run::open_outputs(std::string &error)
{
    auto recorder = std::make_unique<ScriptRecorder>();
    auto wav = std::make_unique<WavWriter>();
    if (!options_.record.empty() && !recorder->open(options_.record, error))
        return false;
    if (!options_.wav.empty() && !wav->open(options_.wav, error))
        return false;
    // Last, as the one step a refusal cannot take back: a folder made stays.
    if (!options_.shots.empty() && !make_shot_dir(options_.shot_dir, error))
        return false;
    if (!options_.record.empty()) {
        recorder_ = std::move(recorder);
        // The game's random numbers come from the clock: a replay needs the same one.
        if (!options_.clock_set)
            std::fprintf(stderr, "voltwing: recording to %s; replay it with --clock %" PRId64 "\n",
                         options_.record.c_str(), clock_);
    }
    if (!options_.wav.empty())
        wav_ = std::move(wav);
    return true;
}

bool Run::wants_shot(uint64_t frame) const
{
    return std::binary_search(options_.shots.begin(), options_.shots.end(), frame);
}

void Run::write_shot(uint64_t frame, const uint32_t *rgba, int width, int height)
{
    // Before the game has brought the display up, the television shows black.
    if (!rgba) {
        black_.assign(size_t(width) * height, 0xFF000000u);
        rgba = black_.data();
    }
    std::string error;
    if (!write_picture_png(shot_path(options_.shot_dir, frame), rgba, width, height, shot_row_,
                           error)) {
        std::fprintf(stderr, "voltwing: %s\n", error.c_str());
        failed_ = true;
    }
}

void Run::stopped(uint64_t frame, const char *why)
{
    stop_said_ = true;
    std::fprintf(stderr, "voltwing: stopped after %" PRIu64 " frames%s\n", frame, why);
}

bool Run::vsync(uint64_t frame, const uint32_t *rgba, int width, int height)
{
    last_frame_ = frame;
    if (recorder_)
        recorder_->frame_shown(frame);
    if (!failed_ && wants_shot(frame))
        write_shot(frame, rgba, width, height);
    // An output that cannot be written ends the run: going on would only lose more.
    if (failed_ || (recorder_ && recorder_->failed()) || (wav_ && wav_->failed())) {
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
    if (wav_)
        wav_->write(stereo, frames);
}

bool Run::stop_requested() const { return stop_signal() != 0; }

bool Run::finish()
{
    if (finished_)
        return !failed_;
    finished_ = true;
    // A real-time host may end its wait on the signal before the next vsync could say so.
    if (const int sig = stop_signal(); sig && !stop_said_)
        stopped(last_frame_, (std::string(" by ") + stop_signal_name(sig)).c_str());
    if (!failed_)
        report_shots_not_reached(options_.shots, last_frame_);
    if (recorder_ && !recorder_->finish()) {
        std::fprintf(stderr, "voltwing: %s\n", recorder_->error().c_str());
        failed_ = true;
    }
    if (wav_ && !wav_->finish()) {
        std::fprintf(stderr, "voltwing: %s\n", wav_->error().c_str());
        failed_ = true;
    }
    return !failed_;
}

int Run::end_by_signal() const { return options_.headless ? stop_signal() : 0; }

}  // namespace host
