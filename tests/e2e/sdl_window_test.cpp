// SPDX-License-Identifier: MIT
// The window host end to end: the real binary on SDL's dummy drivers, with no display, and in
// a real X window under Xvfb whose picture must be the console's, pixel for pixel.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "e2e/sdl_harness.h"
#include "host/core/files/files.h"
#include "host/core/script.h"

namespace {

using namespace sdltest;

using SdlWindow = XWindow;
using SdlWindowKeys = XWindowKeys;

TEST(SdlHost, RunsOnDummyDriversSilentlyAndFollowsAndRecordsTheScript)
{
    const std::string dir = temp_dir("sdl_dummy");
    // Cross held for a while during flight, then released.
    const std::string script = "0\n60 cross\n90\n";
    write_file(dir + "/in.txt", script);
    Outcome o = run_game({"--frames", "120", "--clock", "1700000000", "--input", dir + "/in.txt",
                          "--record", dir + "/out.txt"},
                         DUMMY_DRIVERS, dir);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.err.find("runs silently"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("stopped after 120 frames"), std::string::npos) << o.err;
    EXPECT_FALSE(o.out.empty()) << "the game printed no console line";
    // The host's own lines stay off the console log.
    EXPECT_EQ(o.out.find("voltwing:"), std::string::npos) << o.out;
    // The figure is for a person to read, never a pass mark.
    for (const std::string &line : split_lines(o.err))
        if (line.find("frames per second") != std::string::npos)
            std::printf("measured in real time: %s\n", line.c_str());

    std::vector<host::ScriptEntry> want, got;
    std::string error;
    ASSERT_TRUE(host::parse_script(script, want, error)) << error;
    ASSERT_TRUE(host::load_script(dir + "/out.txt", got, error)) << error;
    // The recorder writes changes only, so the held-nothing start may be left out.
    if (!got.empty() && got.front().frame == 0 && host::same_pad(got.front().pad, want[0].pad))
        got.erase(got.begin());
    want.erase(want.begin());
    ASSERT_EQ(got.size(), want.size()) << read_file(dir + "/out.txt");
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].frame, want[i].frame) << "entry " << i;
        EXPECT_TRUE(host::same_pad(got[i].pad, want[i].pad)) << "entry " << i;
    }
}

TEST(SdlHost, AQuitRequestOrAHangUpPowersOffWithStatusZeroAndCompletesTheRecording)
{
    // The stop signals are the run's, as in a headless run (SDL does not turn them into its
    // quit event); the window takes one as its close button: status 0, and the recording
    // completed, ending at the frame the run says it stopped after.
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        const std::string dir = temp_dir("sdl_quit");
        // No frame limit: the run ends only because it is asked to, as the close button asks.
        Child c = spawn({VOLTWING_BINARY, "--clock", "1700000000", "--record", dir + "/out.txt"},
                        DUMMY_DRIVERS, dir);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        kill(c.pid, sig);
        const int status = wait_for(c, 20);
        const std::string err = read_file(c.err_path);
        EXPECT_EQ(status, 0) << err;
        EXPECT_NE(err.find("frames per second"), std::string::npos) << err;
        const std::string name = sig == SIGINT ? "SIGINT" : sig == SIGTERM ? "SIGTERM" : "SIGHUP";
        const size_t at = err.find("voltwing: stopped after ");
        ASSERT_NE(at, std::string::npos) << err;
        const std::string stopped = err.substr(at, err.find('\n', at) - at);
        unsigned long long frame = 0;
        ASSERT_EQ(std::sscanf(stopped.c_str(), "voltwing: stopped after %llu frames", &frame), 1);
        EXPECT_EQ(stopped, "voltwing: stopped after " + std::to_string(frame) + " frames by " + name);
        std::vector<host::ScriptEntry> got;
        std::string error;
        EXPECT_TRUE(host::load_script(dir + "/out.txt", got, error)) << error;
        const std::vector<std::string> lines = split_lines(read_file(dir + "/out.txt"));
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), std::to_string(frame) + " end");
    }
}

