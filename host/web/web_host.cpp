// SPDX-License-Identifier: MIT
// The browser host: the console on a canvas, the keyboard and Gamepad API as the controller,
// Web Audio for the sound, paced by the page's clock (or on virtual time for replays).
#include "host/web/web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "console/pad.h"

namespace host::web {

// ---- the page's side (host/web/shell.html defines window.voltwing) ----

// Shows one console picture (RGBA bytes, alpha already opaque).
// `same`: the very picture shown last, at another frame (nothing new to draw).
EM_JS(void, js_present, (const uint8_t *rgba, int width, int height, double frame, int same), {
    voltwing.present(HEAPU8, rgba, width, height, frame, same);
});
// The buttons the keyboard, the touch controls and the first gamepad hold at a frame (the
// console's bits; a tap since the last frame's read counts as held for one frame); and the
// left stick, lx | ly << 8 (each 0..255, 128 at rest).
EM_JS(int, js_buttons, (double frame), { return voltwing.buttons(frame); });
EM_JS(int, js_stick, (), { return voltwing.stick(); });
// Queues console sound: interleaved 16-bit stereo frames at 44,100 Hz.
EM_JS(void, js_audio, (const int16_t *stereo, int frames), {
    voltwing.audio(HEAP16, stereo >> 1, frames);
});
EM_JS(void, js_vsync, (double frame, double console_ms), { voltwing.vsync(frame, console_ms); });
// How often F3 was pressed since the last call; the note that names the filter now in force.
EM_JS(int, js_colour_presses, (), { return voltwing.takeColourPresses(); });
EM_JS(void, js_note, (const char *text), { voltwing.note(UTF8ToString(text)); });
// The filter now in force, by name, for the page to keep for the next visit.
EM_JS(void, js_colour_assist, (const char *name), { voltwing.colourAssist(UTF8ToString(name)); });
// How often F4 was pressed since the last call; the projector view now in force, to keep.
EM_JS(int, js_projector_presses, (), { return voltwing.takeProjectorPresses(); });
EM_JS(void, js_projector, (int on), { voltwing.projector(on !== 0); });
// The summary card's lines, one a line, over the page's copy of the game-over screen; empty
// takes it down. The page keeps the last one as the last session.
EM_JS(void, js_summary, (const char *lines), { voltwing.summary(UTF8ToString(lines)); });

namespace {

// On virtual time the page still gets control this often, so it keeps drawing and answering;
// on real time, behind the clock, four times as seldom.
constexpr double YIELD_EVERY_MS = 15;
// A step runs the console through its next frame, so it is due when the frame before it ends,
// and the browser's frame (60 Hz, against the console's 59.94) that comes up to 16 ms before
// that steps it: every block of the frame's sound is mixed before it is due at the speakers,
// never after, and a turn steps one frame.
constexpr double EARLY_MS = 16;

}  // namespace

WebHost::WebHost(Run &run)
    : run_(run), virtual_time_(run.options().headless),
      colour_(run.options().colour_assist, run.options().projector), lesson_(run.options().practice)
{
    lesson_.listen();
}

WebHost::~WebHost() { LessonLog::unlisten(); }

double WebHost::next_frame_in()
{
    if (virtual_time_)
        return 0;
    const auto now = Pacer::Clock::now();
    return std::chrono::duration<double, std::milli>(pacer_.due(last_vsync_, now) - now).count() -
           EARLY_MS;
}

double WebHost::turn_ms() const { return virtual_time_ ? YIELD_EVERY_MS : 4 * YIELD_EVERY_MS; }

void WebHost::pause(bool paused)
{
    if (paused == paused_)
        return;
    paused_ = paused;
    const auto now = Pacer::Clock::now();
    if (paused)
        paused_at_ = now;
    else
        pacer_.hold(now - paused_at_);
}

bool WebHost::vsync(uint64_t frame, const uint32_t *rgba, int width, int height)
{
    const size_t n = size_t(width) * height;
    if (int presses = js_colour_presses(); presses > 0) {
        while (presses-- > 0)
            colour_.cycle();
        js_note(colour_assist_label(colour_.kind()));
        js_colour_assist(colour_assist_name(colour_.kind()));
    }
    if (int presses = js_projector_presses(); presses > 0) {
        colour_.set_projector(colour_.projector() != (presses % 2 == 1));
        js_note(projector_label(colour_.projector()));
        js_projector(colour_.projector());
    }
    if (rgba && n <= picture_.size()) {
        const bool same = width == shown_width_ && height == shown_height_ &&
                          colour_.kind() == shown_colour_ &&
                          colour_.projector() == shown_projector_ && std::equal(rgba, rgba + n, shown_.data());
        if (!same) {
            std::copy(rgba, rgba + n, shown_.data());
            shown_width_ = width;
            shown_height_ = height;
            shown_colour_ = colour_.kind();
            shown_projector_ = colour_.projector();
            // The console's alpha (0..128) means nothing to a television: the picture is opaque.
            for (size_t i = 0; i < n; ++i)
                picture_[i] = rgba[i] | 0xFF000000u;
            if (const ColourFilter *filter = colour_.filter())
                filter->apply(picture_.data(), picture_.data(), n);
        }
        js_present(reinterpret_cast<const uint8_t *>(picture_.data()), width, height, double(frame),
                   same);
    }
    if (lesson_.over() && lesson_shown_ != lesson_.overs()) {
        lesson_shown_ = lesson_.overs();
        std::string lines;
        for (const std::string &line : summary_lines(lesson_.summary()))
            lines += line + "\n";
        js_summary(lines.c_str());
    } else if (!lesson_.over() && lesson_shown_ != 0) {
        lesson_shown_ = 0;
        js_summary("");
    }
    last_vsync_ = con::now();
    js_vsync(double(frame), double(con::now()) / 1e6);
    return run_.vsync(frame, rgba, width, height);
}

con::HostLink::Pad WebHost::pad(uint64_t frame)
{
    return run_.pad(frame, [frame] {
        Pad p;
        p.buttons = uint16_t(js_buttons(double(frame)));
        const int stick = js_stick();
        p.lx = uint8_t(stick & 0xFF);
        p.ly = uint8_t((stick >> 8) & 0xFF);
        return p;
    });
}

void WebHost::audio(const int16_t *stereo, size_t frames)
{
    if (frames > 0)
        js_audio(stereo, int(frames));
}

}  // namespace host::web
