// SPDX-License-Identifier: MIT
// The window host: its one event loop stepping the console, its events, its pause and start card.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

#include "host/core/files/files.h"
#include "host/core/files/shown.h"
#include "host/core/host.h"
#include "host/core/lesson/record.h"
#include "host/core/lesson/summary.h"
#include "host/core/start_card.h"
#include "host/core/outputs.h"
#include "host/core/pacer.h"
#include "host/core/run.h"
#include "host/sdl/audio.h"
#include "host/sdl/input/pad.h"
#include "host/sdl/input/virtual_pad.h"
#include "host/sdl/opening.h"
#include "host/sdl/pause.h"
#include "host/sdl/screenshots.h"
#include "host/sdl/sdl_host.h"
#include "host/sdl/settings.h"
#include "host/sdl/window/overlay.h"
#include "host/sdl/window/window.h"

namespace host {

namespace {

using Clock = Pacer::Clock;

// The wait between frames wakes up early by less than this rather than sleep again: the
// console's next event is as good as due.
constexpr auto DUE = std::chrono::milliseconds(1);
// With a joystick open the wait sleeps in pieces of this.
constexpr auto JOYSTICK_SLICE = std::chrono::milliseconds(4);
// While the console runs ahead of nothing to wait for, events are still looked at this often.
constexpr auto PUMP_EVERY = std::chrono::milliseconds(8);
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

class SdlHost final : public WindowLink {
public:
    explicit SdlHost(Run &run) : run_(run), options_(run.options()) {}
    ~SdlHost() override;
    // The window's checks and devices, in order, and the start card; nothing is written (the
    // run's outputs are opened afterwards).
    bool open(std::string &error);

    bool wait_until(con::Time t) override;
    bool vsync(uint64_t frame, const uint32_t *rgba, int width, int height) override;
    bool wants_picture(uint64_t) override { return true; }
    Pad pad(uint64_t frame) override;
    void audio(const int16_t *stereo, size_t frames) override;
    int64_t clock() override { return run_.clock(); }
    void finish() override;
    // Closed (or stopped by a signal) at the start card.
    bool left_before_start() const override { return quit_; }
    // Paused: the console is not stepped until the player goes on (or leaves).
    bool between_frames() override;

private:
    using PauseCause = sdl::Pause::Cause;
    // The steps of open().
    bool load_virtual_pad(std::string &error);
    void load_settings();
    bool open_window(std::string &error);
    void open_devices();
    void pump();
    void handle(const SDL_Event &event);
    void window_event(const SDL_WindowEvent &event);
    void action(sdl::Action a);
    void pause(PauseCause cause);
    void resume();
    // The host's one loop, at the start card, before each of the console's moments and between
    // two frames: events handled, the screen that waits drawn again, until what it waits for
    // comes (wait_); false when the player leaves.
    bool loop();
    bool done_waiting() const;
    // Asleep until an event or what is due next; whether an event came.
    bool sleep_for_events();
    int wake_in_ms() const;
    void wait_for_start();
    void start_event(const SDL_Event &event);
    // The start card's own keys: 2 and 3 start a practice (plain, relaxed), 4 shows or hides
    // the last session's card. False for any other key, which starts the game.
    bool start_choice(SDL_Scancode key, bool &started);
    // At each vsync: the summary card while the game-over screen is up, kept once a session.
    void follow_lesson();
    // A line in the notes band for a while, on the window only.
    void note(const std::string &text);
    std::string note_shown();
    void set_setting(const std::string &name, const std::string &value) { settings_.set(name, value); }
    void change_volume(int step);
    void toggle_fullscreen();
    // The window drawn again: the picture, and the host's own drawing over it.
    void present();
    // The console's picture into the window, through the colour filter in force.
    void upload(const uint32_t *rgba, int width, int height);
    void screenshot(uint64_t frame, const uint32_t *rgba, int width, int height);
    // Declared first so that it is destroyed last, after every member that holds an SDL thing.
    sdl::Library sdl_;
    Run &run_;
    const Options &options_;
    std::string start_dir_;
    sdl::Window window_;
    bool quit_ = false;
    // Latches a stop signal into quit_, as the player closing the window; then whether the
    // window is closing (the close button or that signal).
    bool latch_quit()
    {
        if (run_.stop_requested())
            quit_ = true;
        return quit_;
    }
    bool shot_wanted_ = false;
    bool icon_tried_ = false;
    bool finished_ = false;