// The console's mix scaled as the host's volume scales it: a fraction of 65536, rounded down.
std::string scaled(const std::string &pcm, int percent)
{
    std::string out = pcm;
    const int gain = percent * 65536 / 100;
    for (size_t i = 0; i + 1 < out.size(); i += 2) {
        int16_t s;
        std::memcpy(&s, &out[i], 2);
        s = int16_t((int32_t(s) * gain) >> 16);
        std::memcpy(&out[i], &s, 2);
    }
    return out;
}

TEST(SdlHost, SoundReachesTheAudioDeviceSampleForSampleAtTheVolumeSet)
{
    const std::string mix_dir = temp_dir("sdl_sound_mix");
    RunResult h = run_voltwing({"--headless", "--frames", "180", "--clock", "1700000000", "--wav",
                                mix_dir + "/mixed.wav"});
    ASSERT_EQ(h.status, 0) << h.err;
    const std::string mixed = read_file(mix_dir + "/mixed.wav");
    ASSERT_GT(mixed.size(), 44u + 4 * 44100);
    // Full volume is the console's own samples, untouched; a lower one, from the settings,
    // scales every sample.
    for (int volume : {100, 50, 0}) {
        SCOPED_TRACE("volume " + std::to_string(volume));
        const std::string dir = temp_dir("sdl_sound");
        std::filesystem::create_directories(dir + "/config/voltwing");
        if (volume != 100)
            write_file(dir + "/config/voltwing/settings",
                       "volume = " + std::to_string(volume) + "\n");
        // SDL's file-writing driver stands in for a sound card: what it writes is what is
        // played.
        Outcome o = run_game({"--frames", "180", "--clock", "1700000000"},
                             {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "disk"},
                              {"SDL_DISKAUDIOFILE", dir + "/played.raw"}},
                             dir);
        ASSERT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.err.find("silently"), std::string::npos) << o.err;
        const std::string played = read_file(dir + "/played.raw");
        if (volume == 0) {
            EXPECT_EQ(played.find_first_not_of('\0'), std::string::npos) << "not silent";
            continue;
        }
        const std::string pcm = scaled(mixed.substr(44), volume);
        // Stretches of the mix, in order, each found whole in what was played: the sample
        // format, the frame alignment and the order of blocks survive the trip. (The driver's
        // clock runs fast, so silent gaps come between them; they are counted, not checked.)
        const size_t frames = pcm.size() / 4, probe = 256;
        size_t searched_from = 0;
        int probes = 0;
        for (int k = 1; k <= 8; ++k) {
            // A gap can fall inside a stretch; of a few neighbouring ones, one must be whole.
            size_t at = std::string::npos;
            bool silent = true;
            for (int j = 0; j < 4 && at == std::string::npos; ++j) {
                const std::string chunk =
                    pcm.substr((frames * k / 10 + j * 1000) * 4, probe * 4);
                if (chunk.find_first_not_of('\0') == std::string::npos)
                    continue;
                silent = false;
                at = played.find(chunk, searched_from);
            }
            if (silent)
                continue;
            ++probes;
            ASSERT_NE(at, std::string::npos) << "stretch " << k << " of the mix was not played";
            EXPECT_EQ(at % 4, 0u) << "stretch " << k << " is not frame-aligned";
            searched_from = at + probe * 4;
        }
        EXPECT_GE(probes, 4) << "the mix is mostly silence: the check proves little";
    }
}

