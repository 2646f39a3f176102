// SPDX-License-Identifier: MIT
// The lesson service: the start mode the host chose and the game's reports, handed to a listener.
#include "console/lesson.h"
#include "console/control/lesson.h"
#include "console/control/memory.h"

namespace {

// The host's, set before power-on and kept over power-ons and snapshots.
con::LessonMode mode CON_HOST_STATIC = con::LessonMode::play;
con::LessonListener listener CON_HOST_STATIC = nullptr;
void *listener_ctx CON_HOST_STATIC = nullptr;

// A label is the game's own short text; one longer than this is cut, never read past.
constexpr size_t LABEL_MAX = 32;

}  // namespace

int lessonGetMode(void) { return int(mode); }

void lessonReport(const LessonEvent *event)
{
    if (event == nullptr || listener == nullptr)
        return;
    // A call into the host: what it keeps of the report is its own, not the machine's.
    con::memory::HostScope host;
    con::LessonNote note;
    note.kind = event->kind;
    note.count = event->count;
    for (int i = 0; i < 3; i++)
        note.bands[i] = event->bands[i];
    if (event->label != nullptr) {
        size_t n = 0;
        while (n < LABEL_MAX && event->label[n] != '\0')
            n++;
        note.label.assign(event->label, n);
    }
    note.time = con::powered() ? con::now() : 0;
    note.frame = con::powered() ? con::frame() : 0;
    listener(note, listener_ctx);
}

namespace con {

void lesson_set_mode(LessonMode m) { mode = m; }
LessonMode lesson_mode() { return mode; }

void lesson_set_listener(LessonListener fn, void *ctx)
{
    listener = fn;
    listener_ctx = ctx;
}

}  // namespace con
