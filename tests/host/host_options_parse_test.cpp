// SPDX-License-Identifier: MIT
// Host option parsing: the fields each option sets, the refusals, the table's kinds and --help.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/control/pad.h"
#include "console/control/sif.h"
#include "host/core/host.h"
#include "host/core/options/options.h"
#include "host/core/options/options_table.h"

namespace {

// Feeds made-up command lines to the host's option parser and checks the fields it fills, the
// status it returns and the message it leaves. The tests reach the parser through one helper that
// turns strings into an argv; 0 means the options were taken, 2 that they were refused with the
// reason in the error string. Fixed cases pin down values and messages, while two tests walk the
// program's own lists of ROM modules and options, so an entry added there is tried without a
// change here.
int parse(std::vector<std::string> args, host::Options &out, std::string &error)
{
    // The program's name takes argv[0], so the options start at index 1. It goes in before any
    // pointer is taken, because inserting at the front moves the strings and would leave earlier
    // pointers stale.
    args.insert(args.begin(), "voltwing");
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(a.data());
    // A null ends the array as in main's argv, and the count passed on leaves it out. The pointers
    // lead into args, which dies on return, so the fields the tests read afterwards can't lean on
    // them.
    argv.push_back(nullptr);
    return host::parse_options(int(args.size()), argv.data(), out, error);
}

}  // namespace

TEST(HostOptions, AcceptedOptionsSetTheirFields)
{
    host::Options o;
    std::string error;
    // Values come both as a separate argument and joined with "=", as in --clock=1700000000. A
    // refusal ends the test here, since the fields below would mean nothing.
    ASSERT_EQ(parse({"--headless", "--frames", "600", "--clock=1700000000", "--region", "pal",
                     "--pad", "digital", "--without", "rom0:PADMAN", "--without", "rom0:LIBSD",
                     "--shots", "120-122,60,121", "--shot-dir", "shots", "--wav", "/tmp/a.wav",
                     "--input", "in.txt", "--record", "out.txt", "--scale", "2", "--fullscreen",
                     "--data", "/opt/vw/../vw", "--projector"},
                    o, error),
              0)
        << error;
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.frames, 600u);
    EXPECT_TRUE(o.clock_set);
    EXPECT_EQ(o.clock, 1700000000);
    EXPECT_EQ(o.region, con::Region::pal);
    EXPECT_EQ(o.pad, con::PadKind::digital);
    // A repeated --without adds to the list, in the order given, instead of replacing the earlier
    // name.
    EXPECT_EQ(o.without, (std::vector<std::string>{"rom0:PADMAN", "rom0:LIBSD"}));
    // "120-122,60,121" has an inclusive range, giving 120, 121, 122, then 60 and a second 121; the
    // result is sorted and holds 121 once.
    EXPECT_EQ(o.shots, (std::vector<uint64_t>{60, 120, 121, 122}));
    EXPECT_EQ(o.scale, 2);
    EXPECT_TRUE(o.fullscreen);
    EXPECT_TRUE(o.projector && o.projector_set);
    EXPECT_EQ(o.wav, "/tmp/a.wav");
    // The path is also tidied: in /opt/vw/../vw the ".." cancels the first vw.
    EXPECT_EQ(o.data, "/opt/vw");
    // Relative paths are made absolute before the host changes to the data directory.
    for (const std::string *p : {&o.input, &o.record, &o.shot_dir})
        EXPECT_EQ(p->front(), '/') << *p;

    // A fresh object, so these are the defaults of an empty command line. A frame count of 0 can
    // only mean that none was given, as "--frames 0" is refused.
    host::Options d;
    ASSERT_EQ(parse({}, d, error), 0);
    EXPECT_FALSE(d.headless);
    EXPECT_EQ(d.frames, 0u);
    EXPECT_EQ(d.region, con::Region::ntsc);
    EXPECT_EQ(d.pad, con::PadKind::dualshock);
    EXPECT_FALSE(d.clock_set);
    EXPECT_FALSE(d.projector || d.projector_set);
}

TEST(HostOptions, RefusedOptionsSayWhy)
{
    // The second field is a piece that must occur somewhere in the message, not the whole of it.
    struct Case {
        std::vector<std::string> args;
        const char *mentions;
    } cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"stray"}, "stray"},
        {{"--frames"}, "needs a value"},
        {{"--frames", "0"}, "--frames"},
        {{"--frames", "-5"}, "--frames"},
        {{"--frames", "12x"}, "--frames"},
        {{"--frames", "99999999999999999999999"}, "--frames"},
        {{"--clock", "soon"}, "--clock"},
        {{"--region", "secam"}, "secam"},
        {{"--pad", "wheel"}, "wheel"},
        {{"--scale", "0"}, "--scale"},
        {{"--scale", "17"}, "--scale"},
        {{"--shots", ""}, "--shots"},
        {{"--shots", "5,"}, "--shots"},
        {{"--shots", "0"}, "--shots"},
        {{"--shots", "9-3"}, "9-3"},
        {{"--shots", "1-9999999999"}, "shots"},
        {{"--shots", "a-b"}, "a-b"},
        {{"--input", ""}, "--input"},
        {{"--headless=yes"}, "takes no value"},
        {{"--help=1"}, "takes no value"},
        {{"--version="}, "takes no value"},
        {{"--without", "rom0:NOPE"}, "not a module of the console's ROM (rom0:SIO2MAN"},
        {{"--without", "rom0:padman"}, "rom0:padman"},
        {{"--without", ""}, "--without"},
        {{"--input", "same.txt", "--record", "same.txt"}, "overwrite"},
        // A huge value is echoed cut, with its length; so is a huge option name.
        {{"--frames", std::string(100000, '9')}, "--frames: \"9999999999999999999999999999999999999999... (100000 bytes)\""},
        {{"--region=" + std::string(100000, 'x')}, "... (100000 bytes)\" is not ntsc or pal"},
        {{"--" + std::string(100000, 'y')}, "... (100002 bytes) (see --help)"},
        {{"--input", std::string(100000, 'p')}, "is longer than any path the system takes"},
    };
    for (const Case &c : cases) {
        host::Options o;
        std::string error;
        EXPECT_EQ(parse(c.args, o, error), 2) << c.args[0];
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
        // The bound holds for every refusal here, though only the 100000-byte arguments put it to
        // the test.
        EXPECT_LT(error.size(), 200u) << "the value is echoed whole";
    }
}

