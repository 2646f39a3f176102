// SPDX-License-Identifier: MIT
// The browser host's console link: declared here so the page's entry can make one.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/machine.h"
#include "host/colour/colour_assist.h"
#include "host/core/host.h"
#include "host/core/script.h"

namespace host::web {

class WebHost final : public con::HostLink {
public:
    explicit WebHost(const Options &options);
    // Reads the controller script, if one was given. False with a one-line reason.
    bool start(std::string &error);

    bool wait_until(con::Time t) override;
    bool vsync(uint64_t frame, const uint32_t *rgba, int width, int height) override;
    bool wants_picture(uint64_t) override { return true; }
    Pad pad(uint64_t frame) override;
    void audio(const int16_t *stereo, size_t frames) override;
    int64_t clock() override { return clock_; }

private:
    Options options_;
    ScriptPlayer player_;
    bool scripted_ = false;
    int64_t clock_;
    bool started_ = false;
    double origin_ = 0;        // page time (ms) of console time 0
    double last_yield_ = 0;
    uint64_t rebases_ = 0;
    ColourAssistChoice colour_;   // the filter on the picture shown, switched by F3
    // The largest picture the console shows (PAL), made opaque for the canvas.
    std::array<uint32_t, 640 * 512> picture_{};
};

}  // namespace host::web