TEST(SdlHost, WritesTheSameSoundAndShotsAsAHeadlessRunAndAFailedOneEndsTheRun)
{
    // The window's run is the headless one in real time: the same script and clock give the
    // same mix and the same pictures, byte for byte.
    const std::string dir = temp_dir("sdl_outputs");
    write_file(dir + "/in.txt", "0\n60 cross\n90\n150 end\n");
    const std::vector<std::string> run = {"--clock", "1700000000", "--input", dir + "/in.txt"};
    std::vector<std::string> window = run, headless = run;
    window.insert(window.end(), {"--wav", dir + "/window.wav", "--shots", "1,75,150",
                                 "--shot-dir", dir + "/window"});
    headless.insert(headless.end(), {"--headless", "--wav", dir + "/headless.wav", "--shots",
                                     "1,75,150", "--shot-dir", dir + "/headless"});
    Outcome o = run_game(window, DUMMY_DRIVERS, dir);
    ASSERT_EQ(o.status, 0) << o.err;
    RunResult h = run_voltwing(headless);
    ASSERT_EQ(h.status, 0) << h.err;
    const std::string wav = read_file(dir + "/window.wav");
    EXPECT_GT(wav.size(), 44u + 2 * 44100 * 4);
    EXPECT_TRUE(wav == read_file(dir + "/headless.wav")) << "the sound differs";
    for (const char *shot : {"/000001.png", "/000075.png", "/000150.png"}) {
        Image a, b;
        ASSERT_TRUE(read_png(dir + "/window" + shot, a)) << shot;
        ASSERT_TRUE(read_png(dir + "/headless" + shot, b)) << shot;
        EXPECT_EQ(differing(a, b), 0) << shot;
    }

    // A sound file that cannot be written ends the window's run too, with status 1.
    Outcome full = run_game({"--clock", "1700000000", "--frames", "600", "--wav", "/dev/full"},
                            DUMMY_DRIVERS, temp_dir("sdl_outputs_full"));
    EXPECT_EQ(full.status, 1) << full.err;
    EXPECT_NE(full.err.find("/dev/full"), std::string::npos) << full.err;
    EXPECT_NE(full.err.find("an output could not be written"), std::string::npos) << full.err;
}

// Settings that leave Start with no key say so: the keyboard could never leave the
// explanation screen. The run still goes on.
TEST(SdlHost, SettingsThatLeaveStartWithNoKeySaySo)
{
    const std::string dir = temp_dir("sdl_no_start_key");
    std::filesystem::create_directories(dir + "/config/voltwing");
    write_file(dir + "/config/voltwing/settings", "key.start =\n");
    Outcome o = run_game({"--frames", "30", "--clock", "1700000000"}, DUMMY_DRIVERS, dir);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.err.find("voltwing: settings: no key does Start: the settings leave it none "
                         "(key.start)\n"),
              std::string::npos)
        << o.err;
}

TEST(SdlHost, WithoutADisplayExitsTwoAndSuggestsHeadless)
{
    // With no driver named SDL would fall back on its offscreen driver and play unseen; a
    // driver named that cannot open fails the same way; a display named that is not there is
    // named back (cut, as every value echoed is), and nothing SDL or a library says about
    // other drivers comes before it.
    struct Case {
        std::optional<std::string> driver, display;
        std::string said;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, "cannot open a window"},
        {"x11", std::nullopt, "cannot open a window"},
        {std::nullopt, ":9917", "cannot open display \":9917\"; try --headless"},
        {std::nullopt, ":9917" + std::string(100000, '9'),
         "cannot open display \":9917" + std::string(35, '9') +
             "... (100005 bytes)\"; try --headless"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.driver.value_or("no SDL_VIDEODRIVER") + ", DISPLAY " +
                     k.display.value_or("unset").substr(0, 40));
        const std::string dir = temp_dir("sdl_nodisplay");
        Outcome o = run_game({"--frames", "10"},
                             {{"SDL_VIDEODRIVER", k.driver}, {"DISPLAY", k.display},
                              {"WAYLAND_DISPLAY", std::nullopt},
                              {"XDG_RUNTIME_DIR", std::nullopt}},
                             dir);
        EXPECT_EQ(o.status, 2) << o.err;
        EXPECT_NE(o.err.find(k.said), std::string::npos) << o.err;
        EXPECT_NE(o.err.find("try --headless"), std::string::npos) << o.err;
        EXPECT_EQ(split_lines(o.err).size(), 1u) << "one line, not a story: " << o.err;
        EXPECT_TRUE(o.out.empty()) << "the console powered on: " << o.out;
    }
}

