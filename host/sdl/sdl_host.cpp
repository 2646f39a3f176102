// SPDX-License-Identifier: MIT
// The SDL host: the console in a real window with sound, a gamepad or the keyboard, in real time.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "host/core/files/files.h"
#include "host/core/host.h"
#include "host/core/outputs.h"
#include "host/core/script.h"
#include "host/sdl/audio.h"
#include "host/sdl/icon.h"
#include "host/sdl/overlay.h"
#include "host/sdl/input/pad.h"
#include "host/sdl/renderer.h"
#include "host/sdl/screenshots.h"
#include "host/sdl/sdl_host.h"
#include "host/sdl/settings.h"
#include "host/sdl/input/virtual_pad.h"

namespace host {

namespace {

using Clock = std::chrono::steady_clock;

// Behind by more than this, the console is put back on the wall clock instead of racing
// through the missed frames (a dragged window, a stopped process, a slow machine).
constexpr auto MAX_BEHIND = std::chrono::milliseconds(100);
constexpr int ICON_MAX_SIDE = 256;

// SDL turns SIGINT and SIGTERM into a quit event; SIGHUP (the terminal the game was started from
// closed) it leaves to its default action, which would end the process with the recording and
// the sound still in their part files. It ends the run as the close button does.
volatile sig_atomic_t hung_up = 0;

void on_hangup(int) { hung_up = 1; }

void catch_hangup()
{
    struct sigaction old;
    // Started under nohup: the hang-up stays ignored.
    if (sigaction(SIGHUP, nullptr, &old) != 0 || old.sa_handler == SIG_IGN)
        return;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_hangup;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGHUP, &sa, nullptr);
}
constexpr int MAX_SCALE = 16;

// The wait between frames wakes up early by less than this rather than sleep again: the
// console's next event is as good as due.
constexpr auto DUE = std::chrono::milliseconds(1);
// With a joystick open the wait sleeps in pieces of this.
constexpr auto JOYSTICK_SLICE = std::chrono::milliseconds(4);
// While the console runs ahead of nothing to wait for, events are still looked at this often.
constexpr auto PUMP_EVERY = std::chrono::milliseconds(8);
// The paused screen is drawn again this often (the volume box goes away on its own).
constexpr int PAUSED_REDRAW_MS = 250;
constexpr auto VOLUME_SHOWN = std::chrono::milliseconds(1500);
// A focus lost this soon after switching full screen is the switch's, not the player's.
constexpr auto SWITCH_SETTLES = std::chrono::milliseconds(1000);
constexpr auto NOTE_SHOWN = std::chrono::milliseconds(2000);
constexpr int VOLUME_STEP = 10;

std::string current_dir()
{
    char buf[PATH_MAX];
    if (getcwd(buf, sizeof buf))
        return buf;
    return ".";
}

class SdlHost final : public con::HostLink, public Finishing {
public:
    ~SdlHost() override;
    bool open(const Options &options, std::string &error);

    bool wait_until(con::Time t) override;
    bool vsync(uint64_t frame, const uint32_t *rgba, int width, int height) override;
    bool wants_picture(uint64_t) override { return true; }
    Pad pad(uint64_t frame) override;
    void audio(const int16_t *stereo, size_t frames) override;
    int64_t clock() override { return clock_; }
    void finish() override;
    bool succeeded() const override { return !failed_; }

private:
    enum class PauseCause { key, focus };
    void load_settings(const Options &options);
    void pump();
    void handle(const SDL_Event &event);
    void action(sdl::Action a);
    void pause(PauseCause cause);
    void resume();
    void wait_paused();
    void change_volume(int step);
    void toggle_fullscreen();
    void load_icon();
    void present();
    // The console's picture into the window's texture, through the colour-assist filter.
    void upload(const uint32_t *rgba, int width, int height);
    void screenshot(uint64_t frame, const uint32_t *rgba, int width, int height);
    void write_shot(uint64_t frame, const uint32_t *rgba, int width, int height);
    SDL_Rect picture_rect(int width, int height) const;

