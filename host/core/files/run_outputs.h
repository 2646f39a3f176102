// SPDX-License-Identifier: MIT
// The files one run writes (--record, --wav, --shots), behind one interface the run calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "host/core/script.h"

namespace host {

struct Options;

// What the run hands its outputs; made only by open_run_outputs, so a host that opens no
// outputs (the page, which takes no option that writes) links none of the writers: no PNG
// encoder, no deflate, no file writer.
class RunOutputs {
public:
    virtual ~RunOutputs() = default;   // unfinished: each part file is removed
    // The controller as the console read it.
    virtual void observe(uint64_t frame, const Pad &pad) = 0;
    // Vertical sync `frame` showed `rgba` (null: not drawn yet, the shot is black).
    virtual void shown(uint64_t frame, const uint32_t *rgba, int width, int height) = 0;
    virtual void audio(const int16_t *stereo, size_t frames) = 0;
    // One has failed; it said why, and the run should end.
    virtual bool failed() const = 0;
    // Completes them after the run's last frame; false when one could not be written in full
    // (it said why). Says which shots the run ended before, if none failed.
    virtual bool finish(uint64_t last_frame) = 0;
};

// Opens what the options ask for: the recording, the WAV, then the shot folder (made last: a
// folder made is the one step a refusal cannot take back). `out` stays null when none is
// asked for. False with the output and the reason in error, and nothing written: what was
// opened before the refusal is dropped with its part file.
bool open_run_outputs(const Options &options, std::unique_ptr<RunOutputs> &out,
                      std::string &error);

}  // namespace host
