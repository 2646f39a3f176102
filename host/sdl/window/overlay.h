// SPDX-License-Identifier: MIT
// The window's own drawing over the picture it shows: start card, pause, key guide, volume, notes.
#pragma once

#include <SDL.h>

#include <string>
#include <vector>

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
        bool start = false;    // the start card, over the dark window before power-on
        bool paused = false;   // dimmed, "Paused", what goes on, and the key guide
        std::string resume;    // the pause card's line: the keys that go on
        int volume = -1;       // the volume box, in per cent; -1: none
        std::string note;      // a line in the notes band, or empty
        // The summary card's lines, title first (game over, or the start card's last
        // session); empty: none.
        std::vector<std::string> summary;
    };
    // Draws over `picture`, the window's rectangle where the console's picture is.
    void draw(const SDL_Rect &picture, const KeyMap &keys, const View &view);

private:
    void fill(double x, double y, double w, double h, Uint8 r, Uint8 g, Uint8 b, Uint8 a);
    void text(double x, double y, double cell, const std::string &s, Uint8 r, Uint8 g, Uint8 b);
    static double width(double cell, const std::string &s);
    void guide(double top, const KeyMap &keys);
    void start_card(const KeyMap &keys);
    void note(const SDL_Rect &picture, const std::string &text);
    void summary(double height, const std::vector<std::string> &lines);
    SDL_Renderer *renderer_ = nullptr;
    SDL_Texture *font_ = nullptr;
    int origin_x_ = 0, origin_y_ = 0;
    double scale_ = 1;   // window pixels per console pixel
};

}  // namespace host::sdl