    // Declared first so that it is destroyed last, after every member that holds an SDL thing.
    struct Library {
        bool up = false;
        ~Library()
        {
            if (up)
                SDL_Quit();
        }
    } sdl_;
    Options options_;
    std::string start_dir_;
    int64_t clock_ = 0;
    SDL_Window *window_ = nullptr;
    SDL_Renderer *renderer_ = nullptr;
    SDL_Texture *texture_ = nullptr;
    int tex_w_ = 0, tex_h_ = 0;
    bool fullscreen_ = false;
    bool quit_ = false;
    // The close button, SDL's quit event, or a hang-up.
    bool quitting()
    {
        if (hung_up)
            quit_ = true;
        return quit_;
    }
    bool shot_wanted_ = false;
    bool icon_tried_ = false;
    bool finished_ = false;
    bool failed_ = false;   // an output (--record, --wav, --shots) could not be written

    // Pause: the console waits inside wait_until, so its clock, its vsyncs and its sound stop.
    bool paused_ = false;
    PauseCause pause_cause_ = PauseCause::key;
    Clock::time_point paused_at_;
    Clock::duration paused_for_{};
    Clock::time_point switched_at_;            // the last switch to or from full screen
    bool guide_ = false;
    int volume_ = 100;
    Clock::time_point volume_until_;
    ColourAssistChoice colour_;
    Clock::time_point colour_until_;   // the note naming the filter shows until then
    std::vector<uint32_t> filtered_;
    int scale_ = 2;
    bool resized_ = false;

    SettingsFile settings_;
    std::optional<Clock::time_point> start_;   // the wall time of console time 0
    Clock::time_point last_pump_;
    uint64_t rebases_ = 0;
    uint64_t frames_ = 0;
    uint64_t frame_ = 0;                       // the last vsync's number
    Clock::time_point first_vsync_, last_vsync_;
    std::vector<uint32_t> last_picture_;       // for F12 while paused
    int last_w_ = 0, last_h_ = 0;