    // Pause: the host stops stepping the console at its next vsync, so its clock, its vsyncs
    // and its sound stop.
    sdl::Pause pause_;
    Clock::time_point switched_at_;            // the last switch to or from full screen
    int volume_ = 100;
    Clock::time_point volume_until_;
    ColourAssistChoice colour_;
    std::string note_;
    Clock::time_point note_until_;
    bool starting_ = false;            // the start card is up
    bool start_asked_ = false;         // and a key or button answered it
    bool pad_read_ = false;            // the controller is read once a frame:
    uint64_t pad_frame_ = 0;           // the frame it was read in
    Pad pad_now_;
    int scale_ = 2;                    // the whole scale the window holds
    ScaleMode scale_mode_ = ScaleMode::sharp;
    bool fullscreen_ = false;          // asked for at the start

    KeptSettings settings_;
    Pacer pacer_;
    // What the loop waits for: the player at the start card, the console's next moment on
    // the wall clock, or, between two frames, the end of a pause.
    enum class Wait { start, moment, frame } wait_ = Wait::start;
    con::Time next_ = 0;               // the console's next moment
    Clock::time_point last_pump_;
    uint64_t frames_ = 0;
    uint64_t frame_ = 0;                       // the last vsync's number
    Clock::time_point first_vsync_, last_vsync_;
    std::vector<uint32_t> last_picture_;       // for F12 while paused
    int last_w_ = 0, last_h_ = 0;

