// SPDX-License-Identifier: MIT
// The controller under stress: unplugged mid-flight, every button at once, Start with Triangle on every screen; start-up faults.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "e2e/scenario_support.h"
#include "e2e/soak_driver.h"
#include "support/test_support.h"

using namespace scenario;
using testsupport::comma_list;
using testsupport::Image;
using testsupport::read_png;
using testsupport::split_lines;
using testsupport::temp_dir;
using testsupport::write_file;

namespace {

struct Outcome {
    soak::Run run;
    std::string dir;
    std::vector<std::string> lines;
    Image shot(int frame) const
    {
        Image image;
        char name[32];
        snprintf(name, sizeof name, "/%06d.png", frame);
        EXPECT_TRUE(read_png(dir + name, image)) << "no shot of frame " << frame;
        return image;
    }
};

// Plays script text headless at the scenario clock, bounded in time, keeping the shots.
Outcome play_text(const std::string &name, const std::string &script, int frames,
                  const std::vector<int> &shots, std::vector<std::string> more = {})
{
    Outcome o;
    o.dir = temp_dir(name);
    write_file(o.dir + "/script.txt", script);
    const std::string list = comma_list(shots);
    std::vector<std::string> args = {"--headless", "--clock", kClock, "--data", VOLTWING_DATA,
                                     "--input", o.dir + "/script.txt", "--frames",
                                     std::to_string(frames)};
    if (!list.empty())
        args.insert(args.end(), {"--shots", list, "--shot-dir", o.dir});
    args.insert(args.end(), more.begin(), more.end());
    o.run = soak::run_bounded(VOLTWING_BINARY, args, 120 * soak::time_scale());
    o.lines = split_lines(o.run.out);
    return o;
}

void expect_clean(const Outcome &o)
{
    ASSERT_FALSE(o.run.timed_out) << "hung\n" << o.run.err;
    ASSERT_EQ(o.run.signal, 0) << o.run.err;
    EXPECT_FALSE(soak::runtime_complained(o.run.err)) << o.run.err;
    bool foreign = false;
    std::string line = soak::foreign_line(o.run.out, &foreign);
    EXPECT_FALSE(foreign) << "not a console line: \"" << line << "\"";
}

bool same_picture(const Image &a, const Image &b) { return a.rgba == b.rgba; }

bool stopped_at_limit(const Outcome &o) { return o.run.err.find("stopped after") != std::string::npos; }

}  // namespace

TEST(Stress, UnpluggedMidFlightTheGameWaitsThenResumes)
{
    // Fly right, pull the cable at 200, plug it back in at 500 with nothing held.
    Outcome o = play_text("stress-unplug", "100 right\n200 unplugged\n500\n", 700,
                          {150, 190, 230, 350, 499, 560, 620});
    expect_clean(o);
    ASSERT_EQ(o.run.status, 0) << o.run.err;
    EXPECT_TRUE(stopped_at_limit(o));
    // Before: the field moves.
    EXPECT_FALSE(same_picture(o.shot(150), o.shot(190)));
    // Unplugged: the frame loop waits in the controller read, so the picture stands still.
    EXPECT_TRUE(same_picture(o.shot(230), o.shot(350)));
    EXPECT_TRUE(same_picture(o.shot(350), o.shot(499)));
    // Plugged back: the loop goes on in flight.
    EXPECT_FALSE(same_picture(o.shot(499), o.shot(560)));
    EXPECT_FALSE(same_picture(o.shot(560), o.shot(620)));
    EXPECT_STREQ(name_of(scene_of(o.shot(620))), "flight");
    // Waiting for the controller prints nothing during play: only start-up's waiting lines,
    // as in the same run with the cable left in.
    Outcome plugged = play_text("stress-plugged", "100 right\n", 700, {});
    auto waits = [](const Outcome &r) {
        int n = 0;
        for (const std::string &l : r.lines)
            n += l.rfind("Please wait", 0) == 0;
        return n;
    };
    EXPECT_EQ(waits(o), waits(plugged)) << o.run.out;
}

