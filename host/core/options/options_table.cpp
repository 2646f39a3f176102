// SPDX-License-Identifier: MIT
// The host options: for each, its name, its value, its help line, its full meaning and its setter.
//
// Adding an option is one entry in OPTIONS below, placed where --help should list it, plus
// the field it sets in host::Options (host/core/host.h). The parser, --help, the man page and the
// table in docs/host-options.md all follow from the entry: after adding it, run
//     cmake --build build --target host_options_doc
// to rewrite the docs table (the test HostOptionsDoc fails while the committed doc differs).
// A flag has a null `value` and is refused with one; a setter that refuses says why in
// `why`, and the parser puts the option's name in front of it.
#include "host/core/options/options_table.h"

#include <limits.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>

#include "console/control/sif.h"
#include "host/core/options/options.h"
#include "host/core/script.h"
#include "host/core/files/shown.h"

#ifndef VOLTWING_VERSION
// Holds the table of host options and the setters its entries point to. The parser finds an entry
// by its name and calls its setter with the value as text; the setter checks it and stores the
// result in Options, or puts the reason in `why` and refuses. The entries that print their text
// store nothing and report that it was shown. Setters keep no state of their own: what an earlier
// option left is found in Options, which is how repeated modules add up while a repeated path
// replaces the last one. The version here is the fallback for a build that defines none.
#define VOLTWING_VERSION "0"
#endif

