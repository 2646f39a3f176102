// SPDX-License-Identifier: MIT
// The window and its picture: opened where the screen has room, scaled square, sharp or smooth.
#include "host/sdl/window/window.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "host/sdl/window/icon.h"
#include "host/sdl/window/renderer.h"

namespace host::sdl {

namespace {

constexpr int ICON_MAX_SIDE = 256;
// What a window manager's title bar takes above the window, at most, for the window to fit.
constexpr int TITLE_BAR = 32;
// The sharp scale's whole-number step goes no further than this; the smooth step after it is
// then within a small part of a console pixel.
constexpr int MAX_PRESCALE = 6;

bool env_set(const char *name)
{
    const char *v = std::getenv(name);
    return v && *v;
}

}  // namespace

Window::~Window()
{
    if (prescaled_)
        SDL_DestroyTexture(prescaled_);
    if (texture_)
        SDL_DestroyTexture(texture_);
    if (renderer_)
        SDL_DestroyRenderer(renderer_);
    if (window_)
        SDL_DestroyWindow(window_);
}

SDL_Rect Window::opening_rect(int &scale_asked) const
{
    // No more than fits the usable part of the screen the window opens on (less the title
    // bar, which that leaves in): a saved scale too large for this screen is kept in the
    // settings for the next larger one. Without one, 2 where it fits.
    const int width = width_, height = height_;
    int scale = std::clamp(scale_asked > 0 ? scale_asked : 2, 1, MAX_SCALE);
    SDL_Rect at{SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width * scale, height * scale};
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > TITLE_BAR) {
        const int room_h = usable.h - TITLE_BAR;
        const int fits = std::max(1, std::min(usable.w / width, room_h / height));
        if (scale > fits && scale_asked > 0)
            std::fprintf(stderr, "voltwing: scale %d does not fit the screen (%d x %d); the "
                                 "window opens at scale %d\n", scale, usable.w, usable.h, fits);
        scale = std::min(scale, fits);
        // A screen smaller than the picture itself: as much of it as there is.
        at.w = std::min(width * scale, usable.w);
        at.h = std::min(height * scale, room_h);
        at.x = usable.x + (usable.w - at.w) / 2;
        at.y = usable.y + std::max(TITLE_BAR, (usable.h - at.h) / 2);
    }
    scale_asked = scale;
    return at;
}

bool Window::open(int width, int height, int &scale, bool fullscreen, std::string &error)
{
    width_ = width;
    height_ = height;
    fullscreen_ = fullscreen;
    const SDL_Rect at = opening_rect(scale);
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (fullscreen_)
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow("Voltwing", at.x, at.y, at.w, at.h, flags);
    if (!window_) {
        error = std::string("cannot open a window (") + SDL_GetError() + "); try --headless";
        return false;
    }
    SDL_SetWindowMinimumSize(window_, width / 4, height / 4);
    return open_renderer(error);
}

bool Window::open_renderer(std::string &error)
{
    // Pacing is ours (the console's 59.94 Hz): the renderer must not wait for the monitor.
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    // OpenGL drawn by the processor (a machine or a virtual display without a graphics
    // driver) costs several times what SDL's own renderer does for one scaled picture.
    if (renderer_ && !env_set("SDL_RENDER_DRIVER") && drawn_by_processor(renderer_)) {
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
    return true;
}

int Window::whole_scale() const
{
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return std::clamp(std::min(w / width_, h / height_), 1, MAX_SCALE);
}

bool Window::toggle_fullscreen()
{
    fullscreen_ = !fullscreen_;
    if (SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        std::fprintf(stderr, "voltwing: cannot switch full screen (%s)\n", SDL_GetError());
        fullscreen_ = !fullscreen_;
        return false;
    }
    return true;
}

Window::Placement Window::place(int width, int height) const
{
    int out_w = 0, out_h = 0;
    SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
    if (out_w <= 0 || out_h <= 0)
        return Placement{SDL_Rect{0, 0, width, height}};
    // The shape is kept and the rest is black; the mode's rule is the page's too.
    const Scaling s = choose_scaling(scale_mode_, std::min(double(out_w) / width, double(out_h) / height));
    const int w = std::max(1, int(width * s.scale)), h = std::max(1, int(height * s.scale));
    return Placement{SDL_Rect{(out_w - w) / 2, (out_h - h) / 2, w, h},
                     std::min(s.prescale, MAX_PRESCALE), s.smooth};
}

SDL_Texture *Window::scaled_texture(const Placement &p)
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

void Window::upload(const uint32_t *rgba, int width, int height, const ColourFilter *filter)
{
    if (!texture_ || tex_w_ != width || tex_h_ != height) {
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
        if (!texture_) {
            std::fprintf(stderr, "voltwing: cannot make the picture's texture (%s)\n",
                         SDL_GetError());
            return;
        }
        // The console's alpha (0..128) is no transparency on the screen.
        SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
    }
    if (filter) {
        filtered_.resize(size_t(width) * height);
        filter->apply(rgba, filtered_.data(), filtered_.size());
        rgba = filtered_.data();
    }
    SDL_UpdateTexture(texture_, nullptr, rgba, width * 4);
}

void Window::present(const std::function<void(const SDL_Rect &)> &over)
{
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    const Placement placed = place(texture_ ? tex_w_ : width_, texture_ ? tex_h_ : height_);
    const SDL_Rect dst = placed.rect;
    if (texture_)
        SDL_RenderCopy(renderer_, scaled_texture(placed), nullptr, &dst);
    over(dst);
    SDL_RenderPresent(renderer_);
}

void Window::load_icon()
{
    // By the first vertical sync the process is in the data directory.
    const std::string path = "assets/icons/voltwing-64.png";
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    std::string error;
    if (!read_png_rgba(path, ICON_MAX_SIDE, pixels, w, h, error)) {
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

}  // namespace host::sdl
