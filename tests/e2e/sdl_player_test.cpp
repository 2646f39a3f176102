// SPDX-License-Identifier: MIT
// The window host as a player meets it under Xvfb: the start card, the keyboard and a gamepad
// together, taps shorter than a frame, notes on the window only, F1, a screen too small for the
// saved scale, and settings that outlive a killed process.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "console/pad.h"
#include "e2e/sdl_harness.h"
#include "host/core/files/files.h"
#include "host/core/script.h"

namespace {

using namespace sdltest;

// White text in the notes band: the picture's top 12 rows (the console draws nothing there).
int note_pixels(const Image &window) { return count_colour(window, 0, 0, window.width, 12, 0xffffff); }

// The start card's title, in its yellow.
int title_pixels(const Image &window) { return count_colour(window, 0, 100, window.width, 190, 0x5ad6ff); }

// Photographs until `done` holds of the picture, for up to ten seconds.
template <class Done>
bool photograph_until(const XTools &t, const std::string &display, const Rect &r,
                      const std::string &path, Image &out, Done done)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (photograph(t, display, r, path, out) && done(out))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// Waits up to ten seconds for standard error to say `what`.
bool said_soon(const Child &c, const std::string &what)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (read_file(c.err_path).find(what) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

class SdlPlayer : public XWindowKeys {};

TEST_F(SdlPlayer, StartCardKeyboardWithAGamepadLatchedTapsAndNotesOnTheWindowOnly)
{
    const std::string dir = temp_dir("sdl_player");
    const std::string pictures = temp_dir("sdl_player_pictures");
    // Plugged in while the card waits; its stick pushed down and Square pressed while the
    // keyboard holds Down; pulled out later on.
    write_file(dir + "/gamepad.txt", "+300 plug\n150 axis lefty 32767\n170 axis lefty 0\n"
                                     "200 press x\n215 release x\n600 unplug\n");
    Child c = spawn({VOLTWING_BINARY, "--scale", "1", "--clock", CLOCK, "--record",
                     dir + "/played.txt"},
                    on_x({{"XDG_PICTURES_DIR", pictures + "/"},
                          {"VOLTWING_VIRTUAL_GAMEPAD", dir + "/gamepad.txt"}}),
                    dir);
    const Rect at = centred(640, 448);
    const std::string xdo = "'" + tools.xdotool + "' ";
    Image card, flying, noted, unplugged;
    // The card, with the gamepad's note over it; a second on, the console is still off.
    const bool card_seen = photograph_until(tools, display, at, dir + "/card.png", card,
                                            [](const Image &im) {
                                                return title_pixels(im) > 200 &&
                                                       note_pixels(im) > 20;
                                            });
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const std::string before_start = read_file(c.out_path);
    // Return (the Start button) starts it and presses nothing; Down held on the keyboard while
    // the pad is plugged, and meanwhile five taps of Space, each let go within a millisecond,
    // and F12.
    std::string tapping;
    for (int i = 0; i < 5; ++i)
        tapping += "key --delay 1 space sleep 0.15 ";
    const bool keys =
        card_seen &&
        on_display(display, xdo + "search --sync --name Voltwing windowfocus --sync") &&
        on_display(display, xdo + "keydown Return sleep 0.5 keyup Return") &&
        photograph_in_flight(tools, display, at, dir + "/flying.png", flying) &&
        on_display(display, xdo + "keydown Down sleep 1") &&
        on_display(display, xdo + tapping) &&
        on_display(display, xdo + "key F12");
    const bool shot_noted = keys && photograph_until(tools, display, at, dir + "/noted.png", noted,
                                                     [](const Image &im) {
                                                         return note_pixels(im) > 20;
                                                     });
    on_display(display, xdo + "keyup Down");
    // Pulled out: the note says so (the screenshot's is gone by then), and a key goes on.
    const bool unplug_noted =
        shot_noted && said_soon(c, "gamepad unplugged") &&
        photograph_until(tools, display, at, dir + "/unplugged.png", unplugged,
                         [](const Image &im) { return note_pixels(im) > 20; }) &&
        on_display(display, xdo + "key k sleep 0.5");
    kill(c.pid, SIGTERM);
    ASSERT_EQ(wait_for(c, 30), 0) << read_file(c.err_path);
    const std::string err = read_file(c.err_path);
    ASSERT_TRUE(card_seen) << "no start card with the gamepad's note (see card.png)";
    EXPECT_TRUE(before_start.empty()) << "the console powered on before a key:\n" << before_start;
    ASSERT_TRUE(keys) << "xdotool or import failed, or no flight scene";
    EXPECT_TRUE(shot_noted) << "no note for the screenshot (see noted.png)";
    EXPECT_TRUE(unplug_noted) << "no note for the unplugged gamepad (see unplugged.png)\n" << err;

    std::vector<host::ScriptEntry> played;
    std::string error;
    ASSERT_TRUE(host::load_script(dir + "/played.txt", played, error)) << error;
    bool down = false, pushed = false, square = false, start = false, gone = false;
    int taps = 0;
    for (size_t i = 0; i < played.size(); ++i) {
        const host::Pad &p = played[i].pad;
        // While the stick is off centre the d-pad keys give way to it.
        const bool off_centre = p.ly > 128 + 32;
        pushed |= off_centre;
        down |= (p.buttons & PAD_DOWN) != 0;
        EXPECT_FALSE(off_centre && (p.buttons & PAD_DOWN)) << "at " << played[i].frame;
        square |= (p.buttons & PAD_SQUARE) != 0;
        start |= (p.buttons & PAD_START) != 0;
        gone |= !p.connected;
        // Each tap is down for exactly one frame, then up.
        if ((p.buttons & PAD_CROSS) && (i == 0 || !(played[i - 1].pad.buttons & PAD_CROSS))) {
            ++taps;
            ASSERT_LT(i + 1, played.size());
            EXPECT_EQ(played[i + 1].frame, played[i].frame + 1) << "tap at " << played[i].frame;
            EXPECT_FALSE(played[i + 1].pad.buttons & PAD_CROSS) << "tap at " << played[i].frame;
        }
    }
    EXPECT_TRUE(down) << "the keyboard did nothing with a gamepad plugged";
    EXPECT_TRUE(pushed) << "the gamepad's stick did nothing";
    EXPECT_TRUE(square) << "the gamepad did nothing beside the keyboard";
    EXPECT_FALSE(start) << "the key that started reached the console";
    EXPECT_TRUE(gone) << "unplugged, the console still saw a controller";
    EXPECT_EQ(taps, 5) << "taps shorter than a frame were lost";

    // The screenshot is the console's picture of that frame in a replay of the recording:
    // no note in it, and the replay is exact.
    unsigned long long shot_frame = 0;
    std::string shot_path;
    ASSERT_TRUE(said_screenshot(err, shot_frame, shot_path)) << err;
    const std::string shots = temp_dir("sdl_player_replay");
    RunResult replay = run_voltwing({"--headless", "--clock", CLOCK, "--input",
                                     dir + "/played.txt", "--shots", std::to_string(shot_frame),
                                     "--shot-dir", shots});
    ASSERT_EQ(replay.status, 0) << replay.err;
    Image saved, expected;
    ASSERT_TRUE(read_png(shot_path, saved)) << shot_path;
    ASSERT_TRUE(read_png(host::join_path(shots, host::shot_name(shot_frame)), expected));
    EXPECT_EQ(differing(saved, expected), 0) << "the F12 picture is not frame " << shot_frame;
    EXPECT_EQ(note_pixels(saved), 0) << "the note reached the console's picture";
}

class SdlSmallScreen : public XWindowKeys {
protected:
    const char *screen() const override { return "800x600x24"; }
};

TEST_F(SdlSmallScreen, TheSavedScaleIsClampedF1PausesAndAKilledRunKeepsAChangedSetting)
{
    const std::string dir = temp_dir("sdl_small");
    const std::string config = dir + "/config";
    const std::string settings = config + "/voltwing/settings";
    std::filesystem::create_directories(config + "/voltwing");
    write_file(settings, "scale = 3\n");
    // Read-only at first: the first change cannot be written.
    chmod(settings.c_str(), 0444);
    Child c = spawn({VOLTWING_BINARY, "--frames", "3000", "--clock", CLOCK},
                    on_x({{"XDG_CONFIG_HOME", config}}), dir);
    // Scale 3 is 1920 x 1344: on 800 x 600 the window opens at 1, in the middle.
    const Rect at{80, 76, 640, 448};
    const std::string xdo = "'" + tools.xdotool + "' ";
    Image flying, guide;
    const bool seen = photograph_in_flight(tools, display, at, dir + "/flying.png", flying);
    const bool paused =
        seen && on_display(display, xdo + "search --sync --name Voltwing windowfocus --sync") &&
        on_display(display, xdo + "key F1") && said_soon(c, "paused at frame") &&
        photograph(tools, display, at, dir + "/guide.png", guide) &&
        on_display(display, xdo + "key F1") && said_soon(c, "resumed at frame");
    // A volume step the file refuses; made writable, the next step is written at once with
    // it: killed a second later, the run keeps both.
    const bool refused = paused && on_display(display, xdo + "key minus") &&
                         said_soon(c, "settings not saved: " + settings + ": ");
    chmod(settings.c_str(), 0644);
    const bool stepped = refused && on_display(display, xdo + "key minus sleep 1");
    kill(c.pid, SIGKILL);
    wait_for(c, 10);
    const std::string err = read_file(c.err_path);
    ASSERT_TRUE(seen) << "the window is not at 80,76 on the small screen (see flying.png)\n"
                      << err;
    EXPECT_NE(err.find("scale 3 does not fit the screen (800 x 600); the window opens at "
                       "scale 1"),
              std::string::npos)
        << err;
    ASSERT_TRUE(paused) << "F1 did not pause and go on\n" << err;
    ASSERT_TRUE(refused) << "the read-only settings were not refused\n" << err;
    ASSERT_TRUE(stepped) << err;
    // Paused and gone on at the same frame: the console stood still under the guide.
    const size_t p = err.find("paused at frame "), r = err.find("resumed at frame ");
    EXPECT_EQ(err.substr(p + 16, err.find('\n', p) - p - 16),
              err.substr(r + 17, err.find('\n', r) - r - 17));
    EXPECT_GT(differing(guide, flying), 640 * 448 / 2) << "no guide over the game (guide.png)";
    // The saved scale stays for a larger screen.
    EXPECT_EQ(read_file(settings), "scale = 3\nvolume = 80\n");
}

}  // namespace
