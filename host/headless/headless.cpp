// SPDX-License-Identifier: MIT
// The headless host: virtual time, a scripted controller, PNG frame shots and WAV capture.
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "host/headless/headless.h"

#include "host/core/files/files.h"
#include "host/core/host.h"
#include "host/core/outputs.h"
#include "host/core/script.h"
#include "host/core/signals.h"

namespace host {

namespace {

class HeadlessHost final : public con::HostLink, public Finishing {
public:
    explicit HeadlessHost(const Options &o)
        : options_(o), player_({}), clock_(o.clock_set ? o.clock : real_clock())
    {
    }

    bool start(std::string &error)
    {
        if (!options_.input.empty()) {
            Script script;
            if (!load_script(options_.input, script, error))
                return false;
            player_ = ScriptPlayer(std::move(script.entries));
        }
        if (!options_.record.empty() && !recorder_.open(options_.record, error))
            return false;
        if (!options_.wav.empty() && !wav_.open(options_.wav, error))
            return false;
        return options_.shots.empty() || make_shot_dir(options_.shot_dir, error);
    }

    // Virtual time: console time may move on at once.
    bool wait_until(con::Time) override { return true; }

    bool vsync(uint64_t frame, const uint32_t *rgba, int width, int height) override
    {
        last_frame_ = frame;
        recorder_.frame_shown(frame);
        if (wants_picture(frame) && !failed_) {
            std::string error;
            // Before the game has brought the display up, the television shows black.
            if (!rgba) {
                black_.assign(size_t(width) * height, 0xFF000000u);
                rgba = black_.data();
            }
            if (!write_picture_png(options_.shot_dir + "/" + shot_name(frame), rgba, width, height,
                                   row_, error)) {
                fprintf(stderr, "voltwing: %s\n", error.c_str());
                failed_ = true;
            }
        }
        // An output that cannot be written ends the run: going on would only lose more.
        if (failed_ || recorder_.failed() || wav_.failed()) {
            fprintf(stderr, "voltwing: stopped after %llu frames: an output could not be written\n",
                    (unsigned long long)frame);
            return false;
        }
        if (int sig = stop_signal()) {
            fprintf(stderr, "voltwing: stopped after %llu frames by %s\n",
                    (unsigned long long)frame, stop_signal_name(sig));
            return false;
        }
        if (options_.frames && frame >= options_.frames) {
            fprintf(stderr, "voltwing: stopped after %llu frames\n", (unsigned long long)frame);
            return false;
        }
        return true;
    }

    bool wants_picture(uint64_t frame) override
    {
        return std::binary_search(options_.shots.begin(), options_.shots.end(), frame);
    }

    Pad pad(uint64_t frame) override
    {
        Pad p = player_.at(frame);
        recorder_.observe(frame, p);
        return p;
    }

    void audio(const int16_t *stereo, size_t frames) override { wav_.write(stereo, frames); }

    int64_t clock() override { return clock_; }

    void finish() override
    {
        if (!failed_)
            report_shots_not_reached(options_.shots, last_frame_);
        if (!recorder_.finish()) {
            fprintf(stderr, "voltwing: %s\n", recorder_.error().c_str());
            failed_ = true;
        }
        if (!wav_.finish()) {
            fprintf(stderr, "voltwing: %s\n", wav_.error().c_str());
            failed_ = true;
        }
    }

    bool succeeded() const override { return !failed_; }

private:
    Options options_;
    ScriptPlayer player_;
    ScriptRecorder recorder_;
    WavWriter wav_;
    std::vector<uint8_t> row_;
    std::vector<uint32_t> black_;
    int64_t clock_;
    uint64_t last_frame_ = 0;
    bool failed_ = false;     // a shot or a file could not be written
};

}  // namespace

std::unique_ptr<con::HostLink> make_headless(const Options &options, std::string &error)
{
    auto h = std::make_unique<HeadlessHost>(options);
    if (!h->start(error))
        return nullptr;
    return h;
}

}  // namespace host
