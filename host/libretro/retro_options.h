// SPDX-License-Identifier: MIT
// The core's options as the frontend shows them: region, colour assist, music, projector view,
// practice.
#pragma once

#include <libretro.h>

#include "console/control/lesson.h"
#include "console/machine.h"
#include "host/colour/colour_assist.h"

namespace host::retro {

struct CoreOptions {
    con::Region region = con::Region::ntsc;         // at the next power-on
    ColourAssist colour_assist = ColourAssist::none; // on the picture handed to the frontend
    bool music = true;
    bool projector = false;                          // the projector view on that picture
    con::LessonMode practice = con::LessonMode::play;   // at the next power-on
    bool practice_unknown = false;   // the frontend gave a practice value the core does not know
};

// Tells the frontend the options: the v2 interface where it has one, else v1, else the
// oldest list of variables.
void declare_options(retro_environment_t environ_cb);
// Reads the options' values as the frontend holds them now; a value it does not give, or
// one the core does not know, leaves the default.
CoreOptions read_options(retro_environment_t environ_cb);

}  // namespace host::retro
