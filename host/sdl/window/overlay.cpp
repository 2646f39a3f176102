// SPDX-License-Identifier: MIT
// What the window host draws over the presented picture: start card, pause, key guide, volume,
// notes.
//
// Everything here reaches the window only. The console's own picture (what F12 and --shots
// write) is uploaded before and never drawn into. Filters of the presented picture belong here
// too, between the console's picture and the overlays, so that they stay off the console's
// picture in the same way.
#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>

#include "host/core/rom_font.h"
#include "host/core/start_card.h"

#include "host/sdl/window/overlay.h"

namespace host::sdl {

namespace {

using rom_font::ADVANCE;
constexpr int FONT_CELL = rom_font::CELL, FONT_FIRST = rom_font::FIRST, FONT_LAST = rom_font::LAST;
constexpr int FONT_GLYPHS = rom_font::GLYPHS;
constexpr int ATLAS_COLUMNS = 16;
// Laid out on the console's 640-wide picture, scaled with it.
constexpr double PICTURE_W = 640;

struct Colour {
    Uint8 r, g, b, a;
};
constexpr Colour WHITE{255, 255, 255, 255};
constexpr Colour GREY{170, 170, 170, 255};
constexpr Colour YELLOW{255, 214, 90, 255};

}  // namespace

Overlay::~Overlay()
{
    if (font_)
        SDL_DestroyTexture(font_);
}

void Overlay::open(SDL_Renderer *renderer)
{
    renderer_ = renderer;
    if (voltwing_rom_font_size != FONT_GLYPHS * FONT_CELL * FONT_CELL)
        return;   // a build without the font: the overlays dim and draw boxes, but no text
    const int rows = (FONT_GLYPHS + ATLAS_COLUMNS - 1) / ATLAS_COLUMNS;
    SDL_Surface *atlas = SDL_CreateRGBSurfaceWithFormat(0, ATLAS_COLUMNS * FONT_CELL,
                                                        rows * FONT_CELL, 32,
                                                        SDL_PIXELFORMAT_ARGB8888);
    if (!atlas)
        return;
    SDL_FillRect(atlas, nullptr, 0x00ffffff);
    for (int g = 0; g < FONT_GLYPHS; ++g) {
        const int gx = (g % ATLAS_COLUMNS) * FONT_CELL, gy = (g / ATLAS_COLUMNS) * FONT_CELL;
        const unsigned char *cell = voltwing_rom_font + size_t(g) * FONT_CELL * FONT_CELL;
        for (int y = 0; y < FONT_CELL; ++y) {
            auto *row = reinterpret_cast<Uint32 *>(static_cast<Uint8 *>(atlas->pixels) +
                                                   size_t(gy + y) * atlas->pitch) + gx;
            for (int x = 0; x < FONT_CELL; ++x)
                row[x] = Uint32(cell[y * FONT_CELL + x]) << 24 | 0x00ffffffu;
        }
    }
    font_ = SDL_CreateTextureFromSurface(renderer, atlas);
    SDL_FreeSurface(atlas);
    if (!font_)
        return;
    SDL_SetTextureBlendMode(font_, SDL_BLENDMODE_BLEND);
    // Text is drawn smaller than its master cells: smooth it, unlike the console's pixels.
    SDL_SetTextureScaleMode(font_, SDL_ScaleModeLinear);
}

void Overlay::fill(double x, double y, double w, double h, Uint8 r, Uint8 g, Uint8 b, Uint8 a)
{
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer_, r, g, b, a);
    const SDL_Rect rect{origin_x_ + int(x * scale_), origin_y_ + int(y * scale_),
                        int(w * scale_ + 0.5), int(h * scale_ + 0.5)};
    SDL_RenderFillRect(renderer_, &rect);
}