TEST_F(SdlWindow, WindowUnderXvfbShowsTheConsolePictureAtTwiceItsSize)
{
    const std::string dir = temp_dir("sdl_xvfb");

    Child c = spawn({VOLTWING_BINARY, "--scale", "2", "--frames", "180", "--clock", CLOCK}, on_x(),
                    dir);
    // Twice 640x448 fits the screen: the window is 1280x896, photographed once flying.
    Image window;
    const bool taken =
        photograph_in_flight(tools, display, centred(1280, 896), dir + "/window.png", window);
    ASSERT_EQ(wait_for(c, 30), 0) << read_file(c.err_path);
    ASSERT_TRUE(taken) << "the window never showed the flight scene (see " << dir << ")";

    int mixed = 0;
    Image picture = halve(window, mixed);
    EXPECT_EQ(mixed, 0) << "pixels are not doubled evenly: the scaling is not nearest-neighbour";

    // The same run headless shows the same pictures frame for frame; the window must show
    // one of them exactly (colour order right, the console's alpha ignored).
    std::vector<Image> frames;
    std::string err;
    ASSERT_TRUE(headless_shots({"--frames", "180", "--clock", CLOCK}, 180,
                               temp_dir("sdl_xvfb_shots"), frames, err))
        << err;
    int closest = 0, diff = 0;
    const int frame = matching_frame(picture, frames, closest, diff);
    if (frame < 0) {
        write_png(dir + "/window-halved.png", picture);
        if (closest > 0)
            write_png(dir + "/closest-headless.png", frames[size_t(closest)]);
    }
    ASSERT_GT(frame, 0) << "the window shows no frame of the run; closest is frame " << closest
                        << " with " << diff << " pixels apart (see " << dir << ")";
    // A picture with colour in it, so a swap of red and blue would not have matched.
    bool colourful = false;
    for (uint32_t p : picture.rgba)
        colourful |= (p & 0xff) != ((p >> 16) & 0xff);
    EXPECT_TRUE(colourful) << "frame " << frame << " is grey all over: it proves little";
    std::printf("the window showed frame %d\n", frame);
}

TEST_F(SdlWindow, TheWindowOpensAtTheSettingsScaleUnlessTheCommandLineSaysOtherwise)
{
    struct Case {
        std::vector<std::string> args;
        int width, height;
    };
    const Case cases[] = {{{}, 1280, 896}, {{"--scale", "1"}, 640, 448}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.empty() ? "scale from the settings" : "--scale 1");
        const std::string dir = temp_dir("sdl_scale");
        const std::string settings = dir + "/config/voltwing/settings";
        std::filesystem::create_directories(dir + "/config/voltwing");
        write_file(settings, "scale = 2\n");
        std::vector<std::string> argv = {VOLTWING_BINARY, "--frames", "240", "--clock", CLOCK};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        Child child = spawn(argv, on_x({{"XDG_CONFIG_HOME", dir + "/config"}}), dir);
        Image inside, screen;
        const bool flying = photograph_in_flight(tools, display, centred(c.width, c.height),
                                                 dir + "/window.png", inside);
        const bool shot = flying && photograph(tools, display, Rect{0, 0, 1280, 1024},
                                               dir + "/screen.png", screen);
        ASSERT_EQ(wait_for(child, 30), 0) << read_file(child.err_path);
        ASSERT_TRUE(flying && shot) << "the window never showed the flight scene at "
                                    << c.width << "x" << c.height;
        // Nothing of the window outside its rectangle (the screen around is black).
        EXPECT_EQ(lit_outside(screen, (1280 - c.width) / 2, (1024 - c.height) / 2, c.width,
                              c.height),
                  0);
        // What the command line said is for that run only: the file is as it was.
        EXPECT_EQ(read_file(settings), "scale = 2\n");
    }
}