    sdl::Audio audio_;
    sdl::Controller controller_;
    sdl::Overlay overlay_;
    std::unique_ptr<sdl::VirtualGamepad> virtual_pad_;
    // What was learnt: the game's reports, and the card shown.
    LessonLog lesson_{con::LessonMode::play};
    uint32_t lesson_kept_ = 0;            // the game-over screens already kept
    bool show_last_session_ = false;      // the start card shows the last session
    std::vector<std::string> summary_;    // the card's lines now; empty: none
};

SdlHost::~SdlHost()
{
    finish();
    // The members close the window, the audio device and the gamepad afterwards; SDL itself
    // goes last.
}

void SdlHost::load_settings()
{
    const Options &options = options_;
    SettingsFile &file = settings_.file;
    std::vector<std::string> problems;
    const std::string path = settings_path();
    if (!path.empty())
        file.load(path, problems);
    for (const SettingsFile::KeyLine &k : file.keys) {
        std::string why;
        if (!controller_.keys.bind(k.action, k.value, why))
            file.reject(k.line, why, problems);
    }
    if (const std::string n = KeptSettings::report(file, problems); !n.empty())
        note(n);
    // An action left with no key cannot be done from the keyboard (with Start gone, the
    // explanation screen could never be left).
    for (sdl::Action a : controller_.keys.lost())
        std::fprintf(stderr,
                     "voltwing: settings: no key does %s: the settings leave it none (key.%s)\n",
                     sdl::KeyMap::label(a), sdl::KeyMap::name(a));
    // What the command line says wins over the file.
    scale_ = options.scale > 0 ? options.scale : file.scale.value_or(0);
    fullscreen_ = options.fullscreen || file.fullscreen.value_or(false);
    volume_ = file.volume.value_or(100);
    if (!file.scale_mode || !find_scale_mode(*file.scale_mode, scale_mode_))
        scale_mode_ = ScaleMode::sharp;
    colour_.set(options.colour_assist_set ? options.colour_assist
                                          : file.colour_assist.value_or(ColourAssist::none));
    colour_.set_projector(options.projector_set || file.projector.value_or(false));
}

bool SdlHost::open(std::string &error)
{
    start_dir_ = current_dir();
    // The settings are the window's own input: no output may be written over them.
    if (!load_virtual_pad(error) || !sdl::check_display(error) ||
        !check_outputs_against_file(options_, "the settings file", settings_path(), error))
        return false;
    load_settings();
    if (!sdl_.start(error) || !open_window(error))
        return false;
    open_devices();
    last_pump_ = Clock::now();
    // A player's run waits for the player; a script's, a run of counted frames and one that
    // nobody sees (SDL's dummy drivers) start at once.
    if (options_.input.empty() && !options_.frames && !sdl::driver_shows_nothing())
        wait_for_start();
    lesson_ = LessonLog(options_.practice);
    lesson_.listen();
    return true;
}

bool SdlHost::load_virtual_pad(std::string &error)
{
    const char *gamepad_script = std::getenv("VOLTWING_VIRTUAL_GAMEPAD");
    if (!gamepad_script || !*gamepad_script)
        return true;
    virtual_pad_ = std::make_unique<sdl::VirtualGamepad>();
    return virtual_pad_->load(gamepad_script, error);
}

bool SdlHost::open_window(std::string &error)
{
    // The console is not powered on yet: the picture's size follows the region asked for.
    const int height = options_.region == con::Region::pal ? 512 : 448;
    if (!window_.open(640, height, scale_, fullscreen_, error))
        return false;
    window_.set_scale_mode(scale_mode_);
    overlay_.open(window_.renderer());
    return true;
}

void SdlHost::open_devices()
{
    // The gamepad is read even when the window has no keyboard focus (a window system that
    // gives none, such as SDL's dummy driver); losing the focus pauses the game anyway.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        std::fprintf(stderr, "voltwing: no gamepad support (%s); the keyboard plays\n",
                     SDL_GetError());
    audio_.open();
    audio_.set_volume(volume_);
}

void SdlHost::finish()
{
    if (finished_)
        return;
    finished_ = true;
    LessonLog::unlisten();
    settings_.save(true);
    if (frames_ >= 2) {
        // Time spent paused is no time the console ran.
        const double seconds =
            std::chrono::duration<double>(last_vsync_ - first_vsync_ - pause_.total()).count();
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
    pacer_.report();
    // The process ends without running destructors: stop the sound cleanly now.
    audio_.close();
}

void SdlHost::action(sdl::Action a)
{
    using sdl::Action;
    switch (a) {
    case Action::pause:
        if (pause_.on())
            resume();
        else
            pause(PauseCause::key);
        break;
    case Action::guide:
        // The key guide covers the play area: the game waits while it is up.
        if (pause_.on())
            resume();
        else
            pause(PauseCause::guide);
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
    case Action::projector:
        if (a == Action::colour_assist) {
            set_setting("colour-assist", colour_assist_name(colour_.cycle()));
            note(colour_assist_label(colour_.kind()));
        } else {
            colour_.set_projector(!colour_.projector());
            set_setting("projector", colour_.projector() ? "yes" : "no");
            note(projector_label(colour_.projector()));
        }
        // While paused no vsync comes to show it: the last picture goes up again.
        if (!last_picture_.empty())
            upload(last_picture_.data(), last_w_, last_h_);
        break;
    default:
        break;
    }
}

void SdlHost::window_event(const SDL_WindowEvent &event)
{
    switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
        quit_ = true;
        return;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        SDL_ShowCursor(SDL_DISABLE);
        return;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        SDL_ShowCursor(SDL_ENABLE);
        // Looking away must not lose the game. Some window managers take the focus away
        // for a moment while a window goes full screen or back: that is no looking away.
        // Before power-on there is nothing to lose.
        if (!pause_.on() && !starting_ && Clock::now() - switched_at_ > SWITCH_SETTLES)
            pause(PauseCause::focus);
        return;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        if (!window_.fullscreen() && Clock::now() - switched_at_ > SWITCH_SETTLES) {
            // What the window's size says for next time: the whole scale it holds (not the
            // sizes it passes through while full screen comes and goes).
            const int fits = window_.whole_scale();
            if (fits != scale_ && fits != settings_.file.scale.value_or(0)) {
                set_setting("scale", std::to_string(fits));
                settings_.file.scale = fits;
            }
            scale_ = fits;
        }
        break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
        break;
    default:
        return;
    }
    // Uncovered or resized: a screen that waits is drawn again.
    if (pause_.on() || starting_)
        present();
}

void SdlHost::handle(const SDL_Event &event)
{
    if (starting_) {
        start_event(event);
        return;
    }
    controller_.handle(event);
    switch (event.type) {
    case SDL_QUIT:
        quit_ = true;
        break;
    case SDL_WINDOWEVENT:
        window_event(event.window);
        break;
    case SDL_KEYDOWN: {
        if (event.key.repeat)
            break;
        const SDL_Scancode key = event.key.keysym.scancode;
        const sdl::Action a = controller_.keys.at(key);
        if ((key == SDL_SCANCODE_RETURN || key == SDL_SCANCODE_KP_ENTER) &&
            (event.key.keysym.mod & KMOD_ALT)) {
            toggle_fullscreen();
        } else if (pause_.on() && pause_.cause() == PauseCause::focus && a != sdl::Action::pause) {
            // Back from another window, any key goes on; it presses nothing until let go.
            controller_.swallow(event);
            resume();
        } else if (pause_.on() && sdl::KeyMap::button(a)) {
            // The console sees nothing while paused.
        } else {
            action(a);
        }
        if (pause_.on())
            present();
        break;
    }
    case SDL_CONTROLLERBUTTONDOWN:
        if (!controller_.from_gamepad(event))
            break;
        if (event.cbutton.button == SDL_CONTROLLER_BUTTON_GUIDE)
            action(sdl::Action::pause);
        else if (pause_.on() && pause_.cause() == PauseCause::focus &&
                 SDL_GetKeyboardFocus() == window_.handle()) {
            controller_.swallow(event);
            resume();
        }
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
    if (const std::string n = controller_.take_note(); !n.empty())
        note(n);
    settings_.save(false);
}

void SdlHost::pause(PauseCause cause)
{
    pause_.take(cause);
    audio_.pause(true);
    present();
}

void SdlHost::resume()
{
    const bool stood = pause_.standing();
    const auto stood_for = pause_.go_on(Clock::now());
    // What was pressed while paused was not the console's.
    controller_.drop_taps();
    audio_.pause(false);
    // Gone on before the frame ended: the console never stopped, nor did its clock.
    if (stood) {
        // The console's clock stood still: its time 0 moves on by the time spent paused.
        pacer_.hold(stood_for);
        std::fprintf(stderr, "voltwing: resumed at frame %" PRIu64 "\n", frame_);
    }
    present();
}

bool SdlHost::start_choice(SDL_Scancode key, bool &started)
{
    switch (key) {
    case SDL_SCANCODE_2:
    case SDL_SCANCODE_3:
        run_.set_practice(key == SDL_SCANCODE_2 ? con::LessonMode::practice
                                                : con::LessonMode::relaxed);
        started = true;
        return true;
    case SDL_SCANCODE_4: {
        show_last_session_ = !show_last_session_;
        summary_.clear();
        LessonSummary last;
        std::string why;
        const std::optional<std::string> &kept = settings_.file.last_session;
        if (show_last_session_ && kept && decode_summary(*kept, last, why))
            summary_ = summary_lines(last);
        else if (show_last_session_)
            note(start_card::NO_LAST_SESSION);
        return true;
    }
    default:
        return false;
    }
}

void SdlHost::follow_lesson()
{
    if (!lesson_.over()) {
        summary_.clear();   // the card goes with the screen; the next game over makes it again
        return;
    }
    // Made and kept once a game over: the summary does not change while the screen is up.
    if (lesson_.overs() != lesson_kept_) {
        lesson_kept_ = lesson_.overs();
        summary_ = summary_lines(lesson_.summary());
        const std::string kept = encode_summary(lesson_.summary());
        settings_.file.last_session = kept;
        set_setting("last-session", kept);
    }
}

void SdlHost::note(const std::string &text)
{
    note_ = text;
    note_until_ = Clock::now() + NOTE_SHOWN;
}

std::string SdlHost::note_shown()
{
    return Clock::now() < note_until_ ? note_ : std::string();
}

void SdlHost::change_volume(int step)
{
    volume_ = std::clamp((volume_ + step) / VOLUME_STEP * VOLUME_STEP, 0, 100);
    audio_.set_volume(volume_);
    set_setting("volume", std::to_string(volume_));
    volume_until_ = Clock::now() + VOLUME_SHOWN;
}

void SdlHost::toggle_fullscreen()
{
    switched_at_ = Clock::now();
    if (window_.toggle_fullscreen())
        set_setting("fullscreen", window_.fullscreen() ? "yes" : "no");
}

bool SdlHost::wait_until(con::Time t)
{
    // Each of the console's moments (the controller's reads, the sound's blocks, its vertical
    // syncs) waits for its time on the wall clock, so the sound reaches the device as it is
    // mixed and a read sees every key pressed until then.
    wait_ = Wait::moment;
    next_ = t;
    pacer_.due(t, Clock::now());
    return loop();
}

bool SdlHost::between_frames()
{
    // Paused, the console is not stepped until the player goes on (or leaves).
    wait_ = Wait::frame;
    return loop();
}

bool SdlHost::done_waiting() const
{
    switch (wait_) {
    case Wait::start:
        return start_asked_;
    case Wait::moment:
        return pacer_.at(next_) - Clock::now() < DUE;
    case Wait::frame:
        return !pause_.on();
    }
    return true;
}

bool SdlHost::loop()
{
    // The host's one event loop: the start card before power-on, the wait for each of the
    // console's moments, and a pause between two frames (the console not stepped) are all
    // this wait, asleep in SDL's event queue until what it waits for comes or something on
    // the window has to change.
    if (wait_ == Wait::moment && Clock::now() - last_pump_ >= PUMP_EVERY)
        pump();   // a console running late, with no time to sleep, still hears its keys
    std::string shown = note_shown();
    bool volume_shown = Clock::now() < volume_until_;
    for (;;) {
        if (latch_quit())
            return false;
        // The console stops between this frame and the next: from here it stands still.
        if (wait_ == Wait::frame && pause_.stand_still(Clock::now()))
            std::fprintf(stderr, "voltwing: paused at frame %" PRIu64 "\n", frame_);
        if (done_waiting())
            return true;
        const bool woken = sleep_for_events();
        if (const std::string n = controller_.take_note(); !n.empty())
            note(n);
        settings_.save(false);
        if (wait_ == Wait::moment)
            continue;   // the console's own vertical sync draws the window
        if (pause_.standing() && shot_wanted_ && !last_picture_.empty()) {
            shot_wanted_ = false;
            screenshot(frame_, last_picture_.data(), last_w_, last_h_);
        }
        if (virtual_pad_)
            virtual_pad_->step(frame_);
        // A screen that waits is drawn again only when something on it changed.
        const bool volume_now = Clock::now() < volume_until_;
        if ((starting_ && woken) || note_shown() != shown || volume_now != volume_shown)
            present();
        shown = note_shown();
        volume_shown = volume_now;
    }
}

bool SdlHost::sleep_for_events()
{
    const int ms = wake_in_ms();
    bool woken = false;
    SDL_Event event;
    if (SDL_NumJoysticks() > 0) {
        // With a joystick open, SDL's wait polls it every millisecond; a plain sleep in a few
        // pieces a frame, each followed by a look at the events, costs less. The last look
        // comes as the console's time does, so the gamepad is read fresh.
        const auto slice = wait_ == Wait::moment ? JOYSTICK_SLICE : JOYSTICK_SLICE * 4;
        std::this_thread::sleep_for(std::min<Clock::duration>(std::chrono::milliseconds(ms), slice));
        woken = SDL_PollEvent(&event);
    } else {
        // A key or the close button wakes it at once.
        woken = SDL_WaitEventTimeout(&event, ms);
    }
    last_pump_ = Clock::now();
    // The key that starts the game is the start card's last: what follows is the console's.
    for (bool got = woken; got && !(starting_ && start_asked_); got = SDL_PollEvent(&event))
        handle(event);
    return woken;
}

int SdlHost::wake_in_ms() const
{
    const auto now = Clock::now();
    if (wait_ == Wait::moment) {
        // Until the console's next moment, woken just before rather than just after.
        const auto left = pacer_.at(next_) - now;
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(left + DUE / 2);
        return int(std::clamp<int64_t>(ms.count(), 1, 50));
    }
    // Waiting for the player: woken for what is due (a note or the volume box to take away,
    // settings to write, a scripted gamepad's next line), else now and then for a hang-up.
    auto due = now + std::chrono::seconds(1);
    if (note_until_ > now)
        due = std::min(due, note_until_);
    if (volume_until_ > now)
        due = std::min(due, volume_until_);
    if (const auto save = settings_.save_due())
        due = std::min(due, *save);
    if (virtual_pad_)
        due = std::min(due, now + std::chrono::milliseconds(10));
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(due - now).count();
    return int(std::clamp<int64_t>(ms, 1, 1000));
}

void SdlHost::start_event(const SDL_Event &event)
{
    // Before power-on: the key or button that starts presses nothing on the console until it
    // is let go.
    controller_.handle(event);
    if (event.type == SDL_QUIT)
        quit_ = true;
    else if (event.type == SDL_WINDOWEVENT)
        window_event(event.window);
    else if (event.type == SDL_KEYDOWN && !event.key.repeat &&
             !start_choice(event.key.keysym.scancode, start_asked_))
        start_asked_ = true;
    else if (event.type == SDL_CONTROLLERBUTTONDOWN && controller_.from_gamepad(event))
        start_asked_ = true;
    if (start_asked_)
        controller_.swallow(event);
}

void SdlHost::wait_for_start()
{
    starting_ = true;
    wait_ = Wait::start;
    present();
    loop();
    starting_ = false;
    summary_.clear();
    controller_.drop_taps();
    last_pump_ = Clock::now();
}

void SdlHost::upload(const uint32_t *rgba, int width, int height)
{
    // Only the window's copy is filtered: shots and F12 take the console's own picture.
    window_.upload(rgba, width, height, colour_.filter());
}

void SdlHost::present()
{
    // The host's own drawing goes over the presented picture only (see window/overlay.cpp).
    sdl::Overlay::View view;
    view.start = starting_;
    view.paused = pause_.on();
    if (pause_.on())
        view.resume = pause_.resume_line(controller_.keys);
    if (Clock::now() < volume_until_)
        view.volume = volume_;
    view.note = note_shown();
    view.summary = summary_;
    window_.present([&](const SDL_Rect &picture) { overlay_.draw(picture, controller_.keys, view); });
}

bool SdlHost::vsync(uint64_t frame, const uint32_t *rgba, int width, int height)
{
    const auto now = Clock::now();
    if (frames_ == 0)
        first_vsync_ = now;
    last_vsync_ = now;
    ++frames_;
    frame_ = frame;
    if (!icon_tried_) {
        icon_tried_ = true;
        window_.load_icon();
    }

    if (rgba)
        upload(rgba, width, height);
    follow_lesson();
    if (rgba) {
        // The console's buffer may be drawn into once it runs again; F12 while paused needs
        // the picture that is shown.
        last_picture_.assign(rgba, rgba + size_t(width) * height);
        last_w_ = width;
        last_h_ = height;
    }
    present();

    if (shot_wanted_ && rgba) {
        shot_wanted_ = false;
        screenshot(frame, rgba, width, height);
    }
    // The shots, the recording, the stop: as in every host, so a run in the window compares
    // frame by frame with a headless one.
    if (!run_.vsync(frame, rgba, width, height))
        return false;
    if (virtual_pad_ && virtual_pad_->step(frame))
        pump();   // what it changed reaches the controller before the game reads it
    return !latch_quit();
}

con::HostLink::Pad SdlHost::pad(uint64_t frame)
{
    // Read once a frame, as a script is: what the game reads and what is recorded agree, and a
    // tap latched in the controller lasts the whole frame.
    return run_.pad(frame, [this, frame] {
        if (!pad_read_ || frame != pad_frame_) {
            pad_now_ = controller_.read();
            pad_read_ = true;
            pad_frame_ = frame;
        }
        return pad_now_;
    });
}

void SdlHost::audio(const int16_t *stereo, size_t frames)
{
    audio_.push(stereo, frames);
    run_.audio(stereo, frames);
}

void SdlHost::screenshot(uint64_t frame, const uint32_t *rgba, int width, int height)
{
    note(save_screenshot(start_dir_, frame, rgba, width, height));
}

}  // namespace

std::unique_ptr<WindowLink> make_sdl(Run &run, std::string &error)
{
    auto host = std::make_unique<SdlHost>(run);
    if (!host->open(error))
        return nullptr;
    return host;
}

}  // namespace host
