// SPDX-License-Identifier: MIT
// The console's ROM font as the hosts draw their own text with it: its cells and its advance.
#pragma once

// Made at build time and compiled into the console: 95 cells of 52 x 52 coverage (0..255) for
// the characters 32 to 126, or empty in a build without the font.
extern const unsigned char voltwing_rom_font[];
extern const int voltwing_rom_font_size;

namespace host::rom_font {

inline constexpr int CELL = 52, FIRST = 32, LAST = 126;
inline constexpr int GLYPHS = LAST - FIRST + 1;
// The font is monospaced: a glyph's advance is this much of its cell.
inline constexpr double ADVANCE = 0.6;

// Whether this build has the font; the cell of character `ch` (FIRST < ch <= LAST).
inline bool present() { return voltwing_rom_font_size == GLYPHS * CELL * CELL; }
inline const unsigned char *cell_of(unsigned char ch)
{
    return voltwing_rom_font + static_cast<unsigned long>(ch - FIRST) * CELL * CELL;
}

}  // namespace host::rom_font
