// The SDL host: the console in a real window with sound, a gamepad or the keyboard, in real time.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <thread>

#include "host/core_host.h"
#include "host/host.h"
#include "host/script.h"
#include "host/sdl_host.h"

namespace host {

namespace {

using Clock = std::chrono::steady_clock;

// Behind by more than this, the console is put back on the wall clock instead of racing
// through the missed frames (a dragged window, a stopped process, a slow machine).
constexpr auto MAX_BEHIND = std::chrono::milliseconds(100);
constexpr int ICON_MAX_SIDE = 256;
constexpr int MAX_SCALE = 16;

bool is_dir(const std::string &path)
{
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string current_dir()
{
    char buf[PATH_MAX];
    if (getcwd(buf, sizeof buf))
        return buf;
    return ".";
}

// Where F12 puts screenshots: the pictures folder, else where the program was started.
std::string pictures_dir(const std::string &start_dir)
{
    // A relative name means from where the program started (it now runs in its data dir).
    if (const char *xdg = std::getenv("XDG_PICTURES_DIR"); xdg && *xdg) {
        const std::string dir = xdg[0] == '/' ? xdg : start_dir + "/" + xdg;
        if (is_dir(dir))
            return dir;
    }
    if (const char *home = std::getenv("HOME"); home && *home) {
        std::string pictures = std::string(home) + "/Pictures";
        if (is_dir(pictures))
            return pictures;
    }
    return start_dir;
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

private:
    void pump();
    void handle(const SDL_Event &event);
    void toggle_fullscreen();
    void load_icon();
    void screenshot(uint64_t frame, const uint32_t *rgba, int width, int height);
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
    bool shot_wanted_ = false;
    bool icon_tried_ = false;
    bool finished_ = false;

    std::optional<Clock::time_point> start_;   // the wall time of console time 0
    uint64_t rebases_ = 0;
    uint64_t frames_ = 0;
    Clock::time_point first_vsync_, last_vsync_;

    sdl::Audio audio_;
    sdl::Controller controller_;
    std::unique_ptr<ScriptPlayer> player_;
    std::unique_ptr<ScriptRecorder> recorder_;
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

    // Nearest-neighbour: the console's pixels stay crisp at any size.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = std::string("cannot open a window (") + SDL_GetError() + "); try --headless";
        return false;
    }
    sdl_.up = true;

    // The console is not powered on yet: the picture's size follows the region asked for.
    const int width = 640, height = options.region == con::Region::pal ? 512 : 448;
    int scale = options.scale;
    if (scale <= 0) {
        // The largest whole scale that fits the desktop, but not more than 2.
        scale = 2;
        SDL_Rect usable;
        if (SDL_GetDisplayUsableBounds(0, &usable) == 0)
            scale = std::clamp(std::min(usable.w / width, usable.h / height), 1, 2);
    }
    scale = std::clamp(scale, 1, MAX_SCALE);
    fullscreen_ = options.fullscreen;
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
    if (!renderer_)
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) {
        error = std::string("cannot draw in the window (") + SDL_GetError() +
                "); try --headless";
        return false;
    }
    SDL_ShowCursor(SDL_DISABLE);

    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        std::fprintf(stderr, "voltwing: no gamepad support (%s); the keyboard plays\n",
                     SDL_GetError());
    audio_.open();
    return true;
}

void SdlHost::finish()
{
    if (finished_)
        return;
    finished_ = true;
    if (recorder_ && !recorder_->finish())
        std::fprintf(stderr, "voltwing: could not write %s\n", options_.record.c_str());
    if (frames_ >= 2) {
        const double seconds =
            std::chrono::duration<double>(last_vsync_ - first_vsync_).count();
        if (seconds > 0)
            std::fprintf(stderr, "voltwing: %.1f frames per second (%" PRIu64
                                 " frames in %.2f s)\n",
                         double(frames_ - 1) / seconds, frames_, seconds);
    }
    if (audio_.playing() && (audio_.underruns() || audio_.dropped()))
        std::fprintf(stderr, "voltwing: sound: %" PRIu64 " underruns, %" PRIu64
                             " frames dropped to keep up\n",
                     audio_.underruns(), audio_.dropped());
    if (rebases_)
        std::fprintf(stderr, "voltwing: fell behind the clock %" PRIu64 " times\n", rebases_);
    // The process ends without running destructors: stop the sound cleanly now.
    audio_.close();
}

void SdlHost::handle(const SDL_Event &event)
{
    controller_.handle(event);
    switch (event.type) {
    case SDL_QUIT:
        quit_ = true;
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE)
            quit_ = true;
        else if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
            SDL_ShowCursor(SDL_DISABLE);
        else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
            SDL_ShowCursor(SDL_ENABLE);
        break;
    case SDL_KEYDOWN:
        if (event.key.repeat)
            break;
        if (event.key.keysym.scancode == SDL_SCANCODE_F11 ||
            ((event.key.keysym.scancode == SDL_SCANCODE_RETURN ||
              event.key.keysym.scancode == SDL_SCANCODE_KP_ENTER) &&
             (event.key.keysym.mod & KMOD_ALT)))
            toggle_fullscreen();
        else if (event.key.keysym.scancode == SDL_SCANCODE_F12)
            shot_wanted_ = true;   // taken at the next vertical sync, from the picture itself
        break;
    default:
        break;
    }
}

