// SPDX-License-Identifier: MIT
// The SDL host: the console in a real window with sound, a gamepad or the keyboard, in real time.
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

using Clock = Pacer::Clock;

constexpr int ICON_MAX_SIDE = 256;
constexpr int MAX_SCALE = 16;
// What a window manager's title bar takes above the window, at most, for the window to fit.
constexpr int TITLE_BAR = 32;
// Between whole scales, square pixels that fill less than this much of the window give way to
// the sharp scale.
constexpr double SQUARE_FILLS = 0.85;
// The sharp scale's whole-number step goes no further than this; the smooth step after it is
// then within a small part of a console pixel.
constexpr int MAX_PRESCALE = 6;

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
// Settings changed are written at most this often (a held volume key changes them fast).
constexpr auto SAVE_EVERY = std::chrono::milliseconds(300);
constexpr int VOLUME_STEP = 10;

bool driver_shows_nothing()
{
    const char *driver = SDL_GetCurrentVideoDriver();
    return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

std::string current_dir()
{
    char buf[PATH_MAX];
    if (getcwd(buf, sizeof buf))
        return buf;
    return ".";
}

class SdlHost final : public con::HostLink, public Finishing, public Stepping {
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
    enum class PauseCause { key, guide, focus };
    // The steps of open().
    bool load_virtual_pad(std::string &error);
    void load_settings();
    bool check_display(std::string &error) const;
    bool start_sdl(std::string &error);
    bool open_window(std::string &error);
    bool open_renderer(std::string &error);
    void open_devices();
    void pump();
    void handle(const SDL_Event &event);
    void window_event(const SDL_WindowEvent &event);
    void action(sdl::Action a);
    void pause(PauseCause cause);
    void resume();
    // The host's one loop, between two steps of the console and at the start card: events
    // handled, the screen that waits drawn again, until the next step is due; false when the
    // player leaves.
    bool loop();
    bool step_due() const;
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
    // Writes the settings when they changed, at most a few times a second.
    void save_settings(bool now);
    // Changes one setting; a save that failed is tried again with it.
    void set_setting(const std::string &name, const std::string &value);
    std::string resume_line() const;
    void change_volume(int step);
    void toggle_fullscreen();
    void load_icon();
    void present();
    // The console's picture into the window's texture, through the colour filter in force.
    void upload(const uint32_t *rgba, int width, int height);
    void screenshot(uint64_t frame, const uint32_t *rgba, int width, int height);
    // Where the picture goes in the window, and how it is scaled there.
    struct Placement {
        SDL_Rect rect;
        int prescale = 1;      // whole-number scale first (nearest), then
        bool smooth = false;   // a smooth step to the rectangle
    };
    Placement place(int width, int height) const;
    // The console's texture as the placement wants it: itself, or its sharp prescale.
    SDL_Texture *scaled_texture(const Placement &p);
    // Where the window opens, at the scale asked for as far as the screen has room.
    SDL_Rect window_rect(int width, int height);

    // Declared first so that it is destroyed last, after every member that holds an SDL thing.
    struct Library {
        bool up = false;
        ~Library()
        {
            if (up)
                SDL_Quit();
        }
    } sdl_;
    Run &run_;
    const Options &options_;
    std::string start_dir_;
    SDL_Window *window_ = nullptr;
    SDL_Renderer *renderer_ = nullptr;
    SDL_Texture *texture_ = nullptr;
    int tex_w_ = 0, tex_h_ = 0;
    bool fullscreen_ = false;
    bool quit_ = false;
    // The close button, or a stop signal (taken as the player closing the window).
    bool quitting()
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
    bool paused_ = false;
    PauseCause pause_cause_ = PauseCause::key;
    bool stopped_ = false;   // paused, and the console not stepped meanwhile
    Clock::time_point paused_at_;
    Clock::duration paused_for_{};
    Clock::time_point switched_at_;            // the last switch to or from full screen
    int volume_ = 100;
    Clock::time_point volume_until_;
    ColourAssistChoice colour_;
    std::string note_;
    Clock::time_point note_until_;
    bool starting_ = false;            // the start card is up
    bool start_asked_ = false;         // and a key or button answered it
    Clock::time_point saved_at_;       // the settings' last write
    bool save_failed_ = false;         // tried again only after the next change, or at exit
    std::string save_error_;           // why the last save failed, as said
    bool pad_read_ = false;            // the controller is read once a frame:
    uint64_t pad_frame_ = 0;           // the frame it was read in
    Pad pad_now_;
    std::vector<uint32_t> filtered_;
    int scale_ = 2;
    enum class ScaleMode { square, sharp, smooth } scale_mode_ = ScaleMode::sharp;
    SDL_Texture *prescaled_ = nullptr;
    int prescale_ = 0;

    SettingsFile settings_;
    Pacer pacer_;
    bool paced_ = false;               // the pacer holds the first frame's time
    con::Time next_ = 0;               // the console time the next step ends at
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
    // The members close the audio device and the gamepad afterwards; SDL itself goes last.
    if (prescaled_)
        SDL_DestroyTexture(prescaled_);
    if (texture_)
        SDL_DestroyTexture(texture_);
    if (renderer_)
        SDL_DestroyRenderer(renderer_);
    if (window_)
        SDL_DestroyWindow(window_);
}

void SdlHost::load_settings()
{
    const Options &options = options_;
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
        std::fprintf(stderr,
                     "voltwing: settings: no key does %s: the settings leave it none (key.%s)\n",
                     sdl::KeyMap::label(a), sdl::KeyMap::name(a));
    if (!problems.empty() || !settings_.refusal().empty())
        note(problems.empty() ? std::string("Settings file not used (see the terminal)")
                              : "Settings file damaged: " + std::to_string(problems.size()) +
                                    (problems.size() == 1 ? " line" : " lines") +
                                    " ignored (see the terminal)");
    // What the command line says wins over the file.
    scale_ = options.scale > 0 ? options.scale : settings_.scale.value_or(0);
    fullscreen_ = options.fullscreen || settings_.fullscreen.value_or(false);
    volume_ = settings_.volume.value_or(100);
    const std::string mode = settings_.scale_mode.value_or("sharp");
    scale_mode_ = mode == "square"  ? ScaleMode::square
                  : mode == "smooth" ? ScaleMode::smooth
                                     : ScaleMode::sharp;
    colour_.set(options.colour_assist_set ? options.colour_assist
                                          : settings_.colour_assist.value_or(ColourAssist::none));
    colour_.set_projector(options.projector_set || settings_.projector.value_or(false));
}

SDL_Rect SdlHost::window_rect(int width, int height)
{
    // No more than fits the usable part of the screen the window opens on (less the title
    // bar, which that leaves in): a saved scale too large for this screen is kept in the
    // settings for the next larger one. Without one, 2 where it fits.
    int scale = std::clamp(scale_ > 0 ? scale_ : 2, 1, MAX_SCALE);
    SDL_Rect at{SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width * scale, height * scale};
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > TITLE_BAR) {
        const int room_h = usable.h - TITLE_BAR;
        const int fits = std::max(1, std::min(usable.w / width, room_h / height));
        if (scale > fits && scale_ > 0)
            std::fprintf(stderr, "voltwing: scale %d does not fit the screen (%d x %d); the "
                                 "window opens at scale %d\n", scale, usable.w, usable.h, fits);
        scale = std::min(scale, fits);
        // A screen smaller than the picture itself: as much of it as there is.
        at.w = std::min(width * scale, usable.w);
        at.h = std::min(height * scale, room_h);
        at.x = usable.x + (usable.w - at.w) / 2;
        at.y = usable.y + std::max(TITLE_BAR, (usable.h - at.h) / 2);
    }
    scale_ = scale;
    return at;
}

