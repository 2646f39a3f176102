// SPDX-License-Identifier: MIT
// The window host's pause, key guide, volume keys and settings, played with real keys under Xvfb.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "e2e/sdl_harness.h"

namespace {

using namespace sdltest;

using SdlPause = XWindowKeys;

// The frame numbers of "voltwing: WORD at frame N" lines, in order.
std::vector<unsigned long long> frames_said(const std::string &err, const std::string &word)
{
    std::vector<unsigned long long> out;
    const std::string said = "voltwing: " + word + " at frame ";
    for (const std::string &line : split_lines(err))
        if (line.rfind(said, 0) == 0)
            out.push_back(std::stoull(line.substr(said.size())));
    return out;
}

double mean_level(const Image &img)
{
    double sum = 0;
    for (uint32_t p : img.rgba)
        sum += (p & 0xff) + ((p >> 8) & 0xff) + ((p >> 16) & 0xff);
    return img.rgba.empty() ? 0 : sum / (3.0 * double(img.rgba.size()));
}

TEST_F(SdlPause, KeysAndFocusLossHoldTheConsoleAndTheOverlayStaysInTheWindow)
{
    const std::string dir = temp_dir("sdl_pause");
    const std::string pictures = temp_dir("sdl_pause_pictures");
    const std::string config = dir + "/config";
    // Cross moved to M; three lines the host cannot use, which must not stop it.
    std::filesystem::create_directories(config + "/voltwing");
    write_file(config + "/voltwing/settings",
               "# mine\nkey.cross = M\ncolour = blue\nscale = huge\nkey.circle = Nokey\n");

    const int frames = 420;
    std::string shot_list;
    for (int f = 30; f <= frames; f += 30)
        shot_list += (shot_list.empty() ? "" : ",") + std::to_string(f);
    Child c = spawn({VOLTWING_BINARY, "--scale", "1", "--frames", std::to_string(frames),
                     "--clock", CLOCK, "--record", dir + "/played.txt", "--shots", shot_list,
                     "--shot-dir", dir + "/shots"},
                    on_x({{"XDG_PICTURES_DIR", pictures + "/"}, {"XDG_CONFIG_HOME", config}}),
                    dir);
    Image flying_img, paused_img;
    const bool flying = photograph_in_flight(tools, display, centred(640, 448),
                                             dir + "/flying.png", flying_img);
    const std::string xdo = "'" + tools.xdotool + "' ";
    // Cross by its new key; pause; a screenshot and a volume step while paused; a photograph
    // of the paused window; go on. Then another window takes the focus, and when it comes
    // back a key (Circle's, held a while) goes on without pressing Circle.
    const bool keys =
        flying && on_display(display, xdo + "search --sync --name Voltwing windowfocus --sync") &&
        on_display(display, xdo + "keydown m sleep 0.2 keyup m") &&
        on_display(display, xdo + "key p sleep 0.3 key F12 key minus sleep 0.3");
    const bool photo = keys && photograph(tools, display, centred(640, 448),
                                          dir + "/paused.png", paused_img);
    const bool focus =
        photo && on_display(display, xdo + "key p sleep 0.3") &&
        on_display(display, xdo + "search --maxdepth 0 \"\" windowfocus %@ sleep 1") &&
        on_display(display, xdo + "search --name Voltwing windowfocus --sync %@ sleep 0.2 "
                                  "keydown k sleep 0.3 keyup k");
    const int status = wait_for(c, 60);
    const std::string err = read_file(c.err_path);
    ASSERT_EQ(status, 0) << err;
    ASSERT_TRUE(flying) << "the window never showed the flight scene";
    ASSERT_TRUE(keys && photo && focus) << "xdotool or import failed: " << keys << photo << focus;

    // Two pauses, each going on at the very frame it stopped at.
    const auto paused = frames_said(err, "paused"), resumed = frames_said(err, "resumed");
    ASSERT_EQ(paused.size(), 2u) << err;
    ASSERT_EQ(resumed, paused) << "the console ran on while paused:\n" << err;
    ASSERT_LT(paused[0], paused[1]);

    // Each damaged line said once, by its number; the rebinding took.
    for (const char *line : {"line 3: unknown setting \"colour\"; ignored",
                             "line 4: the scale is a whole number from 1 to 16; ignored",
                             "line 5: \"Nokey\" is not a key name; ignored"}) {
        const size_t at = err.find(line);
        EXPECT_NE(at, std::string::npos) << line << "\n" << err;
        EXPECT_EQ(err.find(line, at + 1), std::string::npos) << "said twice: " << line;
    }
    const std::string played = read_file(dir + "/played.txt");
    EXPECT_NE(played.find("cross"), std::string::npos) << "M did not press Cross:\n" << played;
    EXPECT_EQ(played.find("circle"), std::string::npos)
        << "the key that went on reached the console:\n" << played;

    // The volume step is kept, the damaged lines are kept as comments, the rest as it was.
    const std::string kept = read_file(config + "/voltwing/settings");
    EXPECT_EQ(kept, "# mine\nkey.cross = M\n# not understood, so ignored: colour = blue\n"
                    "# not understood, so ignored: scale = huge\n"
                    "# not understood, so ignored: key.circle = Nokey\nvolume = 90\n");

    // The console's pictures are those of a run that never paused: its replay, headless.
    std::vector<Image> want;
    std::string herr;
    ASSERT_TRUE(headless_shots({"--frames", std::to_string(frames), "--clock", CLOCK, "--input",
                                dir + "/played.txt"},
                               frames, temp_dir("sdl_pause_replay"), want, herr))
        << herr;
    for (int f = 30; f <= frames; f += 30) {
        char name[32];
        std::snprintf(name, sizeof name, "/shots/%06d.png", f);
        Image got;
        ASSERT_TRUE(read_png(dir + name, got)) << name;
        EXPECT_EQ(differing(got, want[size_t(f)]), 0) << "the shot of frame " << f;
    }

    // F12 while paused saved the console's own picture of the frame paused at, not the
    // window's dimmed one.
    unsigned long long shot_frame = 0;
    std::string path;
    ASSERT_TRUE(said_screenshot(err, shot_frame, path)) << err;
    EXPECT_EQ(shot_frame, paused[0]);
    EXPECT_EQ(path.find("//"), std::string::npos) << path;
    Image saved;
    ASSERT_TRUE(read_png(path, saved)) << path;
    EXPECT_EQ(differing(saved, want[size_t(paused[0])]), 0) << "the screenshot is not frame "
                                                            << paused[0];

    // The window meanwhile showed that picture dimmed, with the overlay over it (see
    // paused.png): darker on the whole, and not the console's picture.
    const Image &under = want[size_t(paused[0])];
    EXPECT_GT(differing(paused_img, under), 640 * 448 / 2) << "see " << dir << "/paused.png";
    EXPECT_LT(mean_level(paused_img), mean_level(under)) << "the paused window is not dimmed";
}

}  // namespace
