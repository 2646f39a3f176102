// SPDX-License-Identifier: MIT
// The window host as a player meets it under Xvfb, one behaviour a test: the start card, the
// keyboard and a gamepad together, taps shorter than a frame, notes on the window only, F1, a
// screen too small for the saved scale, and settings that outlive a killed process.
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

// The game at scale 1 in the middle of the screen, with a virtual gamepad working its script
// and the controller recorded into played.txt, both in the test's own folder.
class SdlPlayer : public XWindowKeys {
protected:
    Child start(const std::string &name, const std::string &gamepad)
    {
        dir = temp_dir(name);
        pictures = temp_dir(name + "_pictures");
        write_file(dir + "/gamepad.txt", gamepad);
        return spawn({VOLTWING_BINARY, "--scale", "1", "--clock", CLOCK, "--record",
                      dir + "/played.txt"},
                     on_x({{"XDG_PICTURES_DIR", pictures + "/"},
                           {"VOLTWING_VIRTUAL_GAMEPAD", dir + "/gamepad.txt"}}),
                     dir);
    }
    std::string xdo() const { return "'" + tools.xdotool + "' "; }
    // The start card with the gamepad's note over it (its script plugs it in at once).
    bool card_seen()
    {
        Image card;
        return photograph_until(tools, display, at, dir + "/card.png", card,
                                [](const Image &im) {
                                    return title_pixels(im) > 200 && note_pixels(im) > 20;
                                });
    }
    // From the card: Return (the Start button) starts the game, held half a second, and the
    // flight scene follows.
    bool start_flying()
    {
        Image flying;
        return card_seen() &&
               on_display(display, xdo() + "search --sync --name Voltwing windowfocus --sync") &&
               on_display(display, xdo() + "keydown Return sleep 0.5 keyup Return") &&
               photograph_in_flight(tools, display, at, dir + "/flying.png", flying);
    }
    // Started, then `keys` pressed with xdotool, then ended by a stop signal: what the console
    // read, in order. Fails the test when a step does.
    std::vector<host::ScriptEntry> play(const std::string &gamepad, const std::string &keys)
    {
        Child c = start(::testing::UnitTest::GetInstance()->current_test_info()->name(), gamepad);
        const bool flying = start_flying();
        const bool pressed = flying && on_display(display, xdo() + keys);
        kill(c.pid, SIGTERM);
        EXPECT_EQ(wait_for(c, 30), 0) << read_file(c.err_path);
        EXPECT_TRUE(pressed) << "xdotool or import failed, or no flight scene (see card.png, "
                                "flying.png)\n"
                             << read_file(c.err_path);
        return played();
    }
    std::vector<host::ScriptEntry> played() const
    {
        std::vector<host::ScriptEntry> entries;
        std::string error;
        EXPECT_TRUE(host::load_script(dir + "/played.txt", entries, error)) << error;
        return entries;
    }
    const Rect at = centred(640, 448);
    std::string dir, pictures;
};

// Plugged in while the card waits; its stick pushed down (frames 150 to 170) and Square pressed
// (200 to 215) while the keyboard holds Down.
const char *const STICK_AND_SQUARE = "+300 plug\n150 axis lefty 32767\n170 axis lefty 0\n"
                                     "200 press x\n215 release x\n";
const char *const HOLD_DOWN = "keydown Down sleep 2.5 keyup Down sleep 1";

// The stick pushed down past the d-pad's threshold.
bool off_centre(const host::Pad &p) { return p.ly > 128 + 32; }

TEST_F(SdlPlayer, TheStartCardWaitsForAKeyWithTheGamepadsNoteOverIt)
{
    Child c = start("sdl_player_card", "+300 plug\n");
    const bool seen = card_seen();
    // A second on, the console is still off.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const std::string before_start = read_file(c.out_path);
    kill(c.pid, SIGTERM);
    ASSERT_EQ(wait_for(c, 30), 0) << read_file(c.err_path);
    ASSERT_TRUE(seen) << "no start card with the gamepad's note (see card.png)";
    EXPECT_TRUE(before_start.empty()) << "the console powered on before a key:\n" << before_start;
}

TEST_F(SdlPlayer, TheKeyThatStartsTheGameReachesNothing)
{
    bool start = false;
    for (const host::ScriptEntry &e : play("+300 plug\n", "sleep 1"))
        start |= (e.pad.buttons & PAD_START) != 0;
    EXPECT_FALSE(start) << "the key that started reached the console";
}

