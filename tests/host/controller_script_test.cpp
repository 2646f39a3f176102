// SPDX-License-Identifier: MIT
// The controller script: the parser, its refusals with their line, and the recorder's round trip.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/core/script.h"
#include "support/test_support.h"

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

    // The largest script taken, a line a frame and no comment in it, is read in one pass
    // (each line looks for its comment within itself, not in the rest of the text).
    std::string large;
    uint64_t frames = 0;
    for (std::string line; large.size() + line.size() <= host::SCRIPT_MAX_BYTES;
         line = std::to_string(frames + 1) + (frames % 2 ? " cross\n" : " circle\n")) {
        large += line;
        frames += !line.empty();
    }
    ASSERT_TRUE(host::parse_script(large, e, error)) << error;
    ASSERT_EQ(e.size(), frames);
    EXPECT_EQ(e.back().frame, frames);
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
        // Frames are digits only and at most 2^31, so no script makes a run last for ever.
        {"+5 cross\n", "line 1: expected a frame number up to 2147483648, found \"+5\""},
        {"2147483649 cross\n", "line 1: expected a frame number up to 2147483648"},
        {"281474976710656 cross\n", "line 1: expected a frame number up to 2147483648"},
        {"10\n2147483649 end\n", "line 2: expected a frame number up to 2147483648"},
        {"10 cross # fine\n20 cross lx=5 junk\n", "line 2: unknown button \"junk\""},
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
    EXPECT_TRUE(host::parse_script("2147483648 cross\n", e, error)) << error;
}

// A byte-order mark at the start of a script file is no part of its first frame, as it is
// none of the settings' first name; anywhere else it is a word like any other.
TEST(ControllerScript, AByteOrderMarkStartsAFileAsItStartsTheSettings)
{
    const std::string dir = testsupport::temp_dir("script_bom");
    testsupport::write_file(dir + "/bom.txt", "\xEF\xBB\xBF" "10 cross\n20 end\n");
    host::Script script;
    std::string error;
    ASSERT_TRUE(host::load_script(dir + "/bom.txt", script, error)) << error;
    ASSERT_EQ(script.entries.size(), 1u);
    EXPECT_EQ(script.entries[0].frame, 10u);
    EXPECT_EQ(script.end, 20u);
    testsupport::write_file(dir + "/late.txt", "10 cross\n\xEF\xBB\xBF" "20\n");
    EXPECT_FALSE(host::load_script(dir + "/late.txt", script, error));
    EXPECT_NE(error.find("line 2: expected a frame number"), std::string::npos) << error;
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

// The page reads its recording while the run goes on: the frame read last is in it as it
// stands and may still change; a frame that ends where the last line left off makes no line.
TEST(ControllerScript, ChangesSoFarShowTheFrameReadLast)
{
    host::Pad cross, right, none;
    cross.buttons = 0x4000;
    right.buttons = 0x20;
    host::PadChanges c;
    EXPECT_EQ(c.observe(3, cross), "");
    EXPECT_EQ(c.pending(), "3 cross");
    EXPECT_EQ(c.observe(3, right), "");   // a later read of the same frame
    EXPECT_EQ(c.pending(), "3 right");
    EXPECT_EQ(c.observe(4, right), "3 right");
    EXPECT_EQ(c.pending(), "");
    EXPECT_EQ(c.observe(5, none), "");
    EXPECT_EQ(c.observe(5, right), "");
    EXPECT_EQ(c.pending(), "");
    c.frame_shown(9);
    EXPECT_EQ(c.take_pending(), "");
    EXPECT_EQ(c.last_frame(), 9u);
}
