// SPDX-License-Identifier: MIT
// The lesson service: how the console was started for a class, and what the game tells of one.
#pragma once

#include "console/kernel.h"

// How the console was started: the game reads it once, at start-up. A plain start is a game;
// a practice goes straight to the repair, one job after another, and a relaxed practice runs
// its oxygen countdown at half speed.
enum {
    LESSON_PLAY = 0,
    LESSON_PRACTICE = 1,
    LESSON_PRACTICE_RELAXED = 2,
};
int lessonGetMode(void);

// What the game reports as it happens. The service stamps each report with the console's
// time and hands it to whoever listens (a host's summary); a report changes nothing the
// game or the console shows.
enum {
    LESSON_SCENE = 1,      // the scene shown from now on: `count` is its number (below)
    LESSON_FIXED = 2,      // one resistor of a good repair: `bands` as set, `label` its value
    LESSON_REPAIRED = 3,   // a check that passed: `count` resistors, each reported as FIXED first
    LESSON_BUZZ = 4,       // a check that failed: `count` of the job's resistors are wrong
};
// The scene numbers a LESSON_SCENE report carries.
enum {
    LESSON_SCENE_FLIGHT = 0,
    LESSON_SCENE_REPAIR = 1,
    LESSON_SCENE_EXPLANATION = 2,
    LESSON_SCENE_GAME_OVER = 3,
};
typedef struct {
    u32 kind;
    u32 count;
    u32 bands[3];
    const char *label;   // may be null; copied by the service
} LessonEvent;
void lessonReport(const LessonEvent *event);
