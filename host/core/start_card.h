// SPDX-License-Identifier: MIT
// The start card the window and the libretro core show before power-on: its words and layout.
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

// The start card's other choices, each one key (the window) or one tap (the page): a practice
// of the repair, a relaxed one, and the last session's summary card.
inline constexpr const char *CHOICES = "2: Practice   3: Relaxed practice   4: Last session";
inline constexpr double CHOICES_Y = 370, CHOICES_CELL = 16;
inline constexpr const char *NO_LAST_SESSION = "No session kept yet";

// Laid out on the console's 640-wide picture, in its pixels, over the dark screen: the title
// and the prompt centred, the lines in three columns.
inline constexpr double TITLE_Y = 110, TITLE_CELL = 64;
inline constexpr double PROMPT_Y = 200, PROMPT_CELL = 24;
inline constexpr double LINES_Y = 270, LINE_STEP = 26, LINE_CELL = 16;
inline constexpr double WHAT_X = 40, KEYS_X = 190, PAD_X = 440;

}  // namespace host::start_card
