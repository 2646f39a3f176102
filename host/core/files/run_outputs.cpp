// SPDX-License-Identifier: MIT
// The files one run writes: the recording, the WAV capture and the shots, opened together.
#include "host/core/files/run_outputs.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <vector>

#include "host/core/files/files.h"
#include "host/core/host.h"

namespace host {

namespace {

// Passes the run's events to a recorder and a WAV writer, each made only when its option was
// given, and writes a shot as a PNG as soon as its frame is shown. open() has to succeed before
// the events arrive, and finish() then completes the two writers. A failed shot is remembered here
// and a failed writer remembers its own, so failed() asks all three.
class FileOutputs final : public RunOutputs {
public:
    explicit FileOutputs(const Options &options) : shots_(options.shots), dir_(options.shot_dir) {}

    bool open(const Options &options, std::string &error)
    {
        if (!options.record.empty()) {
            recorder_ = std::make_unique<ScriptRecorder>();
            if (!recorder_->open(options.record, options.practice, error))
                return false;
        }
        if (!options.wav.empty()) {
            wav_ = std::make_unique<WavWriter>();
            if (!wav_->open(options.wav, error))
                return false;
        }
        // With no shots asked for, the folder is neither made nor checked.
        return shots_.empty() || make_shot_dir(dir_, error);
    }

    void observe(uint64_t frame, const Pad &pad) override
    {
        if (recorder_)
            recorder_->observe(frame, pad);
    }

    void shown(uint64_t frame, const uint32_t *rgba, int width, int height) override
    {
        // The recorder hears of every frame, so this comes before the return for frames that are
        // not shots.
        if (recorder_)
            recorder_->frame_shown(frame);
        // The search needs shots_ sorted. After one failed shot no later one is tried, so its
        // message is printed once.
        if (shot_failed_ || !std::binary_search(shots_.begin(), shots_.end(), frame))
            return;
        // Before the game has brought the display up, the television shows black.
        if (!rgba) {
            // The cast comes first so that the product is computed in size_t, not int.
            black_.assign(size_t(width) * height, 0xFF000000u);
            rgba = black_.data();
        }
        std::string error;
        if (!write_picture_png(shot_path(dir_, frame), rgba, width, height, row_, error)) {
            std::fprintf(stderr, "voltwing: %s\n", error.c_str());
            shot_failed_ = true;
        }
    }

    void audio(const int16_t *stereo, size_t frames) override
    {
        if (wav_)
            wav_->write(stereo, frames);
    }

    bool failed() const override
    {
        return shot_failed_ || (recorder_ && recorder_->failed()) || (wav_ && wav_->failed());
    }

    // A failure does not stop the others from being finished: a bad shot or recording still leaves
    // the WAV completed, and each failed writer prints its own reason.
    bool finish(uint64_t last_frame) override
    {
        bool written = !shot_failed_;
        if (written)
            report_shots_not_reached(last_frame);
        if (recorder_ && !recorder_->finish()) {
            std::fprintf(stderr, "voltwing: %s\n", recorder_->error().c_str());
            written = false;
        }
        if (wav_ && !wav_->finish()) {
            std::fprintf(stderr, "voltwing: %s\n", wav_->error().c_str());
            written = false;
        }
        return written;
    }

private:
    // Says which of the shots asked for the run ended before reaching, so a shot past the end
    // is not mistaken for one that was written.
    void report_shots_not_reached(uint64_t last_frame) const
    {
        // A shot at last_frame itself counts as reached. With shots 10, 50 and 90 and a run ended
        // at 50, this finds 90 and reports one shot not taken.
        const auto first = std::upper_bound(shots_.begin(), shots_.end(), last_frame);
        if (first == shots_.end())
            return;
        std::fprintf(stderr,
                     "voltwing: %zu shot(s) not taken, from frame %" PRIu64
                     " on: the run ended at frame %" PRIu64 "\n",
                     size_t(shots_.end() - first), *first, last_frame);
    }

    const std::vector<uint64_t> shots_;   // sorted, unique
    const std::string dir_;
    std::unique_ptr<ScriptRecorder> recorder_;
    std::unique_ptr<WavWriter> wav_;
    std::vector<uint8_t> row_;
    std::vector<uint32_t> black_;
    bool shot_failed_ = false;
};

}  // namespace

bool open_run_outputs(const Options &options, std::unique_ptr<RunOutputs> &out,
                      std::string &error)
{
    // Cleared first, so both a refusal and a run without outputs leave the caller with null.
    out.reset();
    if (options.record.empty() && options.wav.empty() && options.shots.empty())
        return true;
    auto outputs = std::make_unique<FileOutputs>(options);
    if (!outputs->open(options, error))
        return false;
    // Handed over only once everything is open; on a refusal above, the local pointer destroys the
    // object and the writers it had made.
    out = std::move(outputs);
    return true;
}

}  // namespace host
