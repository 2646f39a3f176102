// SPDX-License-Identifier: MIT
// The start card the window shows before power-on: its words and its layout, for any host.
#pragma once

namespace host::start_card {

inline constexpr const char *TITLE = "Voltwing";
inline constexpr const char *PROMPT = "Press a key or a button to start";

// The key guide's three lines a new player needs first. `actions` are the actions' names in
// the settings (key.ACTION), separated by spaces; each host puts beside them the keys in force
// and the gamepad's button.
struct Line {
    const char *what;
    const char *actions;
    const char *pad;
};
inline constexpr Line LINES[] = {
    {"Move", "up left down right", "D-pad, left stick"},
    {"Fire (Cross)", "cross", "A (south)"},
    {"Start", "start", "Start"},
};

// Laid out on the console's 640-wide picture, in its pixels, over the dark screen: the title
// and the prompt centred, the lines in three columns.
inline constexpr double TITLE_Y = 110, TITLE_CELL = 64;
inline constexpr double PROMPT_Y = 200, PROMPT_CELL = 24;
inline constexpr double LINES_Y = 270, LINE_STEP = 26, LINE_CELL = 16;
inline constexpr double WHAT_X = 40, KEYS_X = 190, PAD_X = 440;

}  // namespace host::start_card
