// SPDX-License-Identifier: MIT
// The browser host's console link: declared here so the page's entry can make one.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/machine.h"
#include "host/colour/colour_assist.h"
#include "host/core/host.h"
#include "host/core/lesson/summary.h"
#include "host/core/pacer.h"
#include "host/core/run.h"

namespace host::web {

// The page's side of a run: the canvas, the keyboard and the Gamepad API, Web Audio, and the
// page's clock (or virtual time, for replays); the run follows and records the script and
// stops it.
class WebHost final : public con::HostLink {
public:
    explicit WebHost(Run &run);
    ~WebHost() override;

    bool wait_until(con::Time t) override;
    bool vsync(uint64_t frame, const uint32_t *rgba, int width, int height) override;
    bool wants_picture(uint64_t) override { return true; }
    Pad pad(uint64_t frame) override;
    void audio(const int16_t *stereo, size_t frames) override;
    int64_t clock() override { return run_.clock(); }

private:
    Run &run_;
    const bool virtual_time_;   // --headless: console time moves on at once
    Pacer pacer_;
    double last_yield_ = 0;
    ColourAssistChoice colour_;   // the filter on the picture shown, switched by F3 and F4
    // The largest picture the console shows (PAL), made opaque for the canvas.
    std::array<uint32_t, 640 * 512> picture_{};
    // The console's picture last shown, as it came, its size and the filter on it: a picture
    // equal to it is not made or drawn again.
    std::array<uint32_t, 640 * 512> shown_{};
    int shown_width_ = 0, shown_height_ = 0;
    ColourAssist shown_colour_{};
    bool shown_projector_ = false;
    // What was learnt: the game's reports, and whether the page shows the card now.
    LessonLog lesson_;
    uint32_t lesson_shown_ = 0;   // the game over whose card the page has (0: none up)
    // The controller as the console read it at pad_frame_ (once a frame).
    bool pad_read_ = false;
    uint64_t pad_frame_ = 0;
    Pad pad_now_;
};

}  // namespace host::web