    sdl::Audio audio_;
    sdl::Controller controller_;
    sdl::Overlay overlay_;
    std::unique_ptr<sdl::VirtualGamepad> virtual_pad_;
    std::unique_ptr<ScriptPlayer> player_;
    std::unique_ptr<ScriptRecorder> recorder_;
    WavWriter wav_;
    std::vector<uint8_t> shot_row_;
    std::vector<uint32_t> black_;
};

SdlHost::~SdlHost()
{
    finish();
    // The members close the audio device and the gamepad afterwards; SDL itself goes last.
    if (texture_)
        SDL_DestroyTexture(texture_);
    if (renderer_)
        SDL_DestroyRenderer(renderer_);
    if (window_)
        SDL_DestroyWindow(window_);
}

void SdlHost::load_settings(const Options &options)
{
    std::vector<std::string> problems;
    const std::string path = settings_path();
    if (!path.empty())
        settings_.load(path, problems);
    for (const SettingsFile::KeyLine &k : settings_.keys) {
        std::string why;
        if (!controller_.keys.bind(k.action, k.value, why))
            settings_.reject(k.line, why, problems);
    }
    // A file of nothing but damage says so in a few lines, not thousands.
    constexpr size_t MAX_SAID = 8;
    for (size_t i = 0; i < problems.size() && i < MAX_SAID; ++i)
        std::fprintf(stderr, "voltwing: settings: %s\n", problems[i].c_str());
    if (problems.size() > MAX_SAID)
        std::fprintf(stderr, "voltwing: settings: %zu more lines not understood; ignored\n",
                     problems.size() - MAX_SAID);
    if (!settings_.refusal().empty())
        std::fprintf(stderr, "voltwing: settings: %s\n", settings_.refusal().c_str());
    // An action left with no key cannot be done from the keyboard (with Start gone, the
    // explanation screen could never be left).
    for (sdl::Action a : controller_.keys.lost())
        std::fprintf(stderr, "voltwing: settings: no key does %s (key.%s names none)\n",
                     sdl::KeyMap::label(a), sdl::KeyMap::name(a));
    // What the command line says wins over the file.
    scale_ = options.scale > 0 ? options.scale : settings_.scale.value_or(0);
    fullscreen_ = options.fullscreen || settings_.fullscreen.value_or(false);
    volume_ = settings_.volume.value_or(100);
    colour_.set(options.colour_assist_set ? options.colour_assist
                                          : settings_.colour_assist.value_or(ColourAssist::none));
}

bool SdlHost::open(const Options &options, std::string &error)
{
    options_ = options;
    start_dir_ = current_dir();
    clock_ = options.clock_set ? options.clock : real_clock();

    if (!options.input.empty()) {
        std::vector<ScriptEntry> entries;
        if (!load_script(options.input, entries, error))
            return false;
        player_ = std::make_unique<ScriptPlayer>(std::move(entries));
    }
    if (!options.record.empty()) {
        recorder_ = std::make_unique<ScriptRecorder>();
        if (!recorder_->open(options.record, error))
            return false;
        // The game's random numbers come from the clock: a replay needs the same one.
        if (!options.clock_set)
            std::fprintf(stderr, "voltwing: recording to %s; replay it with --clock %" PRId64
                                 "\n", options.record.c_str(), clock_);
    }
    if (!options.wav.empty() && !wav_.open(options.wav, error))
        return false;
    if (!options.shots.empty() && !make_shot_dir(options.shot_dir, error))
        return false;
    const char *gamepad_script = std::getenv("VOLTWING_VIRTUAL_GAMEPAD");
    if (gamepad_script && *gamepad_script) {
        virtual_pad_ = std::make_unique<sdl::VirtualGamepad>();
        if (!virtual_pad_->load(gamepad_script, error))
            return false;
    }
    load_settings(options);

    // With no display SDL falls back on drivers that show nothing, and the game would play
    // unseen. Those drivers are for tests, so they are used only when asked for by name (as
    // any other driver may be, for a display that is not X11 or Wayland). Refused before SDL
    // starts, which would only add its own complaints about the missing display.
    const char *asked = std::getenv("SDL_VIDEODRIVER");
    const bool driver_asked = asked && *asked;
    auto set = [](const char *name) {
        const char *v = std::getenv(name);
        return v && *v;
    };
    if (!driver_asked && !set("DISPLAY") && !set("WAYLAND_DISPLAY")) {
        error = "cannot open a window: no display (neither DISPLAY nor WAYLAND_DISPLAY is "
                "set); try --headless";
        return false;
    }

    // Nearest-neighbour: the console's pixels stay crisp at any size.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    // SDL's own renderer puts its picture straight into the window (shared memory on X11),
    // not through an OpenGL texture, which without a graphics driver is drawn by the processor.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = std::string("cannot open a window (") + SDL_GetError() + "); try --headless";
        return false;
    }
    sdl_.up = true;
    catch_hangup();
    // A display that would not open leaves SDL on one of those drivers all the same.
    const char *driver = SDL_GetCurrentVideoDriver();
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
        !driver_asked) {
        error = std::string("cannot open a window: no display, only SDL's '") + driver +
                "' driver, which shows nothing; try --headless";
        return false;
    }

    // The console is not powered on yet: the picture's size follows the region asked for.
    const int width = 640, height = options.region == con::Region::pal ? 512 : 448;
    int scale = scale_;
    if (scale <= 0) {
        // The largest whole scale that fits the desktop, but not more than 2.
        scale = 2;
        SDL_Rect usable;
        if (SDL_GetDisplayUsableBounds(0, &usable) == 0)
            scale = std::clamp(std::min(usable.w / width, usable.h / height), 1, 2);
    }
    scale_ = scale = std::clamp(scale, 1, MAX_SCALE);
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (fullscreen_)
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow("Voltwing", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               width * scale, height * scale, flags);
    if (!window_) {
        error = std::string("cannot open a window (") + SDL_GetError() + "); try --headless";
        return false;
    }
    SDL_SetWindowMinimumSize(window_, width / 4, height / 4);
    // Pacing is ours (the console's 59.94 Hz): the renderer must not wait for the monitor.
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    // OpenGL drawn by the processor (a machine or a virtual display without a graphics
    // driver) costs several times what SDL's own renderer does for one scaled picture.
    const char *renderer_asked = std::getenv("SDL_RENDER_DRIVER");
    if (renderer_ && !(renderer_asked && *renderer_asked) && sdl::drawn_by_processor(renderer_)) {
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
    }
    if (!renderer_)
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) {
        error = std::string("cannot draw in the window (") + SDL_GetError() +
                "); try --headless";
        return false;
    }
    SDL_ShowCursor(SDL_DISABLE);
    overlay_.open(renderer_);

    // The gamepad is read even when the window has no keyboard focus (a window system that
    // gives none, such as SDL's dummy driver); losing the focus pauses the game anyway.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        std::fprintf(stderr, "voltwing: no gamepad support (%s); the keyboard plays\n",
                     SDL_GetError());
    audio_.open();
    audio_.set_volume(volume_);
    last_pump_ = Clock::now();
    return true;
}

