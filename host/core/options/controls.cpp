// SPDX-License-Identifier: MIT
// The window host's controls as a player reads them, one list for --help and the man page.
#include "host/core/options/controls.h"

namespace host {

namespace {

// Two fixed tables of text pairs, handed out as spans over static arrays that last the whole run.
// --help and the man page walk them in array order, and the rows themselves bind no key.
const Control KEYBOARD[] = {
    {"arrows or W A S D", "d-pad"},
    {"Space, X or J", "Cross"},
    {"K", "Circle"},
    {"L", "Square"},
    {"I", "Triangle"},
    {"Enter", "Start"},
    {"Backspace or Tab", "Select"},
    {"Q / E", "L1 / R1"},
    {"P or Pause", "pause and go on"},
    {"F1", "key guide (the keys in force); the game waits while it shows"},
    {"- / =", "volume down / up"},
    {"F3", "colour assist: none, protan, deutan, tritan"},
    {"F4", "projector view: every text at 4.5:1, on or off"},
    {"F11 or Alt+Enter", "full screen"},
    {"F12", "screenshot"},
};

// The man page puts each row through roff(), where a back-quote switches bold on or off.
const Control GAMEPAD[] = {
    {"south button", "Cross"},
    {"east button", "Circle"},
    {"west button", "Square"},
    {"north button", "Triangle"},
    {"back", "Select"},
    {"start", "Start"},
    {"shoulders", "L1 / R1"},
    {"triggers", "L2 / R2"},
    {"d-pad, left stick", "d-pad, stick"},
    {"guide", "pause and go on"},
};

}  // namespace

std::span<const Control> keyboard_controls() { return KEYBOARD; }
std::span<const Control> gamepad_controls() { return GAMEPAD; }

const char *how_to_play()
{
    // Stays one paragraph without line breaks: wrap() splits it for --help at spaces alone and
    // would count a line break as part of a word.
    return "In the game: steer the ship and fire with Cross; in the repair, pick a resistor with "
           "Cross, set its bands with the d-pad and test the repair with Start. Select mutes.";
}

}  // namespace host
