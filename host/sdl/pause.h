// SPDX-License-Identifier: MIT
// The window's pause: why it was taken, when the console stood still, and what goes on.
#pragma once

#include <chrono>
#include <string>

#include "host/sdl/input/keys.h"

namespace host::sdl {

// A pause is taken at once (the sound stops, the card shows) but the console stands still only
// from the end of the frame it is in, when the host stops stepping it; going on before then
// leaves its clock as it was.
class Pause {
public:
    using Clock = std::chrono::steady_clock;
    enum class Cause { key, guide, focus };

    bool on() const { return on_; }
    Cause cause() const { return cause_; }
    void take(Cause cause)
    {
        on_ = true;
        cause_ = cause;
    }
    // The host stopped stepping the console, at `now`: true the first time in this pause.
    bool stand_still(Clock::time_point now);
    // Goes on at `now`: how long the console stood still (zero when it never did).
    Clock::duration go_on(Clock::time_point now);
    // Whether the console stands still now.
    bool standing() const { return standing_; }
    // All the time the console stood still, for the frames-per-second figure.
    Clock::duration total() const { return total_; }
    // The pause card's line: the keys that go on for this pause and the gamepad's Guide
    // ("F1, P, Pause or Guide goes on"), or any key after a focus loss.
    std::string resume_line(const KeyMap &keys) const;

private:
    bool on_ = false;
    Cause cause_ = Cause::key;
    bool standing_ = false;
    Clock::time_point since_;
    Clock::duration total_{};
};

}  // namespace host::sdl