void SdlHost::pump()
{
    SDL_Event event;
    while (SDL_PollEvent(&event))
        handle(event);
}

void SdlHost::toggle_fullscreen()
{
    fullscreen_ = !fullscreen_;
    if (SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        std::fprintf(stderr, "voltwing: cannot switch full screen (%s)\n", SDL_GetError());
        fullscreen_ = !fullscreen_;
    }
}

bool SdlHost::wait_until(con::Time t)
{
    const auto now = Clock::now();
    if (!start_)
        start_ = now - std::chrono::nanoseconds(t);
    auto target = *start_ + std::chrono::nanoseconds(t);
    if (now - target > MAX_BEHIND) {
        start_ = now - std::chrono::nanoseconds(t);
        target = now;
        ++rebases_;
    }
    for (;;) {
        pump();
        if (quit_)
            return false;
        const auto left = target - Clock::now();
        if (left <= Clock::duration::zero())
            return true;
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(left).count();
        if (ms >= 2) {
            // Sleeps in the event queue, so a key or the close button wakes it at once.
            SDL_Event event;
            if (SDL_WaitEventTimeout(&event, int(std::min<int64_t>(ms - 1, 50))))
                handle(event);
        } else {
            std::this_thread::sleep_for(left);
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

bool SdlHost::vsync(uint64_t frame, const uint32_t *rgba, int width, int height)
{
    const auto now = Clock::now();
    if (frames_ == 0)
        first_vsync_ = now;
    last_vsync_ = now;
    ++frames_;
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
        SDL_UpdateTexture(texture_, nullptr, rgba, width * 4);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (texture_) {
        const SDL_Rect dst = picture_rect(tex_w_, tex_h_);
        SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
    }
    SDL_RenderPresent(renderer_);

    if (shot_wanted_ && rgba) {
        shot_wanted_ = false;
        screenshot(frame, rgba, width, height);
    }
    if (options_.frames && frame >= options_.frames) {
        std::fprintf(stderr, "voltwing: stopped after %" PRIu64 " frames\n", frame);
        return false;
    }
    return true;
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
}

void SdlHost::load_icon()
{
    icon_tried_ = true;
    // By the first vertical sync the process is in the data directory.
    const std::string path = "assets/icons/voltwing-64.png";
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return;
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    std::string error;
    if (!sdl::read_png_rgba(path, ICON_MAX_SIDE, pixels, w, h, error)) {
        std::fprintf(stderr, "voltwing: window icon %s: %s\n", path.c_str(), error.c_str());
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
    const std::string dir = pictures_dir(start_dir_);
    std::string path = dir + "/voltwing-" + stamp + ".png";
    // Two shots in one second: number the later ones rather than overwrite.
    struct stat st;
    for (int n = 2; stat(path.c_str(), &st) == 0 && n < 100; ++n)
        path = dir + "/voltwing-" + stamp + "-" + std::to_string(n) + ".png";
    std::string error;
    std::vector<uint8_t> scratch;   // only when F12 is pressed
    if (write_picture_png(path, rgba, width, height, scratch, error))
        std::fprintf(stderr, "voltwing: screenshot of frame %" PRIu64 " written to %s\n", frame,
                     path.c_str());
    else
        std::fprintf(stderr, "voltwing: cannot write the screenshot %s: %s\n", path.c_str(),
                     error.c_str());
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
