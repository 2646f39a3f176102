// SPDX-License-Identifier: MIT
// Host option parsing, the controller script parser, and the recorder's round trip.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/control/pad.h"
#include "console/control/sif.h"
#include "host/core/host.h"
#include "host/core/options/options_table.h"
#include "host/core/script.h"
#include "support/test_support.h"

namespace {

int parse(std::vector<std::string> args, host::Options &out, std::string &error)
{
    args.insert(args.begin(), "voltwing");
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return host::parse_options(int(args.size()), argv.data(), out, error);
}

}  // namespace

TEST(HostOptions, AcceptedOptionsSetTheirFields)
{
    host::Options o;
    std::string error;
    ASSERT_EQ(parse({"--headless", "--frames", "600", "--clock=1700000000", "--region", "pal",
                     "--pad", "digital", "--without", "rom0:PADMAN", "--without", "rom0:LIBSD",
                     "--shots", "120-122,60,121", "--shot-dir", "shots", "--wav", "/tmp/a.wav",
                     "--input", "in.txt", "--record", "out.txt", "--scale", "2", "--fullscreen",
                     "--data", "/opt/vw/../vw"},
                    o, error),
              0)
        << error;
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.frames, 600u);
    EXPECT_TRUE(o.clock_set);
    EXPECT_EQ(o.clock, 1700000000);
    EXPECT_EQ(o.region, con::Region::pal);
    EXPECT_EQ(o.pad, con::PadKind::digital);
    EXPECT_EQ(o.without, (std::vector<std::string>{"rom0:PADMAN", "rom0:LIBSD"}));
    EXPECT_EQ(o.shots, (std::vector<uint64_t>{60, 120, 121, 122}));
    EXPECT_EQ(o.scale, 2);
    EXPECT_TRUE(o.fullscreen);
    EXPECT_EQ(o.wav, "/tmp/a.wav");
    EXPECT_EQ(o.data, "/opt/vw");
    // Relative paths are made absolute before the host changes to the data directory.
    for (const std::string *p : {&o.input, &o.record, &o.shot_dir})
        EXPECT_EQ(p->front(), '/') << *p;

    host::Options d;
    ASSERT_EQ(parse({}, d, error), 0);
    EXPECT_FALSE(d.headless);
    EXPECT_EQ(d.frames, 0u);
    EXPECT_EQ(d.region, con::Region::ntsc);
    EXPECT_EQ(d.pad, con::PadKind::dualshock);
    EXPECT_FALSE(d.clock_set);
}

TEST(HostOptions, RefusedOptionsSayWhy)
{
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
    };
    for (const Case &c : cases) {
        host::Options o;
        std::string error;
        EXPECT_EQ(parse(c.args, o, error), 2) << c.args[0];
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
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
        if (opt.value) {
            EXPECT_EQ(parse({name}, o, error), 2) << name;
            EXPECT_EQ(error, name + " needs a value (see --help)");
            EXPECT_NE(help.find("  " + name + " " + opt.value), std::string::npos) << name;
        } else {
            EXPECT_EQ(parse({name + "=x"}, o, error), 2) << name;
            EXPECT_EQ(error, name + " takes no value");
            EXPECT_NE(help.find("  " + name + " "), std::string::npos) << name;
        }
    }
}

TEST(HostOptions, HelpListsEveryOptionAndTheControls)
{
    std::string help = host::help_text();
    for (const char *word : {"--headless", "--frames", "--input", "--record", "--clock", "--shots",
                             "--shot-dir", "--wav", "--region", "--data", "--pad", "--without",
                             "--fullscreen", "--scale", "--help", "--version", "Cross", "Circle",
                             "Square", "Triangle", "Select", "Start", "F11", "F12", "W A S D"})
        EXPECT_NE(help.find(word), std::string::npos) << word;
}

