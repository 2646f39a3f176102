// SPDX-License-Identifier: MIT
// The window and its picture: where it opens, how the console's picture is scaled and shown.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/colour/colour_assist.h"
#include "host/core/tables/scaling.h"

namespace host::sdl {

// One window, its renderer and the console's picture in it. The picture is scaled to fit and
// keeps its shape; the host draws its own things over it when it is presented.
class Window {
public:
    static constexpr int MAX_SCALE = 16;

    Window() = default;
    Window(const Window &) = delete;
    Window &operator=(const Window &) = delete;
    ~Window();

    // Opens a window for a width x height picture at `scale` times its size (0: 2), as far as
    // the usable part of the screen has room, in the middle of it; full screen if asked. Then
    // its renderer: false with why when either cannot be had.
    // `scale` is then the scale it opened at.
    bool open(int width, int height, int &scale, bool fullscreen, std::string &error);
    void set_scale_mode(ScaleMode mode) { scale_mode_ = mode; }
    // The console's picture into the window's texture (made anew at a new size), through
    // `filter` when there is one: only the window's copy is ever filtered.
    void upload(const uint32_t *rgba, int width, int height, const ColourFilter *filter);
    // Clears the window, draws the picture where it goes, then `over` with that rectangle
    // (the host's own drawing), and presents it.
    void present(const std::function<void(const SDL_Rect &)> &over);
    // Switches between full screen and the window; false (said on standard error) when the
    // switch failed.
    bool toggle_fullscreen();
    bool fullscreen() const { return fullscreen_; }
    // The whole scale of the picture the window's size holds now (1 to MAX_SCALE).
    int whole_scale() const;
    // The window's icon, from the data directory's PNG; said on standard error when it is
    // there but cannot be read.
    void load_icon();
    SDL_Window *handle() const { return window_; }
    SDL_Renderer *renderer() const { return renderer_; }

private:
    // Where the picture goes in the window, and how it is scaled there.
    struct Placement {
        SDL_Rect rect;
        int prescale = 1;      // whole-number scale first (nearest), then
        bool smooth = false;   // a smooth step to the rectangle
    };
    Placement place(int width, int height) const;
    // The console's texture as the placement wants it: itself, or its sharp prescale.
    SDL_Texture *scaled_texture(const Placement &p);
    SDL_Rect opening_rect(int &scale) const;
    bool open_renderer(std::string &error);

    SDL_Window *window_ = nullptr;
    SDL_Renderer *renderer_ = nullptr;
    SDL_Texture *texture_ = nullptr;
    int width_ = 640, height_ = 448;   // the picture's size before the first one comes
    int tex_w_ = 0, tex_h_ = 0;
    bool fullscreen_ = false;
    ScaleMode scale_mode_ = ScaleMode::sharp;
    SDL_Texture *prescaled_ = nullptr;
    int prescale_ = 0;
    std::vector<uint32_t> filtered_;
};

}  // namespace host::sdl