std::string display_error(bool driver_asked)
{
    if (driver_asked)
        return std::string("cannot open a window (") + SDL_GetError() + "); try --headless";
    // Kept to the display the environment names (see open), the failure is that display's.
    const char *x11 = std::getenv("DISPLAY"), *wayland = std::getenv("WAYLAND_DISPLAY");
    // The name as the environment gave it, cut as every value echoed is.
    if (x11 && *x11)
        return "cannot open display \"" + shown(x11, 40, true) + "\"; try --headless";
    return "cannot open the Wayland display \"" + shown(wayland ? wayland : "", 40, true) +
           "\"; try --headless";
}

bool SdlHost::open(std::string &error)
{
    start_dir_ = current_dir();
    // The settings are the window's own input: no output may be written over them.
    if (!load_virtual_pad(error) || !check_display(error) ||
        !check_outputs_against_file(options_, "the settings file", settings_path(), error))
        return false;
    load_settings();
    if (!start_sdl(error) || !open_window(error) || !open_renderer(error))
        return false;
    open_devices();
    last_pump_ = Clock::now();
    // A player's run waits for the player; a script's, a run of counted frames and one that
    // nobody sees (SDL's dummy drivers) start at once.
    if (options_.input.empty() && !options_.frames && !driver_shows_nothing())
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

bool env_set(const char *name)
{
    const char *v = std::getenv(name);
    return v && *v;
}

bool SdlHost::check_display(std::string &error) const
{
    // With no display SDL falls back on drivers that show nothing, and the game would play
    // unseen. Those drivers are for tests, so they are used only when asked for by name (as
    // any other driver may be, for a display that is not X11 or Wayland). Refused before SDL
    // starts, which would only add its own complaints about the missing display.
    if (!env_set("SDL_VIDEODRIVER") && !env_set("DISPLAY") && !env_set("WAYLAND_DISPLAY")) {
        error = "cannot open a window: no display (neither DISPLAY nor WAYLAND_DISPLAY is "
                "set); try --headless";
        return false;
    }
    return true;
}

bool SdlHost::start_sdl(std::string &error)
{
    const bool driver_asked = env_set("SDL_VIDEODRIVER");
    // Asked for nothing, SDL tries the display the environment names and then every other
    // driver it has, and the one that failed is never named (only a later driver's
    // complaints are). Kept to what the environment names, a failure is that display's.
    if (!driver_asked)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, !env_set("WAYLAND_DISPLAY") ? "x11"
                                          : env_set("DISPLAY")        ? "wayland,x11"
                                                                      : "wayland");
    // Nearest-neighbour: the console's pixels stay crisp at any size.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    // SDL's own renderer puts its picture straight into the window (shared memory on X11),
    // not through an OpenGL texture, which without a graphics driver is drawn by the processor.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    // The stop signals are the run's (host::catch_stop_signals), not turned into SDL's quit.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = display_error(driver_asked);
        return false;
    }
    sdl_.up = true;
    // A display that would not open leaves SDL on one of those drivers all the same.
    const char *driver = SDL_GetCurrentVideoDriver();
    if (driver_shows_nothing() && !driver_asked) {
        error = std::string("cannot open a window: no display, only SDL's '") + driver +
                "' driver, which shows nothing; try --headless";
        return false;
    }
    return true;
}