void Overlay::text(double x, double y, double cell, const std::string &s, Uint8 r, Uint8 g,
                   Uint8 b)
{
    if (!font_)
        return;
    SDL_SetTextureColorMod(font_, r, g, b);
    const double side = cell * scale_;
    double pen = origin_x_ + x * scale_;
    for (unsigned char ch : s) {
        if (ch > FONT_FIRST && ch <= FONT_LAST) {
            const int i = ch - FONT_FIRST;
            const SDL_Rect src{(i % ATLAS_COLUMNS) * FONT_CELL, (i / ATLAS_COLUMNS) * FONT_CELL,
                               FONT_CELL, FONT_CELL};
            const SDL_FRect dst{float(pen), float(origin_y_ + y * scale_), float(side),
                                float(side)};
            SDL_RenderCopyF(renderer_, font_, &src, &dst);
        }
        pen += side * ADVANCE;
    }
}

double Overlay::width(double cell, const std::string &s) { return cell * ADVANCE * s.size(); }

void Overlay::guide(double top, const KeyMap &keys)
{
    struct Row {
        std::string what, key, pad;
    };
    std::vector<Row> rows;
    for (int i = 0; i < int(Action::count); ++i) {
        const Action a = Action(i);
        const std::string key = keys.describe(a);
        // The console buttons the game never asks for on the keyboard stay out of the way
        // unless a key was given them.
        if (key.empty() && (a == Action::l2 || a == Action::r2 || a == Action::l3 ||
                            a == Action::r3))
            continue;
        rows.push_back(Row{KeyMap::label(a), key.empty() ? "-" : key, KeyMap::pad_label(a)});
        if (a == Action::right)
            rows.push_back(Row{"Stick", "-", "Left stick"});
    }
    const double cell = 18, line = 15, left = 56, key_x = 205, pad_x = 440;
    const double height = line * double(rows.size() + 1) + 16;
    fill(left - 16, top - 8, PICTURE_W - 2 * (left - 16), height, 0, 0, 0, 170);
    text(left, top, cell, "Button", YELLOW.r, YELLOW.g, YELLOW.b);
    text(key_x, top, cell, "Keyboard", YELLOW.r, YELLOW.g, YELLOW.b);
    text(pad_x, top, cell, "Gamepad", YELLOW.r, YELLOW.g, YELLOW.b);
    double y = top + line;
    for (const Row &r : rows) {
        text(left, y, cell, r.what, WHITE.r, WHITE.g, WHITE.b);
        text(key_x, y, cell, r.key, WHITE.r, WHITE.g, WHITE.b);
        text(pad_x, y, cell, r.pad, GREY.r, GREY.g, GREY.b);
        y += line;
    }
}

// The keys of a start-card line: the first key of each action, then the second ones.
static std::string start_keys(const KeyMap &keys, const char *actions)
{
    std::vector<std::vector<SDL_Scancode>> each;
    std::istringstream names(actions);
    std::string name;
    Action a;
    while (names >> name)
        if (KeyMap::find(name, a))
            each.push_back(keys.keys(a));
    if (each.size() == 1)
        return keys.describe(a).empty() ? "-" : keys.describe(a);
    std::string out;
    for (size_t k = 0; k < 2; ++k) {
        std::string group;
        bool arrows = each.size() == 4;
        for (const auto &list : each) {
            if (list.size() <= k)
                continue;
            const std::string key = KeyMap::key_name(list[k]);
            arrows &= key == "Up" || key == "Down" || key == "Left" || key == "Right";
            group += (group.empty() ? "" : " ") + key;
        }
        if (arrows)
            group = "Arrow keys";
        if (!group.empty())
            out += (out.empty() ? "" : ", ") + group;
    }
    return out.empty() ? "-" : out;
}