void SdlHost::finish()
{
    if (finished_)
        return;
    finished_ = true;
    if (!failed_)
        report_shots_not_reached(options_.shots, frame_);
    if (recorder_ && !recorder_->finish()) {
        std::fprintf(stderr, "voltwing: %s\n", recorder_->error().c_str());
        failed_ = true;
    }
    if (wav_.is_open() && !wav_.finish()) {
        std::fprintf(stderr, "voltwing: %s\n", wav_.error().c_str());
        failed_ = true;
    }
    if (resized_ && !fullscreen_ && scale_ != settings_.scale.value_or(0))
        settings_.set("scale", std::to_string(scale_));
    if (settings_.changed()) {
        std::string error;
        if (!settings_.save(error))
            std::fprintf(stderr, "voltwing: settings not saved: %s\n", error.c_str());
    }
    if (frames_ >= 2) {
        // Time spent paused is no time the console ran.
        const double seconds =
            std::chrono::duration<double>(last_vsync_ - first_vsync_ - paused_for_).count();
        if (seconds > 0)
            std::fprintf(stderr, "voltwing: %.1f frames per second (%" PRIu64
                                 " frames in %.2f s)\n",
                         double(frames_ - 1) / seconds, frames_, seconds);
    }
    if (audio_.playing() && frames_ > 120)
        std::fprintf(stderr, "voltwing: sound: a block waited %.1f ms for the device on average, "
                             "%.1f ms at most, after the first second\n",
                     audio_.mean_ahead() * 1000.0 / 44100.0,
                     double(audio_.max_ahead()) * 1000.0 / 44100.0);
    if (audio_.playing() && (audio_.underruns() || audio_.dropped()))
        std::fprintf(stderr, "voltwing: sound: %" PRIu64 " underruns, %" PRIu64
                             " frames dropped to keep up\n",
                     audio_.underruns(), audio_.dropped());
    if (rebases_)
        std::fprintf(stderr, "voltwing: fell behind the clock %" PRIu64 " times\n", rebases_);
    // The process ends without running destructors: stop the sound cleanly now.
    audio_.close();
}

void SdlHost::action(sdl::Action a)
{
    using sdl::Action;
    switch (a) {
    case Action::pause:
        if (paused_)
            resume();
        else
            pause(PauseCause::key);
        break;
    case Action::guide:
        guide_ = !guide_;
        break;
    case Action::volume_down:
        change_volume(-VOLUME_STEP);
        break;
    case Action::volume_up:
        change_volume(VOLUME_STEP);
        break;
    case Action::fullscreen:
        toggle_fullscreen();
        break;
    case Action::screenshot:
        shot_wanted_ = true;   // taken at the next vertical sync, from the picture itself
        break;
    case Action::colour_assist:
        settings_.set("colour-assist", colour_assist_name(colour_.cycle()));
        colour_until_ = Clock::now() + NOTE_SHOWN;
        // While paused no vsync comes to show it: the last picture goes up again.
        if (texture_ && !last_picture_.empty())
            upload(last_picture_.data(), last_w_, last_h_);
        break;
    default:
        break;
    }
}