TEST_F(SdlWindowKeys, KeysPlayF12SavesThePictureAndAResizedWindowKeepsItsShape)
{
    const std::string dir = temp_dir("sdl_keys");
    // The pictures folder as user-dirs.dirs names it, under a home of the test's own.
    const std::string home = temp_dir("sdl_keys_home");
    std::filesystem::create_directories(home + "/.config");
    write_file(home + "/.config/user-dirs.dirs",
               "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
               "XDG_PICTURES_DIR=\"$HOME/My Shots/\"\n");
    const std::string pictures = home + "/My Shots";

    Child c = spawn({VOLTWING_BINARY, "--scale", "1", "--frames", "300", "--clock", CLOCK,
                     "--record", dir + "/played.txt"},
                    on_x({{"XDG_PICTURES_DIR", std::nullopt}, {"HOME", home},
                          {"XDG_CONFIG_HOME", home + "/.config"}}),
                    dir);
    Image flying_img, wide_img, small_img;
    const bool flying = photograph_in_flight(tools, display, centred(640, 448),
                                             dir + "/flying.png", flying_img);
    const std::string xdo = "'" + tools.xdotool + "' ";
    // Fire (Space is Cross), then a screenshot, then two window sizes: one where a whole
    // scale of 1 fits with room around it, one smaller than the picture.
    bool keys = flying &&
                on_display(display, xdo + "search --sync --name Voltwing windowfocus --sync") &&
                on_display(display, xdo + "keydown space sleep 0.2 keyup space") &&
                on_display(display, xdo + "key F12");
    // Moved to the corner first, so that the whole window is on the screen; photographed once
    // the game has drawn a few frames at the new size.
    bool wide = keys && on_display(display, xdo + "search --name Voltwing windowmove %@ 0 0 "
                                                  "windowsize --sync %@ 1000 1000 sleep 0.3") &&
                photograph(tools, display, Rect{0, 0, 1000, 1000}, dir + "/wide.png", wide_img);
    bool small = wide && on_display(display, xdo + "search --name Voltwing windowsize --sync "
                                                   "%@ 500 400 sleep 0.3") &&
                 photograph(tools, display, Rect{0, 0, 500, 400}, dir + "/small.png", small_img);
    ASSERT_EQ(wait_for(c, 30), 0) << read_file(c.err_path);
    ASSERT_TRUE(flying) << "the window never showed the flight scene";
    ASSERT_TRUE(keys && wide && small) << "xdotool or import failed: keys " << keys << ", wide "
                                       << wide << ", small " << small;

    const std::string err = read_file(c.err_path);
    unsigned long long shot_frame = 0;
    std::string shot_path;
    ASSERT_TRUE(said_screenshot(err, shot_frame, shot_path)) << err;
    // PICTURES/Voltwing/voltwing-YYYYMMDD-HHMMSS.png, by the wall clock rather than the
    // console's.
    const std::string name = shot_path.substr(shot_path.rfind('/') + 1);
    EXPECT_EQ(shot_path, pictures + "/Voltwing/" + name);
    EXPECT_EQ(name.size(), std::strlen("voltwing-20260101-000000.png")) << name;
    EXPECT_EQ(name.rfind("voltwing-", 0), 0u) << name;
    EXPECT_EQ(name.find("voltwing-2023"), std::string::npos) << "named by the console's clock";

    const std::string played = read_file(dir + "/played.txt");
    EXPECT_NE(played.find("cross"), std::string::npos) << "Space did not press Cross:\n"
                                                        << played;

    // Replaying what was played shows the same pictures: the saved one is the console's own
    // picture of that frame, not the window's.
    const std::string shots = temp_dir("sdl_keys_shots");
    RunResult replay = run_voltwing({"--headless", "--frames", "300", "--clock", CLOCK, "--input",
                                     dir + "/played.txt", "--shots",
                                     std::to_string(shot_frame), "--shot-dir", shots});
    ASSERT_EQ(replay.status, 0) << replay.err;
    Image saved, expected;
    ASSERT_TRUE(read_png(shot_path, saved)) << shot_path;
    ASSERT_TRUE(read_png(host::join_path(shots, host::shot_name(shot_frame)), expected));
    ASSERT_EQ(saved.width, 640);
    ASSERT_EQ(saved.height, 448);
    EXPECT_EQ(differing(saved, expected), 0) << "the F12 picture is not frame " << shot_frame;

    // A whole scale of 1 would fill 64 % of the wide window's limiting side: the sharp scale
    // fills its width instead, 1000 x 700 in the middle, black above and below but for the
    // screenshot's note in the border just over the picture.
    const int band = 19;   // the notes band, 12 of the console's rows at 1.5625
    EXPECT_GT(count_colour(wide_img, 0, 150, 1000, 850, 0x101010), 1000 * 700 / 2)
        << "the sharp scale does not fill the wide window";
    EXPECT_EQ(lit_outside(wide_img, 0, 150 - band, 1000, 700 + band), 0)
        << "the border is not black";
    EXPECT_GT(count_colour(wide_img, 200, 150 - band, 800, 150, 0xffffff), 20)
        << "no note in the border saying where the screenshot went";

    ASSERT_EQ(small_img.width, 500);
    ASSERT_EQ(small_img.height, 400);
    // 640x448 shrunk to 500 wide is 350 high: black bars of 25 above and below (the upper one
    // may still hold the note).
    EXPECT_EQ(lit_outside(small_img, 0, 25 - 10, 500, 350 + 10), 0) << "the bars are not black";
    EXPECT_GT(count_colour(small_img, 0, 25, 500, 375, 0x101010), 500 * 350 / 2)
        << "the shrunk picture is not where it should be";
}