TEST(Stress, EveryButtonAtOnceNeverCrashes)
{
    const std::string all =
        " select start up right down left triangle circle cross square l1 l2 r1 r2 l3 r3 lx=0 ly=255";
    struct Case {
        const char *name;
        std::string script;
    };
    std::string toggled;   // pressed on every other frame: a fresh press each time
    for (int f = 1; f <= 2400; f += 2)
        toggled += std::to_string(f) + all + "\n" + std::to_string(f + 1) + "\n";
    const Case cases[] = {
        {"held from the start", "1" + all + "\n"},
        {"pressed again and again", toggled},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o = play_text("stress-all-buttons", c.script, 2400, {});
        expect_clean(o);
        EXPECT_EQ(o.run.status, 0) << o.run.err;
        // Triangle quits only from game over; until then the run goes on.
        if (!stopped_at_limit(o)) {
            EXPECT_NE(o.run.out.find("RIP Player"), std::string::npos)
                << "quit without ever leaving flight\n" << o.run.out;
        }
    }
}

TEST(Stress, StartAndTriangleTogetherOnEveryScreen)
{
    // Flight: neither does anything there.
    {
        Outcome o = play_text("stress-st-flight", "100 start triangle\n101\n", 160, {99, 150});
        expect_clean(o);
        EXPECT_EQ(o.run.status, 0);
        EXPECT_TRUE(stopped_at_limit(o)) << "Triangle quit from flight";
        EXPECT_STREQ(name_of(scene_of(o.shot(150))), "flight");
    }
    // Explanation, then repair: the path to the first ram (explanation from 263), then both
    // buttons on the explanation (Start begins the repair) and again in the repair (a check
    // that fails). Neither screen quits.
    {
        const std::string to_ram = "10 right down\n47 down\n62\n";
        Outcome o = play_text("stress-st-explain",
                              to_ram + "280 start triangle\n281\n320 start triangle\n321\n", 400,
                              {275, 290, 330});
        expect_clean(o);
        EXPECT_EQ(o.run.status, 0);
        EXPECT_TRUE(stopped_at_limit(o)) << "Triangle quit from the explanation or the repair";
        EXPECT_STREQ(name_of(scene_of(o.shot(275))), "explanation");
        EXPECT_STREQ(name_of(scene_of(o.shot(290))), "repair");
        EXPECT_STREQ(name_of(scene_of(o.shot(330))), "repair");
    }
    // Game over (every gear escapes: game over from 586): both count, and the game quits.
    {
        Outcome o = play_text("stress-st-gameover", "650 start triangle\n651\n", 800, {640});
        expect_clean(o);
        EXPECT_STREQ(name_of(scene_of(o.shot(640))), "game over");
        EXPECT_EQ(o.run.status, 0) << o.run.err;
        EXPECT_FALSE(stopped_at_limit(o)) << "Start and Triangle on game over must quit";
    }
}

TEST(StartUpFaults, EachStopsAtItsLine)
{
    struct Case {
        const char *name;
        std::vector<std::string> options;
        std::string last_line;   // pattern of the log's last line
        int status;
    } cases[] = {
        // The controller modules or port: the main thread sleeps for ever, the console runs on.
        {"SIO2MAN fails", {"--without", "rom0:SIO2MAN"}, "sifLoadModule sio failed: -\\d+", 0},
        {"PADMAN fails", {"--without", "rom0:PADMAN"}, "sifLoadModule pad failed: -\\d+", 0},
        // No controller ever: it waits in its first state, printed once.
        {"no controller", {"--pad", "none"}, "Please wait, pad\\(0,0\\) is in state DISCONNECT", 0},
        // Without LIBSD the audio server cannot start: main returns 1.
        {"LIBSD fails", {"--without", "rom0:LIBSD"},
         "audsrv returned error string: audio server module not loaded", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o = play_text("startup-fault", "", 300, {}, c.options);
        expect_clean(o);
        EXPECT_EQ(o.run.status, c.status) << o.run.err;
        ASSERT_FALSE(o.lines.empty());
        EXPECT_TRUE(std::regex_match(o.lines.back(), std::regex(c.last_line))) << o.run.out;
        if (c.status == 0) {
            EXPECT_TRUE(stopped_at_limit(o)) << "the console stops only at the frame limit";
        }
        int waits = 0;
        for (const std::string &l : o.lines)
            waits += l.rfind("Please wait", 0) == 0;
        EXPECT_LE(waits, 1) << "each state is printed once";
    }
}