void SdlHost::handle(const SDL_Event &event)
{
    controller_.handle(event);
    switch (event.type) {
    case SDL_QUIT:
        quit_ = true;
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
            quit_ = true;
        } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
            SDL_ShowCursor(SDL_DISABLE);
        } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            SDL_ShowCursor(SDL_ENABLE);
            // Looking away must not lose the game. Some window managers take the focus away
            // for a moment while a window goes full screen or back: that is no looking away.
            if (!paused_ && Clock::now() - switched_at_ > SWITCH_SETTLES)
                pause(PauseCause::focus);
        } else if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && !fullscreen_ &&
                   Clock::now() - switched_at_ > SWITCH_SETTLES) {
            // What the window's size says for next time: the whole scale it holds (not the
            // sizes it passes through while full screen comes and goes).
            int w = 0, h = 0;
            SDL_GetWindowSize(window_, &w, &h);
            const int picture_h = options_.region == con::Region::pal ? 512 : 448;
            const int fits = std::clamp(std::min(w / 640, h / picture_h), 1, MAX_SCALE);
            resized_ |= fits != scale_;
            scale_ = fits;
        }
        if (paused_)
            present();   // uncovered or resized: the paused screen is drawn again
        break;
    case SDL_KEYDOWN: {
        if (event.key.repeat)
            break;
        const SDL_Scancode key = event.key.keysym.scancode;
        const sdl::Action a = controller_.keys.at(key);
        if ((key == SDL_SCANCODE_RETURN || key == SDL_SCANCODE_KP_ENTER) &&
            (event.key.keysym.mod & KMOD_ALT)) {
            toggle_fullscreen();
        } else if (paused_ && pause_cause_ == PauseCause::focus && a != sdl::Action::pause) {
            // Back from another window, any key goes on; it presses nothing until let go.
            controller_.keys.swallow(key, true);
            resume();
        } else if (paused_ && sdl::KeyMap::button(a)) {
            // The console sees nothing while paused.
        } else {
            action(a);
        }
        if (paused_)
            present();
        break;
    }
    case SDL_KEYUP:
        controller_.keys.swallow(event.key.keysym.scancode, false);
        break;
    case SDL_CONTROLLERBUTTONDOWN:
        if (!controller_.from_gamepad(event))
            break;
        if (event.cbutton.button == SDL_CONTROLLER_BUTTON_GUIDE)
            action(sdl::Action::pause);
        else if (paused_ && pause_cause_ == PauseCause::focus &&
                 SDL_GetKeyboardFocus() == window_)
            resume();
        break;
    default:
        break;
    }
}

void SdlHost::pump()
{
    last_pump_ = Clock::now();
    SDL_Event event;
    while (SDL_PollEvent(&event))
        handle(event);
    if (paused_)
        wait_paused();
}

void SdlHost::pause(PauseCause cause)
{
    paused_ = true;
    pause_cause_ = cause;
    paused_at_ = Clock::now();
    audio_.pause(true);
    std::fprintf(stderr, "voltwing: paused at frame %" PRIu64 "\n", frame_);
    present();
}

void SdlHost::resume()
{
    paused_ = false;
    // The console's clock stood still: its time 0 moves on by the time spent paused.
    const auto paused_for = Clock::now() - paused_at_;
    paused_for_ += paused_for;
    if (start_)
        *start_ += paused_for;
    audio_.pause(false);
    std::fprintf(stderr, "voltwing: resumed at frame %" PRIu64 "\n", frame_);
    present();
}

void SdlHost::wait_paused()
{
    while (paused_ && !quitting()) {
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, PAUSED_REDRAW_MS))
            handle(event);
        else
            present();
        if (shot_wanted_ && !last_picture_.empty()) {
            shot_wanted_ = false;
            screenshot(frame_, last_picture_.data(), last_w_, last_h_);
        }
        if (virtual_pad_)
            virtual_pad_->step(frame_);
    }
    last_pump_ = Clock::now();
}

void SdlHost::change_volume(int step)
{
    volume_ = std::clamp((volume_ + step) / VOLUME_STEP * VOLUME_STEP, 0, 100);
    audio_.set_volume(volume_);
    settings_.set("volume", std::to_string(volume_));
    volume_until_ = Clock::now() + VOLUME_SHOWN;
}

void SdlHost::toggle_fullscreen()
{
    switched_at_ = Clock::now();
    fullscreen_ = !fullscreen_;
    if (SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        std::fprintf(stderr, "voltwing: cannot switch full screen (%s)\n", SDL_GetError());
        fullscreen_ = !fullscreen_;
        return;
    }
    settings_.set("fullscreen", fullscreen_ ? "yes" : "no");
}