TEST_F(SdlPlayer, TheKeyboardPlaysBesideAPluggedGamepad)
{
    bool down = false, pushed = false, square = false;
    for (const host::ScriptEntry &e : play(STICK_AND_SQUARE, HOLD_DOWN)) {
        pushed |= off_centre(e.pad);
        down |= (e.pad.buttons & PAD_DOWN) != 0;
        square |= (e.pad.buttons & PAD_SQUARE) != 0;
    }
    EXPECT_TRUE(down) << "the keyboard did nothing with a gamepad plugged";
    EXPECT_TRUE(pushed) << "the gamepad's stick did nothing";
    EXPECT_TRUE(square) << "the gamepad did nothing beside the keyboard";
}

TEST_F(SdlPlayer, WhileTheStickIsOffCentreTheDpadKeysGiveWayToIt)
{
    const std::vector<host::ScriptEntry> entries = play(STICK_AND_SQUARE, HOLD_DOWN);
    bool down = false, pushed = false;
    for (const host::ScriptEntry &e : entries) {
        down |= (e.pad.buttons & PAD_DOWN) != 0;
        pushed |= off_centre(e.pad);
        EXPECT_FALSE(off_centre(e.pad) && (e.pad.buttons & PAD_DOWN)) << "at " << e.frame;
    }
    // Both were held at some time, so the rule was put to the test.
    EXPECT_TRUE(down && pushed) << read_file(dir + "/played.txt");
}

TEST_F(SdlPlayer, TapsShorterThanAFrameAreEachHeldForOneFrame)
{
    // Five taps of Space, each let go within a millisecond.
    std::string tapping;
    for (int i = 0; i < 5; ++i)
        tapping += "key --delay 1 space sleep 0.15 ";
    const std::vector<host::ScriptEntry> entries = play("+300 plug\n", tapping);
    int taps = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        // Each tap is down for exactly one frame, then up.
        const bool cross = entries[i].pad.buttons & PAD_CROSS;
        if (cross && (i == 0 || !(entries[i - 1].pad.buttons & PAD_CROSS))) {
            ++taps;
            ASSERT_LT(i + 1, entries.size());
            EXPECT_EQ(entries[i + 1].frame, entries[i].frame + 1) << "tap at " << entries[i].frame;
            EXPECT_FALSE(entries[i + 1].pad.buttons & PAD_CROSS) << "tap at " << entries[i].frame;
        }
    }
    EXPECT_EQ(taps, 5) << "taps shorter than a frame were lost";
}

TEST_F(SdlPlayer, UnpluggedTheGamepadIsNotedAndTheConsoleSeesNoController)
{
    // Pulled out four seconds after the card, once the note of its plugging in is gone.
    Child c = start("sdl_player_unplug", "+300 plug\n+4000 unplug\n");
    Image unplugged;
    const bool flying = start_flying();
    // The note says so, and a key goes on.
    const bool unplug_noted =
        flying && said_soon(c, "gamepad unplugged") &&
        photograph_until(tools, display, at, dir + "/unplugged.png", unplugged,
                         [](const Image &im) { return note_pixels(im) > 20; }) &&
        on_display(display, xdo() + "key k sleep 0.5");
    kill(c.pid, SIGTERM);
    ASSERT_EQ(wait_for(c, 30), 0) << read_file(c.err_path);
    ASSERT_TRUE(flying) << "xdotool or import failed, or no flight scene";
    EXPECT_TRUE(unplug_noted) << "no note for the unplugged gamepad (see unplugged.png)\n"
                              << read_file(c.err_path);
    bool gone = false;
    for (const host::ScriptEntry &e : played())
        gone |= !e.pad.connected;
    EXPECT_TRUE(gone) << "unplugged, the console still saw a controller";
}