TEST(HostOptions, WithoutTakesEachRomModuleOnce)
{
    std::vector<std::string> args;
    for (const char *m : con::rom_modules())
        args.insert(args.end(), {"--without", m, "--without", m});
    host::Options o;
    std::string error;
    ASSERT_EQ(parse(args, o, error), 0) << error;
    // The second mention of each module is accepted but not stored, so the size equals the number
    // of modules, not twice that.
    EXPECT_EQ(o.without.size(), con::rom_modules().size());
}

// Every entry of the table is read the way its kind says: a flag refuses a value, any other
// option asks for one, and --help names it.
TEST(HostOptions, EveryTableEntryParsesByItsKind)
{
    std::string help = host::help_text();
    for (const host::HostOption &opt : host::host_options()) {
        host::Options o;
        std::string error;
        std::string name = opt.name;
        // The table's value text gives the kind: null for a flag, a leading "[" for a value that
        // may be left out, anything else for a required one. Null is tested first, since value[0]
        // would read through it.
        if (opt.value && opt.value[0] == '[') {
            // A value that may be left out: alone the option is set, and a bad word after it
            // is refused as its value.
            EXPECT_EQ(parse({name}, o, error), 0) << name << ": " << error;
            EXPECT_EQ(parse({name, "x"}, o, error), 2) << name;
            // rfind from position 0 can match only at the very start, so this checks a prefix and
            // leaves the rest of the message to each option.
            EXPECT_EQ(error.rfind(name + ": \"x\"", 0), 0u) << error;
            EXPECT_NE(help.find("  " + name + " " + opt.value), std::string::npos) << name;
        } else if (opt.value) {
            EXPECT_EQ(parse({name}, o, error), 2) << name;
            EXPECT_EQ(error, name + " needs a value (see --help)");
            EXPECT_NE(help.find("  " + name + " " + opt.value), std::string::npos) << name;
        } else {
            // The joined form is used because a separate "x" would be an argument of its own, not
            // the flag's value.
            EXPECT_EQ(parse({name + "=x"}, o, error), 2) << name;
            EXPECT_EQ(error, name + " takes no value");
            // The space after the name keeps it from matching a longer option that begins the same
            // way.
            EXPECT_NE(help.find("  " + name + " "), std::string::npos) << name;
        }
    }
}

// The game's start: a practice, plain or relaxed, and the options that come after it.
TEST(HostOptions, PracticeTakesRelaxedOrNothing)
{
    const struct {
        std::vector<std::string> args;
        con::LessonMode mode;
        bool headless;
    } cases[] = {
        {{}, con::LessonMode::play, false},
        {{"--practice"}, con::LessonMode::practice, false},
        {{"--practice", "--headless"}, con::LessonMode::practice, true},
        {{"--practice", "relaxed", "--headless"}, con::LessonMode::relaxed, true},
        {{"--practice=relaxed"}, con::LessonMode::relaxed, false},
    };
    for (const auto &c : cases) {
        host::Options o;
        std::string error;
        ASSERT_EQ(parse(c.args, o, error), 0) << error;
        EXPECT_EQ(o.practice, c.mode) << c.args.size();
        // With "--practice --headless" this shows that the next option is not swallowed as the
        // practice's value.
        EXPECT_EQ(o.headless, c.headless);
    }
    host::Options o;
    std::string error;
    EXPECT_EQ(parse({"--practice", "fast"}, o, error), 2);
    EXPECT_EQ(error, "--practice: \"fast\" is not relaxed (or nothing, for a plain practice)");
}

TEST(HostOptions, HelpListsEveryOptionAndTheControls)
{
    std::string help = host::help_text();
    // The names are written out by hand, so an option dropped from the table is noticed here; a
    // walk over the table could not miss it.
    for (const char *word : {"--headless", "--frames", "--input", "--record", "--clock", "--shots",
                             "--shot-dir", "--wav", "--region", "--data", "--pad", "--without",
                             "--fullscreen", "--scale", "--help", "--version", "Cross", "Circle",
                             "Square", "Triangle", "Select", "Start", "F11", "F12", "W A S D",
                             "--projector", "F4"})
        EXPECT_NE(help.find(word), std::string::npos) << word;
}