bool SdlHost::wait_until(con::Time t)
{
    auto now = Clock::now();
    if (!start_)
        start_ = now - std::chrono::nanoseconds(t);
    auto target = *start_ + std::chrono::nanoseconds(t);
    if (now - target > MAX_BEHIND) {
        start_ = now - std::chrono::nanoseconds(t);
        target = now;
        ++rebases_;
    }
    // The console has many events a frame (the controller's polls, the sound's blocks); those
    // that are due go at once, with the events looked at now and then.
    if (target - now < DUE) {
        if (now - last_pump_ >= PUMP_EVERY)
            pump();
        return !quitting();
    }
    // SDL's wait looks at the events itself before it sleeps.
    for (;;) {
        if (quitting())
            return false;
        // A pause moved the console's time 0 on.
        target = *start_ + std::chrono::nanoseconds(t);
        now = Clock::now();
        const auto left = target - now;
        if (left < DUE)
            return true;
        // With a joystick open, SDL's wait polls it every millisecond; a plain sleep in a few
        // pieces a frame, each followed by a look at the events, costs less. The last look
        // comes as the console's time does, so the gamepad is read fresh.
        if (SDL_NumJoysticks() > 0) {
            std::this_thread::sleep_for(std::min<Clock::duration>(left, JOYSTICK_SLICE));
            pump();
            continue;
        }
        // Sleeps in the event queue until the console's time comes, so a key or the close
        // button wakes it at once.
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(left + DUE / 2).count();
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, int(std::clamp<int64_t>(ms, 1, 50)))) {
            last_pump_ = Clock::now();
            handle(event);
            if (paused_)
                wait_paused();
        }
    }
}

SDL_Rect SdlHost::picture_rect(int width, int height) const
{
    int out_w = 0, out_h = 0;
    SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
    if (out_w <= 0 || out_h <= 0)
        return SDL_Rect{0, 0, width, height};
    // A whole scale where at least 1 fits (every console pixel the same size), else shrink
    // to fit; either way the shape is kept and the rest is black.
    const double fit = std::min(double(out_w) / width, double(out_h) / height);
    const double scale = fit >= 1.0 ? double(int(fit)) : fit;
    const int w = std::max(1, int(width * scale)), h = std::max(1, int(height * scale));
    return SDL_Rect{(out_w - w) / 2, (out_h - h) / 2, w, h};
}

void SdlHost::upload(const uint32_t *rgba, int width, int height)
{
    // Only the window's copy is filtered: shots and F12 take the console's own picture.
    if (const ColourFilter *filter = colour_.filter()) {
        filtered_.resize(size_t(width) * height);
        filter->apply(rgba, filtered_.data(), filtered_.size());
        rgba = filtered_.data();
    }
    SDL_UpdateTexture(texture_, nullptr, rgba, width * 4);
}

void SdlHost::present()
{
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    const int width = texture_ ? tex_w_ : 640;
    const int height = texture_ ? tex_h_ : options_.region == con::Region::pal ? 512 : 448;
    const SDL_Rect dst = picture_rect(width, height);
    if (texture_)
        SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
    // The host's own drawing goes over the presented picture only (see sdl/overlay.cpp).
    sdl::Overlay::View view;
    view.paused = paused_;
    view.guide = guide_;
    if (Clock::now() < volume_until_)
        view.volume = volume_;
    if (Clock::now() < colour_until_)
        view.note = colour_assist_label(colour_.kind());
    overlay_.draw(dst, controller_.keys, view);
    SDL_RenderPresent(renderer_);
}

bool SdlHost::vsync(uint64_t frame, const uint32_t *rgba, int width, int height)
{
    const auto now = Clock::now();
    if (frames_ == 0)
        first_vsync_ = now;
    last_vsync_ = now;
    ++frames_;
    frame_ = frame;
    if (!icon_tried_)
        load_icon();

    if (rgba && (!texture_ || tex_w_ != width || tex_h_ != height)) {
        if (texture_)
            SDL_DestroyTexture(texture_);
        // 0xAABBGGRR words: the byte order R, G, B, A.
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ABGR8888,
                                     SDL_TEXTUREACCESS_STREAMING, width, height);
        tex_w_ = width;
        tex_h_ = height;
        if (!texture_)
            std::fprintf(stderr, "voltwing: cannot make the picture's texture (%s)\n",
                         SDL_GetError());
        else
            // The console's alpha (0..128) is no transparency on the screen.
            SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
    }
    if (rgba && texture_)
        upload(rgba, width, height);
    if (rgba) {
        // The console's buffer may be drawn into once it runs again; F12 while paused needs
        // the picture that is shown.
        last_picture_.assign(rgba, rgba + size_t(width) * height);
        last_w_ = width;
        last_h_ = height;
    }
    present();

    if (recorder_)
        recorder_->frame_shown(frame);
    if (!options_.shots.empty() && !failed_ &&
        std::binary_search(options_.shots.begin(), options_.shots.end(), frame))
        write_shot(frame, rgba, width, height);
    // An output that cannot be written ends the run: going on would only lose more.
    if (failed_ || (recorder_ && recorder_->failed()) || wav_.failed()) {
        std::fprintf(stderr, "voltwing: stopped after %" PRIu64 " frames: an output could not "
                             "be written\n", frame);
        return false;
    }
    if (shot_wanted_ && rgba) {
        shot_wanted_ = false;
        screenshot(frame, rgba, width, height);
    }
    if (virtual_pad_ && virtual_pad_->step(frame))
        pump();   // what it changed reaches the controller before the game reads it
    if (options_.frames && frame >= options_.frames) {
        std::fprintf(stderr, "voltwing: stopped after %" PRIu64 " frames\n", frame);
        return false;
    }
    return !quitting();
}