namespace host {

namespace {

// A value as a refusal echoes it: in quotes, printable, cut short with its length.
std::string echoed(const std::string &v) { return "\"" + shown(v, 40, true) + "\""; }

constexpr size_t SHOTS_MAX = 100000;   // more frame shots than this in one run is a typo
// Far below the 64-bit limit, so the range arithmetic and the loop counter in parse_shots() cannot
// overflow.
constexpr uint64_t FRAMES_MAX = 1ull << 48;
// Follows the size of the console's own array, so set_without() never collects more names than it
// has places for.
constexpr size_t WITHOUT_MAX = sizeof(con::PowerOn::without) / sizeof(con::PowerOn::without[0]);

// Turns a list such as "60,120-122" into 60, 120, 121, 122: sorted, each frame once. When it
// refuses, `out` may hold the items read before the bad one.
bool parse_shots(const std::string &list, std::vector<uint64_t> &out, std::string &why)
{
    out.clear();
    size_t pos = 0;
    // With <= a list that is empty or ends in a comma still yields an empty item, which goes to
    // parse_uint() like any other instead of being dropped. After the last item pos is size + 1,
    // which ends the loop.
    while (pos <= list.size()) {
        size_t comma = list.find(',', pos);
        if (comma == std::string::npos)
            comma = list.size();
        std::string item = list.substr(pos, comma - pos);
        pos = comma + 1;
        uint64_t a, b;
        size_t dash = item.find('-');
        if (dash == std::string::npos) {
            if (!parse_uint(item, FRAMES_MAX, a) || a == 0) {
                why = echoed(item) + " is not a frame number (1 or more)";
                return false;
            }
            // A single frame is a range of one, so the limit and the loop below serve both forms.
            b = a;
        } else if (!parse_uint(item.substr(0, dash), FRAMES_MAX, a) || a == 0 ||
                   !parse_uint(item.substr(dash + 1), FRAMES_MAX, b) || b < a) {
            why = echoed(item) + " is not a range of frames like 120-125";
            return false;
        }
        // Checked before the loop, so a huge range is refused without filling memory. "1-100000"
        // just fits and "1-100001" does not. Frames named twice count twice here, as duplicates go
        // only at the end.
        if (b - a >= SHOTS_MAX || out.size() + (b - a + 1) > SHOTS_MAX) {
            why = "more than " + std::to_string(SHOTS_MAX) + " shots";
            return false;
        }
        for (uint64_t f = a; f <= b; ++f)
            out.push_back(f);
    }
    // std::unique drops only equal neighbours, so the sort must come first: "5,3-5" becomes 3, 4,
    // 5, 5 and then 3, 4, 5.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return true;
}

// Lets a setter give its reason and its result in one return statement.
Applied refuse(std::string &why, std::string reason)
{
    why = std::move(reason);
    return Applied::refused;
}

// The field is a template argument, so each use in the table is a plain function of the type
// HostOption::apply wants. The value is ignored: the parser has already refused a flag that was
// given one.
template <bool Options::*field>
Applied set_flag(const std::string &, Options &out, std::string &)
{
    out.*field = true;
    return Applied::set;
}

// Paths are made absolute now: the host changes to the data directory before it opens them.
template <std::string Options::*field>
Applied set_path(const std::string &v, Options &out, std::string &why)
{
    // Reached by "--wav=" or by an empty word after the option.
    if (v.empty())
        return refuse(why, "needs a path");
    // PATH_MAX counts the closing null byte, so the longest path has one byte less. The length
    // tested is that of the path as typed, before it is made absolute.
    if (v.size() >= PATH_MAX)
        return refuse(why, echoed(v) + " is longer than any path the system takes (" +
                               std::to_string(PATH_MAX - 1) + " bytes)");
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(v, ec);
    // If the current directory can't be found, the path stays as typed; the error code keeps
    // absolute() from throwing. Normalising works on the text alone: from /run, "./out/../a.wav"
    // becomes "/run/a.wav".
    out.*field = ec ? v : p.lexically_normal().string();
    return Applied::set;
}

Applied set_frames(const std::string &v, Options &out, std::string &why)
{
    // The number is parsed straight into the field, so zero is caught by looking at the field
    // afterwards.
    if (!parse_uint(v, FRAMES_MAX, out.frames) || out.frames == 0)
        return refuse(why, echoed(v) + " is not a number of frames (1 or more)");
    return Applied::set;
}

Applied set_clock(const std::string &v, Options &out, std::string &why)
{
    uint64_t c;
    // The limit of 2^40 keeps the cast to a signed 64-bit number below exact.
    if (!parse_uint(v, uint64_t(1) << 40, c))
        return refuse(why, echoed(v) + " is not a number of seconds since 1970");
    out.clock = int64_t(c);
    // Tells "--clock 0" apart from no --clock at all, which the clock's value alone might not.
    out.clock_set = true;
    return Applied::set;
}

Applied set_shots(const std::string &v, Options &out, std::string &why)
{
    // parse_shots() writes its own reason. It also clears the list first, so a second --shots
    // replaces the first.
    return parse_shots(v, out.shots, why) ? Applied::set : Applied::refused;
}

Applied set_region(const std::string &v, Options &out, std::string &why)
{
    // The match is exact, so "PAL" is refused. A new region needs its name here, in the refusal
    // and in the table entry's value.
    if (v == "ntsc")
        out.region = con::Region::ntsc;
    else if (v == "pal")
        out.region = con::Region::pal;
    else
        return refuse(why, echoed(v) + " is not ntsc or pal");
    return Applied::set;
}

Applied set_pad(const std::string &v, Options &out, std::string &why)
{
    // These names are also spelled out in the refusal below and in the table entry; the three must
    // agree.
    if (v == "dualshock")
        out.pad = con::PadKind::dualshock;
    else if (v == "digital")
        out.pad = con::PadKind::digital;
    else if (v == "none")
        out.pad = con::PadKind::none;
    else
        return refuse(why, echoed(v) + " is not dualshock, digital or none");
    return Applied::set;
}

// Only a module the ROM holds can be made to fail: any other name would switch nothing off
// and the run would silently test nothing.
Applied set_without(const std::string &v, Options &out, std::string &why)
{
    auto rom = con::rom_modules();
    // `v` is a std::string, so find() compares the text of the names and not their pointers.
    if (std::find(rom.begin(), rom.end(), v) == rom.end()) {
        std::string names;
        for (const char *m : rom)
            names += std::string(names.empty() ? "" : ", ") + m;
        return refuse(why, echoed(v) + " is not a module of the console's ROM (" + names + ")");
    }
    if (std::find(out.without.begin(), out.without.end(), v) != out.without.end())
        return Applied::set;   // naming one twice switches it off once
    // Comes after the search for a repeat, so naming a module again is still accepted when the
    // list is full.
    if (out.without.size() == WITHOUT_MAX)
        return refuse(why, "at most " + std::to_string(WITHOUT_MAX) + " modules");
    out.without.push_back(v);
    return Applied::set;
}

Applied set_scale(const std::string &v, Options &out, std::string &why)
{
    uint64_t s;
    // The limit of 16 makes the cast to int exact, and zero is refused apart because it passes the
    // limit.
    if (!parse_uint(v, 16, s) || s == 0)
        return refuse(why, echoed(v) + " is not a scale from 1 to 16");
    out.scale = int(s);
    return Applied::set;
}

Applied set_colour_assist(const std::string &v, Options &out, std::string &why)
{
    if (!parse_colour_assist(v, out.colour_assist))
        return refuse(why, echoed(v) + " is not none, protan, deutan or tritan");
    // Records that the command line made the choice, so "--colour-assist none" differs from
    // leaving the option out, when the settings file's choice holds.
    out.colour_assist_set = true;
    return Applied::set;
}

// Not a set_flag() because two fields change: the view itself, and the mark that it was asked for
// here and not left to the settings file.
Applied set_projector(const std::string &, Options &out, std::string &)
{
    out.projector = true;
    out.projector_set = true;
    return Applied::set;
}

Applied set_practice(const std::string &v, Options &out, std::string &why)
{
    // Both "--practice" and "--practice=" arrive here as an empty value, since the parser leaves
    // the value empty when no word is taken.
    if (v.empty())
        out.practice = con::LessonMode::practice;
    else if (v == "relaxed")
        out.practice = con::LessonMode::relaxed;
    else
        return refuse(why, echoed(v) + " is not relaxed (or nothing, for a plain practice)");
    return Applied::set;
}

Applied show_help(const std::string &, Options &, std::string &)
{
    // The text is made from the table this setter is itself listed in, which works because it is
    // built when called. It ends with its own line break, and fputs() adds none.
    fputs(help_text(), stdout);
    return Applied::shown;
}

Applied show_version(const std::string &, Options &, std::string &)
{
    printf("voltwing %s\n", VOLTWING_VERSION);
    // Makes the parser stop at once and return 1, so later options are not read.
    return Applied::shown;
}

// The fields are name, value, help, about and setter. The value's form steers the parser: null for
// a flag, a leading [ for a value that may be left out, anything else for one that must follow. A
// | parts the choices, which the man page sets in italics one by one. Names must differ, as the
// parser takes the first match. Back-quotes in the full meaning come in pairs, since each one
// switches bold on or off in the man page. The help line is printed as it is, without wrapping, so
// it should be short.
const HostOption OPTIONS[] = {
    {"--headless", nullptr, "no window and no audio device; virtual time",
     "no window and no audio device; virtual time (the run goes as fast as the CPU can)",
     set_flag<&Options::headless>},
    {"--frames", "N", "end the run after N vertical syncs (exit status 0)",
     "end the run after N vertical syncs; the host says `voltwing: stopped after N frames` on "
     "standard error and the exit status is 0",
     set_frames},
    {"--input", "FILE", "the controller in port 0 follows this script",
     "the controller in port 0 follows this script, as `--record` writes it",
     set_path<&Options::input>},
    {"--record", "FILE", "write what the controller did as a script --input replays",
     "write what the controller did as a script that `--input` replays",
     set_path<&Options::record>},
    {"--clock", "SECONDS", "the console's clock at power-on, seconds since 1970",
     "the console's clock at power-on, in seconds since 1970: what the game's `time(0)` reads, "
     "and so its random seed (default: the real clock at start)",
     set_clock},
    {"--shots", "LIST", "write the pictures shown at these frames, e.g. 60,120-125",
     "write the pictures shown at these frames: a comma list of frame numbers and ranges, e.g. "
     "`60,120-125`",
     set_shots},
    {"--shot-dir", "DIR", "where the shots go, as DIR/NNNNNN.png (default .)",
     "where shots go, as `DIR/NNNNNN.png` (six digits, the frame number); default the current "
     "directory",
     set_path<&Options::shot_dir>},
    {"--wav", "FILE", "write the console's sound as 44100 Hz 16-bit stereo WAV",
     "write the console's sound output as a 44,100 Hz 16-bit stereo WAV file",
     set_path<&Options::wav>},
    {"--region", "ntsc|pal", "the console's video region (default ntsc)",
     "the console's video region: NTSC 640 × 448 at 59.94 Hz (default), PAL 640 × 512 at 50 Hz",
     set_region},
    {"--data", "DIR", "the start-up directory holding assets/ and audsrv.irx",
     "the start-up directory holding `assets/` and `audsrv.irx`", set_path<&Options::data>},
    {"--pad", "dualshock|digital|none", "the controller plugged into port 0 (default dualshock)",
     "the kind of controller in port 0 (default dualshock)", set_pad},
    {"--without", "MODULE", "a ROM module that fails to load, e.g. rom0:PADMAN",
     "a module of the console's ROM that fails to load: `rom0:SIO2MAN`, `rom0:PADMAN` or "
     "`rom0:LIBSD`; give it once for each",
     set_without},
    {"--fullscreen", nullptr, "start the window full screen",
     "start the window full screen (window host)", set_flag<&Options::fullscreen>},
    {"--scale", "N", "window size as a multiple of the picture (default: fit)",
     "window size as a multiple of the picture, 1 to 16, for this run, as far as the screen "
     "has room (default: the settings file's, else the largest whole scale that fits the "
     "screen, at most 2)",
     set_scale},
    {"--colour-assist", "none|protan|deutan|tritan",
     "recolour the window for colour-blind eyes (F3 cycles)",
     "a filter on the picture the window shows, for a player with red-blind (protan), "
     "green-blind (deutan) or blue-blind (tritan) eyes: it moves the colour code's colours "
     "apart as those eyes see them. F3 cycles through them, and the settings file keeps the last "
     "choice made with F3. Shots and F12 screenshots keep the console's own picture (default: "
     "the settings file's, else none)",
     set_colour_assist},
    {"--projector", nullptr, "make every text readable on a projector (F4 switches)",
     "the projector view: a filter on the picture the window shows that brings every text of "
     "the game, the score and the legend's rows included, to 4.5:1 contrast or more against what "
     "is behind it, the band colours still named as they are and as far apart. With a colour "
     "assist the two are one filter. F4 switches it, and the settings file keeps the last choice "
     "made with F4. Shots and F12 screenshots keep the console's own picture (default: the "
     "settings file's, else off)",
     set_projector},
    {"--practice", "[relaxed]", "practise the repair: one job after another, no flight",
     "practise the repair: the explanation, then one repair job after another, with no flight "
     "and no crash; `relaxed` runs the oxygen countdown at half speed. Running out of oxygen ends "
     "the practice on the game-over screen, and the window shows what was learnt. A recording "
     "made in practice replays in practice",
     set_practice},
    {"--help", nullptr, "show this text", "print the options and the controls, and exit with status 0",
     show_help},
    {"--version", nullptr, "show the version", "print the version and exit with status 0",
     show_version},
};

}  // namespace

// The span takes its length from the array, so a new entry is counted without a change here, and
// it stays valid for the whole run.
std::span<const HostOption> host_options() { return OPTIONS; }

}  // namespace host
