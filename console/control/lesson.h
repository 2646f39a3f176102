// SPDX-License-Identifier: MIT
// What hosts and tests set and hear of the lesson service: the start mode and the game's reports.
#pragma once

#include <cstdint>
#include <string>

#include "console/machine.h"

namespace con {

// The mode the game reads at start-up (lessonGetMode). Set before power-on; it holds for
// every later power-on until set again.
enum class LessonMode { play = 0, practice = 1, relaxed = 2 };
void lesson_set_mode(LessonMode mode);
LessonMode lesson_mode();

// One report of the game (console/lesson.h), with the console time and frame it came at.
struct LessonNote {
    uint32_t kind = 0;
    uint32_t count = 0;
    uint32_t bands[3] = {};
    std::string label;
    Time time = 0;
    uint64_t frame = 0;
};
// Called on the console's thread that reported, in the order of the reports; it must not
// block or call into the console. Null: the reports go nowhere. Held across power-ons.
using LessonListener = void (*)(const LessonNote &note, void *ctx);
void lesson_set_listener(LessonListener fn, void *ctx);

}  // namespace con
