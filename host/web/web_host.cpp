// SPDX-License-Identifier: MIT
// The browser host: the console on a canvas, the keyboard and Gamepad API as the controller,
// Web Audio for the sound, paced by the page's clock (or on virtual time for replays).
#include "host/web/web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <utility>

#include "host/core/script.h"
#include "host/core/tables/stick.h"
#include "host/core/tables/tap_latch.h"

namespace host::web {

namespace {

// The rows [first, last) outside which two pictures of width x height are equal; empty when
// they are equal throughout.
std::pair<int, int> changed_rows(const uint32_t *a, const uint32_t *b, int width, int height)
{
    const size_t w = size_t(width);
    int first = 0, last = height;
    while (first < last && std::equal(a + first * w, a + (first + 1) * w, b + first * w))
        ++first;
    while (last > first && std::equal(a + (last - 1) * w, a + last * w, b + (last - 1) * w))
        --last;
    return {first, last};
}

}  // namespace

// ---- the page's side (host/web/shell.html defines window.voltwing) ----

// Shows one console picture (RGBA bytes, alpha already opaque).
// `same`: the very picture shown last, at another frame (nothing new to draw); else rows
// [first, last) are all that differ from it.
EM_JS(void, js_present, (const uint8_t *rgba, int width, int height, double frame, int same, int first, int last), {
    voltwing.present(HEAPU8, rgba, width, height, frame, same, first, last);
});
// The buttons the keyboard, the touch controls and the first gamepad hold now (the console's
// bits); and that read's gamepad axis 0 or 1 (the left stick, -1 to 1, 0 at rest).
EM_JS(int, js_buttons, (), { return voltwing.buttons(); });
EM_JS(double, js_axis, (int i), { return voltwing.axis(i); });
// Queues console sound: interleaved 16-bit stereo frames at 44,100 Hz.
EM_JS(void, js_audio, (const int16_t *stereo, int frames), {
    voltwing.audio(HEAP16, stereo >> 1, frames);
});
EM_JS(void, js_vsync, (double frame, double console_ms), { voltwing.vsync(frame, console_ms); });
EM_JS(int, js_quit_requested, (), { return voltwing.quitRequested ? 1 : 0; });
// How often F3 was pressed since the last call; the note that names the filter now in force.
EM_JS(int, js_colour_presses, (), { return voltwing.takeColourPresses(); });
EM_JS(void, js_note, (const char *text), { voltwing.note(UTF8ToString(text)); });
// The filter now in force, by name, for the page to keep for the next visit.
EM_JS(void, js_colour_assist, (const char *name), { voltwing.colourAssist(UTF8ToString(name)); });
// How often F4 was pressed since the last call; the projector view now in force, to keep.
EM_JS(int, js_projector_presses, (), { return voltwing.takeProjectorPresses(); });
EM_JS(void, js_projector, (int on), { voltwing.projector(on !== 0); });
// Paused (a hidden tab, P, the pause button): the page calls back once it resumes, with no
// timer in between.
EM_JS(int, js_paused, (), { return voltwing.paused ? 1 : 0; });
EM_ASYNC_JS(void, js_wait_resumed, (), { await voltwing.whenResumed(); });
// The summary card's lines, one a line, over the page's copy of the game-over screen; empty
// takes it down. The page keeps the last one as the last session.
EM_JS(void, js_summary, (const char *lines), { voltwing.summary(UTF8ToString(lines)); });

namespace {

// On virtual time the page still gets control this often, so it keeps drawing and answering.
constexpr double YIELD_EVERY_MS = 15;

// Buttons the page saw pressed (a key, a finger) since the console last read the controller.
TapLatch taps;

// What the controller did this power-on, as a controller script; the page may read it after
// the run has ended.
struct Recording {
    std::string lines;
    PadChanges changes;
} recording;

}  // namespace

extern "C" {

// A press on the page: seen by the console's next read even when let go before it.
EMSCRIPTEN_KEEPALIVE void voltwing_press(int buttons) { taps.press(uint16_t(buttons)); }

// The run's controller script so far: one line per change, and the end mark at the last frame
// shown. Valid until the next call.
EMSCRIPTEN_KEEPALIVE const char *voltwing_recording()
{
    static std::string text;
    const std::string pending = recording.changes.pending();
    text = recording.lines + (pending.empty() ? "" : pending + "\n") +
           format_end_line(recording.changes.last_frame()) + "\n";
    return text.c_str();
}

}  // extern "C"

WebHost::WebHost(Run &run)
    : run_(run), virtual_time_(run.options().headless),
      colour_(run.options().colour_assist, run.options().projector), lesson_(run.options().practice)
{
    lesson_.listen();
    const std::string mode = format_mode_line(run.options().practice);
    recording.lines = "# recorded by the page\n" + (mode.empty() ? "" : mode + "\n");
}

WebHost::~WebHost() { LessonLog::unlisten(); }

bool WebHost::wait_until(con::Time t)
{
    if (js_quit_requested())
        return false;
    double now = emscripten_get_now();
    if (virtual_time_) {
        // Virtual time: console time moves on at once; the page gets a turn now and then.
        if (now - last_yield_ >= YIELD_EVERY_MS) {
            emscripten_sleep(0);
            last_yield_ = emscripten_get_now();
        }
        return !js_quit_requested();
    }
    if (js_paused()) {
        // The console's clock stops: no vsync, no sound, no countdown until the page resumes,
        // and then it goes on from where it stood.
        const auto paused_at = Pacer::Clock::now();
        js_wait_resumed();
        if (js_quit_requested())
            return false;
        pacer_.hold(Pacer::Clock::now() - paused_at);
        now = emscripten_get_now();
    }
    const auto clock_now = Pacer::Clock::now();
    const double left =
        std::chrono::duration<double, std::milli>(pacer_.due(t, clock_now) - clock_now).count();
    if (left >= 1) {
        // The page's timers are coarse; wake a little early and let the last part pass.
        emscripten_sleep(unsigned(left));
        last_yield_ = emscripten_get_now();
    } else if (now - last_yield_ >= 4 * YIELD_EVERY_MS) {
        emscripten_sleep(0);
        last_yield_ = emscripten_get_now();
    }
    return !js_quit_requested();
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
        const bool kept = width == shown_width_ && height == shown_height_ &&
                          colour_.kind() == shown_colour_ && colour_.projector() == shown_projector_;
        const auto [first, last] =
            kept ? changed_rows(rgba, shown_.data(), width, height) : std::pair<int, int>{0, height};
        const bool same = first >= last;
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
                   same, first, last);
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
    js_vsync(double(frame), double(con::now()) / 1e6);
    recording.changes.frame_shown(frame);
    return run_.vsync(frame, rgba, width, height);
}

con::HostLink::Pad WebHost::pad(uint64_t frame)
{
    // Read once a frame, as a script is: a tap lasts the whole frame.
    const Pad p = run_.pad(frame, [this, frame] {
        if (!pad_read_ || frame != pad_frame_) {
            pad_now_.buttons = taps.read(uint16_t(js_buttons()));
            pad_now_.lx = stick_axis_share(js_axis(0));
            pad_now_.ly = stick_axis_share(js_axis(1));
            pad_read_ = true;
            pad_frame_ = frame;
        }
        return pad_now_;
    });
    if (const std::string line = recording.changes.observe(frame, p); !line.empty())
        recording.lines += line + "\n";
    return p;
}

void WebHost::audio(const int16_t *stereo, size_t frames)
{
    if (frames > 0)
        js_audio(stereo, int(frames));
}

}  // namespace host::web
