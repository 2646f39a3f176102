// SPDX-License-Identifier: MIT
// A gamepad that exists only in this process, driven by a script: how tests drive the gamepad path.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

namespace host::sdl {

// A gamepad that exists only in this process (SDL's virtual joystick), plugged, pressed and
// pulled out by a script: how the end-to-end tests drive the gamepad path. Each line is
// "FRAME WHAT" (at that vertical sync) or "+MS WHAT" (that many milliseconds of wall time after
// the line before, which also runs while the game is paused). WHAT is plug, unplug,
// press BUTTON, release BUTTON or axis AXIS VALUE, with SDL's gamepad names (a, b, guide,
// dpup, leftx, ...). Set by VOLTWING_VIRTUAL_GAMEPAD=FILE.
class VirtualGamepad {
public:
    ~VirtualGamepad();
    bool load(const std::string &path, std::string &error);
    // Carries out the lines that are due; true when one was.
    bool step(uint64_t frame);

private:
    struct Line {
        bool wall = false;      // "+MS": after the line before, by the wall clock
        uint64_t at = 0;        // the frame, or the milliseconds
        std::string what, name;
        int value = 0;
    };
    bool run(const Line &line);
    std::vector<Line> lines_;
    size_t next_ = 0;
    uint32_t last_ms_ = 0;      // SDL_GetTicks() when the last line ran
    int device_ = -1;           // the attached device's index
    SDL_Joystick *joystick_ = nullptr;
};

}  // namespace host::sdl
