// SPDX-License-Identifier: MIT
// The core's options declared through the v2, v1 or oldest interface, and read back.
#include "host/libretro/retro_options.h"

#include <cstring>

namespace host::retro {

namespace {

// One table of settings is published to the frontend in the richest form it accepts, and the
// current choices are later read back into a plain struct. The table feeds three declaration
// routines, tried from newest to oldest until one is accepted, with the oldest as the last resort.
// Reading asks the frontend for each key separately and turns its text into typed values. The same
// key constants serve both directions, so a declared setting and its lookup cannot drift apart. No
// choice is cached here: each read asks the frontend again.
constexpr const char *REGION = "voltwing_region";
constexpr const char *COLOUR = "voltwing_colour_assist";
constexpr const char *MUSIC = "voltwing_music";
constexpr const char *PROJECTOR = "voltwing_projector";
constexpr const char *PRACTICE = "voltwing_practice";

// The v1 and v2 definitions share their value lists; a list ends with a null value.
constexpr retro_core_option_value region_values[] = {
    {"ntsc", "NTSC (60 Hz, 640 x 448)"}, {"pal", "PAL (50 Hz, 640 x 512)"}, {nullptr, nullptr}};
constexpr retro_core_option_value colour_values[] = {
    {"none", "Off"},
    {"protan", "Red-weak (protan)"},
    {"deutan", "Green-weak (deutan)"},
    {"tritan", "Blue-weak (tritan)"},
    {nullptr, nullptr}};
constexpr retro_core_option_value music_values[] = {{"on", "On"}, {"off", "Off"}, {nullptr, nullptr}};
constexpr retro_core_option_value projector_values[] = {{"off", "Off"}, {"on", "On"}, {nullptr, nullptr}};
constexpr retro_core_option_value practice_values[] = {{"off", "Off (the game)"},
                                                       {"practice", "Practice the repair"},
                                                       {"relaxed", "Practice, half-speed oxygen"},
                                                       {nullptr, nullptr}};

// One row serves all three interfaces. The legacy text repeats the value strings by hand, so a
// value added to the list must be added there too. The oldest interface has no default field and
// takes the first value listed, which is why each legacy list begins with the row's default_value.
struct Option {
    const char *key;
    const char *label;
    const char *info;
    const retro_core_option_value *values;
    const char *default_value;
    const char *legacy;   // the oldest interface's "Label; first|second" text
};

constexpr Option options[] = {
    {REGION, "Region", "The console's television standard. Takes effect at the next reset.",
     region_values, "ntsc", "Region (at the next reset); ntsc|pal"},
    {COLOUR, "Colour assist",
     "Moves the resistor band colours apart for a colour-vision deficiency. Only the picture "
     "shown changes, never the game.",
     colour_values, "none", "Colour assist; none|protan|deutan|tritan"},
    {MUSIC, "Music", "The background music; the sound effects play either way.", music_values, "on",
     "Music; on|off"},
    {PROJECTOR, "Projector view",
     "Brings every text of the game to 4.5:1 contrast or more, for a projector, the band colours "
     "still named as they are. Only the picture shown changes, never the game.",
     projector_values, "off", "Projector view; off|on"},
    {PRACTICE, "Practice",
     "Straight to the repair, one job after another, with no flight; relaxed runs the oxygen "
     "at half speed. Takes effect at the next reset.",
     practice_values, "off", "Practice (at the next reset); off|practice|relaxed"},
};
constexpr size_t COUNT = sizeof(options) / sizeof(options[0]);

// Stops at the null value without copying it, so the end of the list in `d` is the zeroed entry
// left by the reset in fill().
template <class Definition>
void copy_values(Definition &d, const retro_core_option_value *values)
{
    for (size_t i = 0; values[i].value; ++i)
        d.values[i] = values[i];
}

// The v1 and v2 definitions have the same fields for what this core says.
template <class Definition, size_t N>
void fill(Definition (&defs)[N])
{
    // The array needs exactly one entry beyond the options, for the terminator written last.
    static_assert(N == COUNT + 1);
    for (size_t i = 0; i < COUNT; ++i) {
        defs[i] = Definition{};
        defs[i].key = options[i].key;
        defs[i].desc = options[i].label;
        defs[i].info = options[i].info;
        copy_values(defs[i], options[i].values);
        defs[i].default_value = options[i].default_value;
    }
    // The entry with a null key tells the frontend where the list ends.
    defs[COUNT] = Definition{};
}

bool declare_v2(retro_environment_t environ_cb)
{
    // Only the terminator: no option is put in a category.
    static retro_core_option_v2_category categories[] = {{nullptr, nullptr, nullptr}};
    // Static, so the pointers handed over do not refer to a stack frame that is gone after the
    // return.
    static retro_core_option_v2_definition defs[COUNT + 1];
    static retro_core_options_v2 all{categories, defs};
    fill(defs);
    return environ_cb(RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2, &all);
}

bool declare_v1(retro_environment_t environ_cb)
{
    static retro_core_option_definition defs[COUNT + 1];
    fill(defs);
    return environ_cb(RETRO_ENVIRONMENT_SET_CORE_OPTIONS, defs);
}

void declare_legacy(retro_environment_t environ_cb)
{
    static retro_variable vars[COUNT + 1];
    for (size_t i = 0; i < COUNT; ++i)
        vars[i] = retro_variable{options[i].key, options[i].legacy};
    vars[COUNT] = retro_variable{nullptr, nullptr};
    environ_cb(RETRO_ENVIRONMENT_SET_VARIABLES, vars);
}

// Null means either that the frontend refused the query or that it holds no value for the key;
// callers treat both alike. The text stays the frontend's, so it is compared at once and not kept.
const char *value_of(retro_environment_t environ_cb, const char *key)
{
    retro_variable var{key, nullptr};
    if (!environ_cb(RETRO_ENVIRONMENT_GET_VARIABLE, &var))
        return nullptr;
    return var.value;
}

}  // namespace

void declare_options(retro_environment_t environ_cb)
{
    unsigned version = 0;
    // A frontend that does not answer the version query counts as version 0 and gets the plain
    // variables.
    if (!environ_cb(RETRO_ENVIRONMENT_GET_CORE_OPTIONS_VERSION, &version))
        version = 0;
    if (version >= 2 && declare_v2(environ_cb))
        return;
    if (version >= 1 && declare_v1(environ_cb))
        return;
    declare_legacy(environ_cb);
}

CoreOptions read_options(retro_environment_t environ_cb)
{
    CoreOptions o;
    if (const char *v = value_of(environ_cb, REGION))
        o.region = strcmp(v, "pal") == 0 ? con::Region::pal : con::Region::ntsc;
    if (const char *v = value_of(environ_cb, COLOUR)) {
        // Has no value until the parse succeeds, so it is copied only then.
        ColourAssist kind;
        if (parse_colour_assist(v, kind))
            o.colour_assist = kind;
    }
    if (const char *v = value_of(environ_cb, PROJECTOR))
        o.projector = strcmp(v, "on") == 0;
    // Tested against "off", where the projector is tested against "on": an unexpected text thus
    // lands on the default in both cases.
    if (const char *v = value_of(environ_cb, MUSIC))
        o.music = strcmp(v, "off") != 0;
    if (const char *v = value_of(environ_cb, PRACTICE)) {
        o.practice = strcmp(v, "practice") == 0  ? con::LessonMode::practice
                     : strcmp(v, "relaxed") == 0 ? con::LessonMode::relaxed
                                                 : con::LessonMode::play;
        // Play is also the fallback, so the text is checked again: "off" gives play with the flag
        // clear, while "fast" gives play with the flag set.
        o.practice_unknown = o.practice == con::LessonMode::play && strcmp(v, "off") != 0;
    }
    return o;
}

}  // namespace host::retro