void SdlHost::write_shot(uint64_t frame, const uint32_t *rgba, int width, int height)
{
    // Named as the headless host names them, so a run in the window compares frame by frame.
    // Before the game has brought the display up, the television shows black.
    if (!rgba) {
        black_.assign(size_t(width) * height, 0xFF000000u);
        rgba = black_.data();
    }
    std::string error;
    if (!write_picture_png(join_path(options_.shot_dir, shot_name(frame)), rgba, width, height,
                           shot_row_, error)) {
        std::fprintf(stderr, "voltwing: %s\n", error.c_str());
        failed_ = true;
    }
}

con::HostLink::Pad SdlHost::pad(uint64_t frame)
{
    const Pad pad = player_ ? player_->at(frame) : controller_.read();
    if (recorder_)
        recorder_->observe(frame, pad);
    return pad;
}

void SdlHost::audio(const int16_t *stereo, size_t frames)
{
    audio_.push(stereo, frames);
    if (wav_.is_open())
        wav_.write(stereo, frames);
}

void SdlHost::load_icon()
{
    icon_tried_ = true;
    // By the first vertical sync the process is in the data directory.
    const std::string path = "assets/icons/voltwing-64.png";
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    std::string error;
    if (!sdl::read_png_rgba(path, ICON_MAX_SIDE, pixels, w, h, error)) {
        // No icon file is no icon, said by nobody: the data of an older version has none.
        if (errno != ENOENT)
            std::fprintf(stderr, "voltwing: window icon %s\n", error.c_str());
        return;
    }
    SDL_Surface *icon = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), w, h, 32, w * 4,
                                                           SDL_PIXELFORMAT_RGBA32);
    if (icon) {
        SDL_SetWindowIcon(window_, icon);
        SDL_FreeSurface(icon);
    }
}

void SdlHost::screenshot(uint64_t frame, const uint32_t *rgba, int width, int height)
{
    // The wall clock, not time(): while the console runs, time() reads the console's clock.
    const std::time_t now = std::time_t(real_clock());
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::string dir, why;
    if (!screenshot_dir(start_dir_, dir, why)) {
        std::fprintf(stderr, "voltwing: no screenshot of frame %" PRIu64 ": %s\n", frame, why.c_str());
        return;
    }
    // Written whole as a part file of this run's own (never through a link), then given the
    // first free name: two shots in one second are numbered, and no file is ever replaced.
    std::string error, path;
    std::vector<uint8_t> scratch;   // only when F12 is pressed
    const std::vector<uint8_t> *png = encode_picture_png(rgba, width, height, scratch, error);
    OutputFile file;
    const std::string stem = std::string("voltwing-") + stamp;
    if (png && file.open_new(dir, stem + ".png", error))
        file.write(png->data(), png->size());
    if (!png || !file.is_open() || !place_numbered(file, dir, stem, path, error))
        std::fprintf(stderr, "voltwing: no screenshot of frame %" PRIu64 ": %s\n", frame,
                     error.c_str());
    else
        std::fprintf(stderr, "voltwing: screenshot of frame %" PRIu64 " written to %s\n", frame,
                     path.c_str());
}

}  // namespace

std::unique_ptr<con::HostLink> make_sdl(const Options &options, std::string &error)
{
    auto host = std::make_unique<SdlHost>();
    if (!host->open(options, error))
        return nullptr;
    return host;
}

}  // namespace host
