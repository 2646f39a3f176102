// SPDX-License-Identifier: MIT
// What was learnt, in the window: the card at the game over on the window only, the settings
// keeping it, the start card showing it again and starting a practice with one key.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "e2e/sdl_harness.h"

namespace {

using namespace sdltest;

constexpr uint32_t YELLOW = 0x5ad6ff;   // the host's titles, 0xBBGGRR

// The card's title, "What was learnt", in the host's yellow below the game-over text.
int card_title(const Image &im) { return count_colour(im, 96, 130, 400, 152, YELLOW); }
// The card's second and third lines, at its left margin, where the start card has nothing.
int card_lines(const Image &im) { return count_colour(im, 96, 150, 160, 196, 0xffffff); }

template <class Done>
bool photograph_until(const XTools &t, const std::string &display, const std::string &path,
                      Image &out, Done done)
{
    for (int attempt = 0; attempt < 150; ++attempt) {
        if (photograph(t, display, centred(640, 448), path, out) && done(out))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

using SdlLesson = XWindowKeys;

TEST_F(SdlLesson, TheGameOverShowsWhatWasLearntOnTheWindowOnlyAndTheSettingsKeepIt)
{
    const std::string dir = temp_dir("sdl_lesson_over");
    // Every gear escapes: the game over comes at frame 586 and stays until 700.
    const std::string script = std::string(VOLTWING_SOURCE) + "/tests/e2e/scripts/escape.txt";
    Child c = spawn({VOLTWING_BINARY, "--scale", "1", "--clock", CLOCK, "--input", script,
                     "--frames", "690", "--shots", "650", "--shot-dir", dir},
                    on_x(), dir);
    Image over;
    const bool seen = photograph_until(tools, display, dir + "/over.png", over,
                                       [](const Image &im) { return card_title(im) > 40; });
    ASSERT_EQ(wait_for(c, 60), 0) << read_file(c.err_path);
    EXPECT_TRUE(seen) << "no summary card at the game over (see over.png)";
    // The console's picture has no card: it is the headless run's.
    Image shot;
    ASSERT_TRUE(read_png(dir + "/000650.png", shot));
    EXPECT_EQ(card_title(shot), 0);
    const std::string headless = temp_dir("sdl_lesson_headless");
    RunResult h = run_voltwing({"--headless", "--clock", CLOCK, "--input", script, "--frames",
                                "690", "--shots", "650", "--shot-dir", headless});
    ASSERT_EQ(h.status, 0) << h.err;
    Image expected;
    ASSERT_TRUE(read_png(headless + "/000650.png", expected));
    EXPECT_EQ(differing(shot, expected), 0);
    const std::string settings = read_file(dir + "/config/voltwing/settings");
    EXPECT_NE(settings.find("last-session = 1;play;0;0;0;-1;0;"), std::string::npos) << settings;
}

TEST_F(SdlLesson, TheStartCardShowsTheLastSessionAndStartsAPracticeWithOneKey)
{
    const std::string dir = temp_dir("sdl_lesson_start");
    std::filesystem::create_directories(dir + "/config/voltwing");
    write_file(dir + "/config/voltwing/settings",
               "last-session = 1;practice;3;2;1;7500;1;83000;4.7 KOhm,4,7,2,2;10 Ohm,1,0,0,1\n");
    Child c = spawn({VOLTWING_BINARY, "--scale", "1", "--clock", CLOCK, "--record",
                     dir + "/practice.txt"},
                    on_x(), dir);
    const std::string xdo = "'" + tools.xdotool + "' ";
    Image card, last, explanation;
    const bool card_seen = photograph_until(tools, display, dir + "/card.png", card,
                                            [](const Image &im) {
                                                return count_colour(im, 0, 100, 640, 190,
                                                                    YELLOW) > 200;
                                            });
    const bool shown =
        card_seen && card_lines(card) == 0 &&
        on_display(display, xdo + "search --sync --name Voltwing windowfocus --sync") &&
        on_display(display, xdo + "key 4") &&
        photograph_until(tools, display, dir + "/last.png", last,
                         [](const Image &im) { return card_lines(im) > 40; });
    // 2: a practice, straight to the explanation (its text at the top left).
    const bool practising =
        shown && on_display(display, xdo + "key 2") &&
        photograph_until(tools, display, dir + "/explanation.png", explanation,
                         [](const Image &im) {
                             return count_colour(im, 15, 15, 300, 40, 0xffffff) > 40 &&
                                    count_colour(im, 0, 0, 640, 448, 0x101010) > 100000;
                         });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(c.pid, SIGTERM);
    ASSERT_EQ(wait_for(c, 30), 0) << read_file(c.err_path);
    ASSERT_TRUE(card_seen) << "no start card (see card.png)";
    EXPECT_TRUE(shown) << "4 showed no last session (see last.png)";
    EXPECT_TRUE(practising) << "2 started no practice (see explanation.png)";
    const std::string out = read_file(c.out_path);
    EXPECT_NE(out.find("Generating resistor 0"), std::string::npos) << "no job at start";
    EXPECT_EQ(out.find("RIP Player"), std::string::npos);
    EXPECT_EQ(read_file(dir + "/practice.txt").find("\npractice\n"),
              read_file(dir + "/practice.txt").find('\n'))
        << "the recording does not say it was a practice";
}

}  // namespace
