// SPDX-License-Identifier: MIT
// The headless host: the console on virtual time, with nothing shown; the run does the rest.
#include "host/headless/headless.h"

#include "host/core/run.h"

namespace host {

namespace {

// Console time moves on at once, straight to its next event, so a run is a pure function of
// its options and its script; the pictures are wanted only for the shots.
class HeadlessHost final : public con::HostLink {
public:
    explicit HeadlessHost(Run &run) : run_(run) {}

    bool wait_until(con::Time) override { return true; }
    bool vsync(uint64_t frame, const uint32_t *rgba, int width, int height) override
    {
        return run_.vsync(frame, rgba, width, height);
    }
    bool wants_picture(uint64_t frame) override { return run_.wants_shot(frame); }
    // No script: a plugged-in controller with nothing held.
    Pad pad(uint64_t frame) override { return run_.pad(frame, [] { return Pad{}; }); }
    void audio(const int16_t *stereo, size_t frames) override { run_.audio(stereo, frames); }
    int64_t clock() override { return run_.clock(); }

private:
    Run &run_;
};

}  // namespace

std::unique_ptr<con::HostLink> make_headless(Run &run, std::string &)
{
    return std::make_unique<HeadlessHost>(run);
}

}  // namespace host