// F12 and the settings write through the one writer: a link planted at the name F12 once
// wrote through, or a settings file that is a link to a game effect, is never written through,
// and the effect is never turned into a settings file by a change of volume.
TEST_F(SdlWindowKeys, NeitherF12NorTheSettingsWriteThroughALinkPlantedForThem)
{
    const std::string dir = temp_dir("sdl_links");
    const std::string home = temp_dir("sdl_links_home");
    const std::string shots = home + "/Pictures/Voltwing";
    std::filesystem::create_directories(shots);
    std::filesystem::create_directories(home + "/.config/voltwing");
    const std::string effect = dir + "/hit.sad";
    std::filesystem::copy_file(VOLTWING_DATA "/assets/adpcm/hit.sad", effect);
    const std::string effect_bytes = read_file(effect);
    const std::string settings = home + "/.config/voltwing/settings";
    ASSERT_EQ(symlink(effect.c_str(), settings.c_str()), 0);
    const std::string victim = dir + "/victim.txt";
    write_file(victim, "kept\n");

    Child c = spawn({VOLTWING_BINARY, "--scale", "1", "--frames", "400", "--clock", CLOCK},
                    on_x({{"XDG_PICTURES_DIR", std::nullopt}, {"HOME", home},
                          {"XDG_CONFIG_HOME", home + "/.config"}}),
                    dir);
    ASSERT_GT(c.pid, 0);
    const std::string planted = shots + "/.voltwing-shot-" + std::to_string(c.pid) + ".png";
    ASSERT_EQ(symlink(victim.c_str(), planted.c_str()), 0);
    Image flying_img;
    const bool flying = photograph_in_flight(tools, display, centred(640, 448),
                                             dir + "/flying.png", flying_img);
    const std::string xdo = "'" + tools.xdotool + "' ";
    const bool keys = flying &&
                      on_display(display, xdo + "search --sync --name Voltwing windowfocus --sync") &&
                      on_display(display, xdo + "key F12 sleep 0.2 key minus sleep 0.5 key minus");
    ASSERT_EQ(wait_for(c, 30), 0) << read_file(c.err_path);
    ASSERT_TRUE(flying && keys) << "the window never showed the flight scene, or xdotool failed";

    const std::string err = read_file(c.err_path);
    unsigned long long frame = 0;
    std::string shot;
    ASSERT_TRUE(said_screenshot(err, frame, shot)) << err;
    EXPECT_EQ(shot.rfind(shots + "/voltwing-", 0), 0u) << shot;
    struct stat st;
    ASSERT_EQ(lstat(shot.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(read_file(victim), "kept\n") << "F12 wrote through the planted link";
    ASSERT_EQ(lstat(planted.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));

    EXPECT_NE(err.find("voltwing: settings: " + settings + " is not a settings file (it is not text"),
              std::string::npos)
        << err;
    // Said once, not at every change (nor again at the exit).
    const std::string not_saved =
        "voltwing: settings not saved: " + settings + " was not read, so it is not replaced\n";
    const size_t said = err.find(not_saved);
    EXPECT_NE(said, std::string::npos) << err;
    EXPECT_EQ(err.find(not_saved, said + 1), std::string::npos) << err;
    EXPECT_EQ(read_file(effect), effect_bytes) << "the effect became a settings file";
    ASSERT_EQ(lstat(settings.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

}  // namespace