void Overlay::start_card(const KeyMap &keys)
{
    using namespace start_card;
    text((PICTURE_W - width(TITLE_CELL, TITLE)) / 2, TITLE_Y, TITLE_CELL, TITLE, YELLOW.r,
         YELLOW.g, YELLOW.b);
    text((PICTURE_W - width(PROMPT_CELL, PROMPT)) / 2, PROMPT_Y, PROMPT_CELL, PROMPT, WHITE.r,
         WHITE.g, WHITE.b);
    double y = LINES_Y;
    for (const Line &line : LINES) {
        text(WHAT_X, y, LINE_CELL, line.what, WHITE.r, WHITE.g, WHITE.b);
        text(KEYS_X, y, LINE_CELL, start_keys(keys, line.actions), WHITE.r, WHITE.g, WHITE.b);
        text(PAD_X, y, LINE_CELL, line.pad, GREY.r, GREY.g, GREY.b);
        y += LINE_STEP;
    }
    text((PICTURE_W - width(CHOICES_CELL, CHOICES)) / 2, CHOICES_Y, CHOICES_CELL, CHOICES,
         YELLOW.r, YELLOW.g, YELLOW.b);
}

void Overlay::summary(double height, const std::vector<std::string> &lines)
{
    // Below the game-over screen's own text (its last line ends near row 100), so its choices
    // stay readable; the card grows upwards from the foot of the picture when it has many lines.
    constexpr double CELL = 16, STEP = 20, LEFT = 96;
    const double h = STEP * double(lines.size()) + 20;
    const double top = std::max(12.0, std::min(124.0, height - 12 - h));
    fill(LEFT - 16, top, PICTURE_W - 2 * (LEFT - 16), h, 0, 0, 0, 215);
    double y = top + 10;
    for (size_t i = 0; i < lines.size(); ++i) {
        const Colour c = i == 0 ? YELLOW : WHITE;
        text(LEFT, y, CELL, lines[i], c.r, c.g, c.b);
        y += STEP;
    }
}

void Overlay::note(const SDL_Rect &picture, const std::string &s)
{
    // The game writes nothing in the picture's top 12 rows (its text starts below, its panels
    // at row 10): a band there, or in the border above the picture where there is room for it.
    constexpr double BAND = 12, CELL = 14;
    const double band_px = BAND * scale_;
    double top = 0;
    if (picture.y >= band_px)
        top = -BAND;
    // A long note is drawn smaller rather than cut.
    const double cell = std::min(CELL, (PICTURE_W - 16) / (ADVANCE * double(s.size())));
    const double w = width(cell, s) + 16;
    fill((PICTURE_W - w) / 2, top, w, BAND, 0, 0, 0, 210);
    text((PICTURE_W - w) / 2 + 8, top + (BAND - cell) / 2 + 1, cell, s, WHITE.r, WHITE.g,
         WHITE.b);
}

void Overlay::draw(const SDL_Rect &picture, const KeyMap &keys, const View &view)
{
    if (!renderer_ || picture.w <= 0)
        return;
    origin_x_ = picture.x;
    origin_y_ = picture.y;
    scale_ = picture.w / PICTURE_W;
    const double height = picture.h / scale_;
    if (view.start)
        start_card(keys);
    if (view.paused) {
        fill(0, 0, PICTURE_W, height, 0, 0, 0, 150);
        const std::string title = "Paused";
        text((PICTURE_W - width(44, title)) / 2, 14, 44, title, WHITE.r, WHITE.g, WHITE.b);
        text((PICTURE_W - width(20, view.resume)) / 2, 56, 20, view.resume, GREY.r, GREY.g,
             GREY.b);
        guide(80, keys);
    }
    if (!view.summary.empty())
        summary(height, view.summary);
    if (!view.note.empty())
        note(picture, view.note);
    if (view.volume >= 0) {
        // A box with the level as a bar, at the foot of the picture, clear of the key guide.
        const double w = 200, x = (PICTURE_W - w) / 2, y = height - 48;
        fill(x, y, w, 40, 0, 0, 0, 190);
        text(x + 10, y + 1, 18, "Volume " + std::to_string(view.volume) + "%", WHITE.r,
             WHITE.g, WHITE.b);
        fill(x + 10, y + 24, w - 20, 8, 80, 80, 80, 255);
        fill(x + 10, y + 24, (w - 20) * view.volume / 100.0, 8, YELLOW.r, YELLOW.g, YELLOW.b,
             255);
    }
}

}  // namespace host::sdl