TEST(ControllerScript, GoodScriptsParse)
{
    std::vector<host::ScriptEntry> e;
    std::string error;
    ASSERT_TRUE(host::parse_script("# a run\n"
                                   "\n"
                                   "10 cross right   # fire\n"
                                   "12\tstart select up down left triangle circle square\r\n"
                                   "20 l1 l2 r1 r2 l3 r3 lx=0 ly=255\n"
                                   "30 unplugged\n"
                                   "40\n"
                                   "50 lx=7",
                                   e, error))
        << error;
    ASSERT_EQ(e.size(), 6u);
    EXPECT_EQ(e[0].frame, 10u);
    EXPECT_EQ(e[0].pad.buttons, 0x4020);
    EXPECT_EQ(e[1].pad.buttons, 0x0001 | 0x0008 | 0x0010 | 0x0040 | 0x0080 | 0x1000 | 0x2000 | 0x8000);
    EXPECT_EQ(e[2].pad.buttons, 0x0400 | 0x0100 | 0x0800 | 0x0200 | 0x0002 | 0x0004);
    EXPECT_EQ(e[2].pad.lx, 0);
    EXPECT_EQ(e[2].pad.ly, 255);
    EXPECT_FALSE(e[3].pad.connected);
    EXPECT_TRUE(e[4].pad.connected);
    EXPECT_EQ(e[4].pad.buttons, 0);
    EXPECT_EQ(e[5].pad.lx, 7);
    EXPECT_EQ(e[5].pad.ly, 128);

    host::ScriptPlayer player(e);
    EXPECT_EQ(player.at(0).buttons, 0);
    EXPECT_TRUE(player.at(9).connected);
    EXPECT_EQ(player.at(10).buttons, 0x4020);
    EXPECT_EQ(player.at(11).buttons, 0x4020);
    EXPECT_FALSE(player.at(39).connected);
    EXPECT_EQ(player.at(1000000).lx, 7);

    EXPECT_TRUE(host::parse_script("", e, error));
    EXPECT_TRUE(e.empty());
}

TEST(ControllerScript, BadLinesAreRefusedWithTheirNumber)
{
    struct Case {
        std::string text;
        const char *error;
    } cases[] = {
        {"jump\n", "line 1: expected a frame number"},
        {"10 cross\n20 jump\n", "line 2: unknown button \"jump\""},
        {"10\n# fine\n10 up\n", "line 3: frame 10 does not come after frame 10"},
        {"20\n\n10\n", "line 3: frame 10 does not come after frame 20"},
        {"5 lx=256\n", "line 1: stick value must be 0..255"},
        {"5 ly=-1\n", "line 1: stick value"},
        {"5 lx=\n", "line 1: unknown button"},
        {"5 CROSS\n", "line 1: unknown button"},
        {"-5 cross\n", "line 1: expected a frame number"},
        {"99999999999999999999 up\n", "line 1: expected a frame number"},
        {"1\n2\n3\n4 unplugged cross\n", "line 4: an unplugged controller holds nothing"},
        {std::string("7 up\0down\n", 10), "line 1: unknown button"},
    };
    for (const Case &c : cases) {
        std::vector<host::ScriptEntry> e;
        std::string error;
        EXPECT_FALSE(host::parse_script(c.text, e, error)) << c.text;
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << "got: " << error;
    }
    std::vector<host::ScriptEntry> e;
    std::string error;
    EXPECT_FALSE(host::parse_script(std::string(host::SCRIPT_MAX_BYTES + 1, '#'), e, error));
    EXPECT_FALSE(host::load_script("/nonexistent/script.txt", e, error));
    EXPECT_NE(error.find("/nonexistent/script.txt"), std::string::npos);
}

TEST(ControllerScript, RecordingReplaysWhatWasObserved)
{
    using Pad = host::Pad;
    auto pad = [](uint16_t b, uint8_t lx = 128, bool connected = true) {
        Pad p;
        p.buttons = b;
        p.lx = lx;
        p.connected = connected;
        return p;
    };
    // What a host saw, frame by frame (several reads in frame 7: the last one counts).
    std::vector<std::pair<uint64_t, Pad>> seen = {
        {1, pad(0)},      {2, pad(0)},      {3, pad(0x4000)}, {4, pad(0x4000)}, {5, pad(0x4020, 3)},
        {7, pad(0x10)},   {7, pad(0x20)},   {8, pad(0x20)},   {9, pad(0, 128, false)},
        {12, pad(0)},     {13, pad(0x8)},   {14, pad(0x8)},
    };
    std::string dir = testsupport::temp_dir("recorder");
    std::string path = dir + "/rec.txt";
    {
        host::ScriptRecorder rec;
        std::string error;
        ASSERT_TRUE(rec.open(path, error)) << error;
        for (auto &[frame, p] : seen)
            rec.observe(frame, p);
        ASSERT_TRUE(rec.finish());
    }
    std::vector<host::ScriptEntry> entries;
    std::string error;
    ASSERT_TRUE(host::load_script(path, entries, error)) << error;
    EXPECT_EQ(entries.size(), 6u) << testsupport::read_file(path);   // changes only
    host::ScriptPlayer player(entries);
    Pad expect;
    size_t i = 0;
    for (uint64_t f = 1; f <= 20; ++f) {
        while (i < seen.size() && seen[i].first <= f)
            expect = seen[i++].second;
        EXPECT_TRUE(host::same_pad(player.at(f), expect)) << "frame " << f;
    }
}
