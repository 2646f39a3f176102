// SPDX-License-Identifier: MIT
// The core's start card: the title, the prompt and the first three lines of the key guide.
#include "host/libretro/retro_card.h"

#include <algorithm>
#include <cstring>

#include "host/core/rom_font.h"
#include "host/core/start_card.h"

namespace host::retro {

namespace {

using rom_font::ADVANCE;
constexpr int FONT_CELL = rom_font::CELL;
constexpr uint32_t WHITE = 0xffffff, GREY = 0xaaaaaa, YELLOW = 0xffd65a;
// The dark screen the card stands on, as in the window.
constexpr uint32_t BACKGROUND = 0x000000;

struct Canvas {
    uint32_t *px;
    int w, h;
};

// The glyph's coverage at a point of its cell (0..1 across it), sampled between texels.
double coverage(const unsigned char *cell, double u, double v)
{
    const double x = std::clamp(u * FONT_CELL - 0.5, 0.0, FONT_CELL - 1.0);
    const double y = std::clamp(v * FONT_CELL - 0.5, 0.0, FONT_CELL - 1.0);
    const int x0 = int(x), y0 = int(y);
    const int x1 = std::min(x0 + 1, FONT_CELL - 1), y1 = std::min(y0 + 1, FONT_CELL - 1);
    const double fx = x - x0, fy = y - y0;
    const double top = cell[y0 * FONT_CELL + x0] * (1 - fx) + cell[y0 * FONT_CELL + x1] * fx;
    const double bottom = cell[y1 * FONT_CELL + x0] * (1 - fx) + cell[y1 * FONT_CELL + x1] * fx;
    return (top * (1 - fy) + bottom * fy) / 255.0;
}

uint32_t blend(uint32_t under, uint32_t colour, double a)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const double u = (under >> shift) & 0xff, c = (colour >> shift) & 0xff;
        out |= uint32_t(u + (c - u) * a + 0.5) << shift;
    }
    return out;
}

void glyph(Canvas &c, double x, double y, double side, unsigned char ch, uint32_t colour)
{
    if (ch <= rom_font::FIRST || ch > rom_font::LAST)
        return;
    const unsigned char *cell = rom_font::cell_of(ch);
    const int x0 = std::max(0, int(x)), y0 = std::max(0, int(y));
    const int x1 = std::min(c.w, int(x + side + 1)), y1 = std::min(c.h, int(y + side + 1));
    for (int py = y0; py < y1; ++py)
        for (int px = x0; px < x1; ++px) {
            const double a = coverage(cell, (px + 0.5 - x) / side, (py + 0.5 - y) / side);
            if (a > 0)
                c.px[size_t(py) * c.w + px] = blend(c.px[size_t(py) * c.w + px], colour, a);
        }
}

void text(Canvas &c, double x, double y, double cell, const char *s, uint32_t colour)
{
    for (; *s; ++s, x += cell * ADVANCE)
        glyph(c, x, y, cell, static_cast<unsigned char>(*s), colour);
}

double width(double cell, const char *s) { return cell * ADVANCE * double(strlen(s)); }

}  // namespace

void draw_start_card(uint32_t *xrgb, int w, int h)
{
    using namespace start_card;
    std::fill(xrgb, xrgb + size_t(w) * h, BACKGROUND);
    if (!rom_font::present())
        return;   // a build without the font: the dark card alone
    Canvas c{xrgb, w, h};
    text(c, (w - width(TITLE_CELL, TITLE)) / 2, TITLE_Y, TITLE_CELL, TITLE, YELLOW);
    text(c, (w - width(PROMPT_CELL, PROMPT)) / 2, PROMPT_Y, PROMPT_CELL, PROMPT, WHITE);
    double y = LINES_Y;
    for (const Line &line : LINES) {
        // The RetroPad's button is the one a frontend's player has in hand.
        text(c, WHAT_X, y, LINE_CELL, line.what, WHITE);
        text(c, KEYS_X, y, LINE_CELL, line.pad, GREY);
        y += LINE_STEP;
    }
}

}  // namespace host::retro
