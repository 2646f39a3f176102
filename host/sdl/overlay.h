// SPDX-License-Identifier: MIT
// The window's own drawing over the picture it shows: pause, key guide, volume, notes.
#pragma once

#include <SDL.h>

#include <string>

#include "host/sdl/input/keys.h"

namespace host::sdl {

// The host's drawing over the presented picture (never over the console's own picture).
class Overlay {
public:
    Overlay() = default;
    Overlay(const Overlay &) = delete;
    Overlay &operator=(const Overlay &) = delete;
    ~Overlay();
    void open(SDL_Renderer *renderer);
    struct View {
        bool paused = false;   // dimmed, "Paused" and the key guide
        bool guide = false;    // the key guide over the running game
        int volume = -1;       // the volume box, in per cent; -1: none
        const char *note = nullptr;   // a line at the top (the colour-assist filter), or none
    };
    // Draws over `picture`, the window's rectangle where the console's picture is.
    void draw(const SDL_Rect &picture, const KeyMap &keys, const View &view);

private:
    void fill(double x, double y, double w, double h, Uint8 r, Uint8 g, Uint8 b, Uint8 a);
    void text(double x, double y, double cell, const std::string &s, Uint8 r, Uint8 g, Uint8 b);
    static double width(double cell, const std::string &s);
    void guide(double top, const KeyMap &keys);
    SDL_Renderer *renderer_ = nullptr;
    SDL_Texture *font_ = nullptr;
    int origin_x_ = 0, origin_y_ = 0;
    double scale_ = 1;   // window pixels per console pixel
};

}  // namespace host::sdl