bool SdlHost::open_window(std::string &error)
{
    // The console is not powered on yet: the picture's size follows the region asked for.
    const int width = 640, height = options_.region == con::Region::pal ? 512 : 448;
    const SDL_Rect at = window_rect(width, height);
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (fullscreen_)
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow("Voltwing", at.x, at.y, at.w, at.h, flags);
    if (!window_) {
        error = std::string("cannot open a window (") + SDL_GetError() + "); try --headless";
        return false;
    }
    SDL_SetWindowMinimumSize(window_, width / 4, height / 4);
    return true;
}

bool SdlHost::open_renderer(std::string &error)
{
    // Pacing is ours (the console's 59.94 Hz): the renderer must not wait for the monitor.
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    // OpenGL drawn by the processor (a machine or a virtual display without a graphics
    // driver) costs several times what SDL's own renderer does for one scaled picture.
    if (renderer_ && !env_set("SDL_RENDER_DRIVER") && sdl::drawn_by_processor(renderer_)) {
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
    save_settings(true);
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
    pacer_.report();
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
        // The key guide covers the play area: the game waits while it is up.
        if (paused_)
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
        if (texture_ && !last_picture_.empty())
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
        if (!paused_ && !starting_ && Clock::now() - switched_at_ > SWITCH_SETTLES)
            pause(PauseCause::focus);
        return;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        if (!fullscreen_ && Clock::now() - switched_at_ > SWITCH_SETTLES) {
            // What the window's size says for next time: the whole scale it holds (not the
            // sizes it passes through while full screen comes and goes).
            int w = 0, h = 0;
            SDL_GetWindowSize(window_, &w, &h);
            const int picture_h = options_.region == con::Region::pal ? 512 : 448;
            const int fits = std::clamp(std::min(w / 640, h / picture_h), 1, MAX_SCALE);
            if (fits != scale_ && fits != settings_.scale.value_or(0)) {
                set_setting("scale", std::to_string(fits));
                settings_.scale = fits;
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
    if (paused_ || starting_)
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
        } else if (paused_ && pause_cause_ == PauseCause::focus && a != sdl::Action::pause) {
            // Back from another window, any key goes on; it presses nothing until let go.
            controller_.swallow(event);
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
    case SDL_CONTROLLERBUTTONDOWN:
        if (!controller_.from_gamepad(event))
            break;
        if (event.cbutton.button == SDL_CONTROLLER_BUTTON_GUIDE)
            action(sdl::Action::pause);
        else if (paused_ && pause_cause_ == PauseCause::focus &&
                 SDL_GetKeyboardFocus() == window_) {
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
    save_settings(false);
}

void SdlHost::pause(PauseCause cause)
{
    paused_ = true;
    pause_cause_ = cause;
    audio_.pause(true);
    present();
}

void SdlHost::resume()
{
    paused_ = false;
    // What was pressed while paused was not the console's.
    controller_.drop_taps();
    audio_.pause(false);
    // Gone on before the frame ended: the console never stopped, nor did its clock.
    if (stopped_) {
        // The console's clock stood still: its time 0 moves on by the time spent paused.
        const auto paused_for = Clock::now() - paused_at_;
        paused_for_ += paused_for;
        pacer_.hold(paused_for);
        stopped_ = false;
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
        if (show_last_session_ && settings_.last_session &&
            decode_summary(*settings_.last_session, last, why))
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
        settings_.last_session = kept;
        set_setting("last-session", kept);
    }
}

std::string SdlHost::resume_line() const
{
    using sdl::Action;
    if (pause_cause_ == PauseCause::focus)
        return "Any key or button goes on";
    // The keys that go on for this pause, and the gamepad's Guide: "F1, P, Pause or Guide".
    std::vector<std::string> names;
    for (Action a : {Action::guide, Action::pause}) {
        if (a == Action::guide && pause_cause_ != PauseCause::guide)
            continue;
        for (SDL_Scancode key : controller_.keys.keys(a))
            names.push_back(sdl::KeyMap::key_name(key));
    }
    names.push_back(sdl::KeyMap::pad_label(Action::pause));
    std::string line;
    for (size_t i = 0; i < names.size(); ++i)
        line += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return line + " goes on";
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

void SdlHost::save_settings(bool now)
{
    if (!settings_.changed() || (save_failed_ && !now) ||
        (!now && Clock::now() - saved_at_ < SAVE_EVERY))
        return;
    saved_at_ = Clock::now();
    std::string error;
    save_failed_ = !settings_.save(error);
    // Said once while it stays the same: a file that is never replaced (not a settings file)
    // would otherwise be said again at every change.
    if (save_failed_ && error != save_error_)
        std::fprintf(stderr, "voltwing: settings not saved: %s\n", error.c_str());
    save_error_ = save_failed_ ? error : std::string();
}

void SdlHost::set_setting(const std::string &name, const std::string &value)
{
    settings_.set(name, value);
    save_failed_ = false;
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
    fullscreen_ = !fullscreen_;
    if (SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        std::fprintf(stderr, "voltwing: cannot switch full screen (%s)\n", SDL_GetError());
        fullscreen_ = !fullscreen_;
        return;
    }
    set_setting("fullscreen", fullscreen_ ? "yes" : "no");
}

bool SdlHost::wait_until(con::Time)
{
    // The loop paces whole frames (between_frames): within a step the console's events go
    // at once.
    return !quitting();
}

bool SdlHost::between_frames()
{
    // Vertical sync frame_ has just been shown: the next step ends at the next one, and is
    // run when that one's time comes on the wall clock, so its picture is shown on time and
    // its controller read sees every key pressed until then.
    const auto now = Clock::now();
    if (!paced_) {
        paced_ = true;
        pacer_.due(con::vsync_time(frame_), now);
    }
    next_ = con::vsync_time(frame_ + 1);
    pacer_.due(next_, now);
    return loop();
}

bool SdlHost::step_due() const
{
    if (starting_)
        return start_asked_;
    return !paused_ && pacer_.at(next_) - Clock::now() < DUE;
}

bool SdlHost::loop()
{
    // The host's one event loop: the start card before power-on, the time between two
    // frames, and a pause (the console not stepped) are all this wait, asleep in SDL's event
    // queue until the next step is due or something on the window has to change.
    if (!starting_ && Clock::now() - last_pump_ >= PUMP_EVERY)
        pump();   // a console running late still hears its keys
    std::string shown = note_shown();
    bool volume_shown = Clock::now() < volume_until_;
    for (;;) {
        if (quitting())
            return false;
        if (paused_ && !starting_ && !stopped_) {
            // The console stops between this frame and the next: from here it stands still.
            stopped_ = true;
            paused_at_ = Clock::now();
            std::fprintf(stderr, "voltwing: paused at frame %" PRIu64 "\n", frame_);
        }
        if (step_due())
            return true;
        const bool woken = sleep_for_events();
        if (const std::string n = controller_.take_note(); !n.empty())
            note(n);
        save_settings(false);
        if (!paused_ && !starting_)
            continue;
        if (paused_ && shot_wanted_ && !last_picture_.empty()) {
            shot_wanted_ = false;
            screenshot(frame_, last_picture_.data(), last_w_, last_h_);
        }
        if (virtual_pad_)
            virtual_pad_->step(frame_);
        // A screen that waits is drawn again only when something on it changed.
        const bool volume_now = Clock::now() < volume_until_;
        if ((paused_ || starting_) &&
            ((starting_ && woken) || note_shown() != shown || volume_now != volume_shown))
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
        const auto slice = paused_ || starting_ ? JOYSTICK_SLICE * 4 : JOYSTICK_SLICE;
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
    if (!paused_ && !starting_) {
        // Until the console's next step, woken just before rather than just after.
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
    if (settings_.changed() && !save_failed_)
        due = std::min(due, saved_at_ + SAVE_EVERY);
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
    present();
    loop();
    starting_ = false;
    summary_.clear();
    controller_.drop_taps();
    last_pump_ = Clock::now();
}

SdlHost::Placement SdlHost::place(int width, int height) const
{
    int out_w = 0, out_h = 0;
    SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
    if (out_w <= 0 || out_h <= 0)
        return Placement{SDL_Rect{0, 0, width, height}};
    const double fit = std::min(double(out_w) / width, double(out_h) / height);
    auto centred = [&](double scale) {
        const int w = std::max(1, int(width * scale)), h = std::max(1, int(height * scale));
        return SDL_Rect{(out_w - w) / 2, (out_h - h) / 2, w, h};
    };
    // Square: a whole scale where at least 1 fits (every console pixel the same size), else
    // shrunk to fit. Either way the shape is kept and the rest is black.
    const Placement square{centred(fit >= 1.0 ? double(int(fit)) : fit)};
    if (scale_mode_ == ScaleMode::square)
        return square;
    if (scale_mode_ == ScaleMode::smooth)
        return Placement{centred(fit), 1, true};
    // Sharp: square pixels while they fill the window well enough; else the picture is made
    // the next whole scale larger and smoothly brought down to fill it (a blend only at the
    // edges between console pixels), or, smaller than the picture, smoothly shrunk.
    if (fit >= 1.0 && double(square.rect.w) * square.rect.h >= SQUARE_FILLS * out_w * out_h)
        return square;
    return Placement{centred(fit), std::clamp(int(std::ceil(fit)), 1, MAX_PRESCALE), true};
}

SDL_Texture *SdlHost::scaled_texture(const Placement &p)
{
    SDL_SetTextureScaleMode(texture_, p.smooth && p.prescale == 1 ? SDL_ScaleModeLinear
                                                                  : SDL_ScaleModeNearest);
    if (p.prescale == 1)
        return texture_;
    if (!prescaled_ || prescale_ != p.prescale) {
        if (prescaled_)
            SDL_DestroyTexture(prescaled_);
        prescale_ = p.prescale;
        prescaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ABGR8888,
                                       SDL_TEXTUREACCESS_TARGET, tex_w_ * p.prescale,
                                       tex_h_ * p.prescale);
        if (!prescaled_)
            return texture_;   // the square scale's texture, smoothed: still the whole window
        SDL_SetTextureBlendMode(prescaled_, SDL_BLENDMODE_NONE);
        SDL_SetTextureScaleMode(prescaled_, SDL_ScaleModeLinear);
    }
    if (SDL_SetRenderTarget(renderer_, prescaled_) != 0)
        return texture_;
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_SetRenderTarget(renderer_, nullptr);
    return prescaled_;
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
    const Placement placed = place(width, height);
    const SDL_Rect dst = placed.rect;
    if (texture_)
        SDL_RenderCopy(renderer_, scaled_texture(placed), nullptr, &dst);
    // The host's own drawing goes over the presented picture only (see sdl/overlay.cpp).
    sdl::Overlay::View view;
    view.start = starting_;
    view.paused = paused_;
    if (paused_)
        view.resume = resume_line();
    if (Clock::now() < volume_until_)
        view.volume = volume_;
    view.note = note_shown();
    view.summary = summary_;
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
        if (prescaled_)
            SDL_DestroyTexture(prescaled_);
        prescaled_ = nullptr;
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
    return !quitting();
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
        note("No screenshot: " + why);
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
    if (!png || !file.is_open() || !place_numbered(file, dir, stem, path, error)) {
        std::fprintf(stderr, "voltwing: no screenshot of frame %" PRIu64 ": %s\n", frame,
                     error.c_str());
        note("No screenshot: " + error);
        return;
    }
    std::fprintf(stderr, "voltwing: screenshot of frame %" PRIu64 " written to %s\n", frame,
                 path.c_str());
    // Said from the home folder on, where it is there: "Pictures/Voltwing/...".
    const char *home = std::getenv("HOME");
    const std::string home_dir = home && *home ? std::string(home) + "/" : std::string();
    note("Screenshot saved: " + (!home_dir.empty() && path.rfind(home_dir, 0) == 0
                                     ? path.substr(home_dir.size())
                                     : path));
}

}  // namespace

std::unique_ptr<con::HostLink> make_sdl(Run &run, std::string &error)
{
    auto host = std::make_unique<SdlHost>(run);
    if (!host->open(error))
        return nullptr;
    return host;
}

}  // namespace host