TEST_F(SdlPlayer, F12IsNotedOnTheWindowAndSavesTheConsolesPictureWithoutTheNote)
{
    Child c = start("sdl_player_f12", "+300 plug\n");
    Image noted;
    const bool keys = start_flying() && on_display(display, xdo() + "key F12");
    const bool shot_noted = keys && photograph_until(tools, display, at, dir + "/noted.png", noted,
                                                     [](const Image &im) {
                                                         return note_pixels(im) > 20;
                                                     });
    kill(c.pid, SIGTERM);
    ASSERT_EQ(wait_for(c, 30), 0) << read_file(c.err_path);
    const std::string err = read_file(c.err_path);
    ASSERT_TRUE(keys) << "xdotool or import failed, or no flight scene";
    EXPECT_TRUE(shot_noted) << "no note for the screenshot (see noted.png)";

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

// On an 800 x 600 screen, with the settings asking for scale 3 (1920 x 1344), which does not fit.
class SdlSmallScreen : public XWindowKeys {
protected:
    const char *screen() const override { return "800x600x24"; }
    void SetUp() override
    {
        XWindowKeys::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        dir = temp_dir("sdl_small");
        config = dir + "/config";
        settings = config + "/voltwing/settings";
        std::filesystem::create_directories(config + "/voltwing");
        write_file(settings, "scale = 3\n");
    }
    Child start() const
    {
        return spawn({VOLTWING_BINARY, "--frames", "3000", "--clock", CLOCK},
                     on_x({{"XDG_CONFIG_HOME", config}}), dir);
    }
    std::string xdo() const { return "'" + tools.xdotool + "' "; }
    bool focus() const
    {
        return on_display(display, xdo() + "search --sync --name Voltwing windowfocus --sync");
    }
    // The window at scale 1, in the middle of the screen.
    const Rect at{80, 76, 640, 448};
    std::string dir, config, settings;
};

TEST_F(SdlSmallScreen, TheSavedScaleIsClampedToTheScreenAndKeptForALargerOne)
{
    Child c = start();
    Image flying;
    const bool seen = photograph_in_flight(tools, display, at, dir + "/flying.png", flying);
    kill(c.pid, SIGTERM);
    EXPECT_EQ(wait_for(c, 30), 0);
    const std::string err = read_file(c.err_path);
    ASSERT_TRUE(seen) << "the window is not at 80,76 on the small screen (see flying.png)\n"
                      << err;
    EXPECT_NE(err.find("scale 3 does not fit the screen (800 x 600); the window opens at "
                       "scale 1"),
              std::string::npos)
        << err;
    // The saved scale stays for a larger screen.
    EXPECT_EQ(read_file(settings), "scale = 3\n");
}

TEST_F(SdlSmallScreen, F1PausesTheConsoleUnderTheKeyGuide)
{
    Child c = start();
    Image flying, guide;
    const bool seen = photograph_in_flight(tools, display, at, dir + "/flying.png", flying);
    const bool paused =
        seen && focus() && on_display(display, xdo() + "key F1") &&
        said_soon(c, "paused at frame") &&
        photograph(tools, display, at, dir + "/guide.png", guide) &&
        on_display(display, xdo() + "key F1") && said_soon(c, "resumed at frame");
    kill(c.pid, SIGTERM);
    wait_for(c, 30);
    const std::string err = read_file(c.err_path);
    ASSERT_TRUE(seen) << "no flight scene (see flying.png)\n" << err;
    ASSERT_TRUE(paused) << "F1 did not pause and go on\n" << err;
    // Paused and gone on at the same frame: the console stood still under the guide.
    const size_t p = err.find("paused at frame "), r = err.find("resumed at frame ");
    EXPECT_EQ(err.substr(p + 16, err.find('\n', p) - p - 16),
              err.substr(r + 17, err.find('\n', r) - r - 17));
    EXPECT_GT(differing(guide, flying), 640 * 448 / 2) << "no guide over the game (guide.png)";
}

TEST_F(SdlSmallScreen, AKilledRunKeepsASettingChangedOnceTheFileCouldBeWritten)
{
    // Read-only at first: the first change cannot be written.
    chmod(settings.c_str(), 0444);
    Child c = start();
    Image flying;
    // A volume step the file refuses; made writable, the next step is written at once with
    // it: killed a second later, the run keeps both.
    const bool refused = photograph_in_flight(tools, display, at, dir + "/flying.png", flying) &&
                         focus() && on_display(display, xdo() + "key minus") &&
                         said_soon(c, "settings not saved: " + settings + ": ");
    chmod(settings.c_str(), 0644);
    const bool stepped = refused && on_display(display, xdo() + "key minus sleep 1");
    kill(c.pid, SIGKILL);
    wait_for(c, 10);
    const std::string err = read_file(c.err_path);
    ASSERT_TRUE(refused) << "the read-only settings were not refused\n" << err;
    ASSERT_TRUE(stepped) << err;
    // The saved scale stays for a larger screen.
    EXPECT_EQ(read_file(settings), "scale = 3\nvolume = 80\n");
}

}  // namespace
