// SPDX-License-Identifier: MIT
// The real binary's host options: help, refusals with exit status 2, frame limit, replays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

using testsupport::read_file;
using testsupport::run_voltwing;
using testsupport::temp_dir;
using testsupport::write_file;

// These tests run the built program with different command lines and judge it from outside, by its
// exit status, its two output streams and the files it leaves in a temporary directory. Runs that
// play frames are headless with a fixed clock, so their results can be compared byte for byte. The
// replay test chains two runs, the second taking the first one's recording as its input script.
TEST(HostOptionsE2E, HelpListsEveryOptionOnStandardOutput)
{
    auto r = run_voltwing({"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char *opt : {"--headless", "--frames", "--input", "--record", "--clock", "--shots",
                            "--shot-dir", "--wav", "--region", "--data", "--pad", "--without",
                            "--fullscreen", "--scale", "--help", "--version"})
        EXPECT_NE(r.out.find(opt), std::string::npos) << opt;
    auto v = run_voltwing({"--version"});
    EXPECT_EQ(v.status, 0);
    // Finding the text at position 0 makes this a prefix check, so the version number after it can
    // change freely.
    EXPECT_EQ(v.out.rfind("voltwing ", 0), 0u) << v.out;
}

TEST(HostOptionsE2E, RefusalsExitTwoWithOneLineAndNoGameOutput)
{
    std::string dir = temp_dir("refusals");
    write_file(dir + "/bad.txt", "# ok\n10 cross\n20 kick\n");
    write_file(dir + "/order.txt", "10 cross\n5 up\n");
    struct Case {
        std::vector<std::string> args;
        const char *says;
    } cases[] = {
        {{"--headless", "--bogus"}, "unknown option --bogus"},
        {{"--headless", "--frames", "ten"}, "--frames"},
        {{"--help=1"}, "--help takes no value"},
        {{"--headless", "--without", "rom0:CDVDMAN"}, "rom0:CDVDMAN"},
        {{"--headless", "--input", dir + "/bad.txt"}, "line 3: unknown button \"kick\""},
        {{"--headless", "--input", dir + "/order.txt"}, "line 2:"},
        {{"--headless", "--input", dir + "/missing.txt"}, "missing.txt"},
        {{"--headless", "--data", dir}, "assets"},
    };
    for (const Case &c : cases) {
        auto r = run_voltwing(c.args);
        EXPECT_EQ(r.status, 2) << c.args.back();
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "") << c.args.back();   // refused before power-on
    }
}

TEST(HostOptionsE2E, FrameLimitEndsTheRunAndSaysSo)
{
    std::string dir = temp_dir("limit");
    // Frame 31 is one past the limit of 30, so one requested shot can be taken and the other
    // cannot.
    auto r = run_voltwing({"--headless", "--frames", "30", "--clock", "1700000000", "--region",
                           "pal", "--shots", "1,31", "--shot-dir", dir});
    EXPECT_EQ(r.status, 0);
    // The very first vsync is shot, in the region's size; frame 31 is past the end.
    testsupport::Image first;
    ASSERT_TRUE(testsupport::read_png(dir + "/000001.png", first));
    EXPECT_EQ(first.width, 640);
    EXPECT_EQ(first.height, 512);
    EXPECT_TRUE(read_file(dir + "/000031.png").empty());
    EXPECT_NE(r.err.find("voltwing: stopped after 30 frames"), std::string::npos) << r.err;
    // ... and the shot past the end is not passed over in silence.
    EXPECT_NE(r.err.find("1 shot(s) not taken, from frame 31 on: the run ended at frame 30"),
              std::string::npos) << r.err;
    EXPECT_NE(r.out.find("Init RPC"), std::string::npos);
    EXPECT_EQ(r.err.find("Init RPC"), std::string::npos);   // the console log is stdout only
}

TEST(HostOptionsE2E, HeadlessRunsAreReproducibleAndRecordingsReplay)
{
    std::string dir = temp_dir("replay");
    // A line with no buttons releases them: cross is held from frame 100 until 103, and everything
    // is let go at 230, before the last shot at 300.
    write_file(dir + "/in.txt", "100 cross\n103\n160 up right\n200 cross down\n230\n");
    auto run = [&](const std::string &tag, const std::string &input) {
        std::vector<std::string> args = {"--headless", "--frames", "300", "--clock", "1700000000",
                                         "--input", input, "--shots", "150,300", "--shot-dir",
                                         dir + "/" + tag, "--wav", dir + "/" + tag + ".wav",
                                         "--record", dir + "/" + tag + ".rec"};
        // Shots go into a directory per tag, while the sound and recording sit beside it under
        // tagged names, so run b leaves a's files intact for comparison.
        temp_dir("replay/" + tag);
        return run_voltwing(args);
    };
    auto a = run("a", dir + "/in.txt");
    auto b = run("b", dir + "/a.rec");   // replay what run a recorded
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(read_file(dir + "/a.rec"), read_file(dir + "/b.rec"));
    EXPECT_EQ(read_file(dir + "/a.wav"), read_file(dir + "/b.wav"));
    // A plain WAV header takes 44 bytes, so a larger file holds sound; without this, two empty
    // files would pass as equal.
    EXPECT_GT(read_file(dir + "/a.wav").size(), 44u);
    for (const char *shot : {"/000150.png", "/000300.png"}) {
        std::string sa = read_file(dir + "/a" + shot);
        // Two missing shots would also compare equal, so the first must have content.
        EXPECT_FALSE(sa.empty()) << shot;
        EXPECT_EQ(sa, read_file(dir + "/b" + shot)) << shot;
    }
    testsupport::Image img;
    ASSERT_TRUE(testsupport::read_png(dir + "/a/000300.png", img));
    EXPECT_EQ(img.width, 640);
    EXPECT_EQ(img.height, 448);
}
