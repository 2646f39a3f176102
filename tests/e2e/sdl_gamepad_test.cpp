// SPDX-License-Identifier: MIT
// The window host's gamepad path, driven through SDL's virtual joystick inside the real binary.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console/pad.h"
#include "e2e/sdl_harness.h"
#include "host/core/script.h"

namespace {

using namespace sdltest;

// Runs the window host on SDL's dummy drivers with the virtual gamepad following `pad_script`.
Outcome run_with_gamepad(const std::string &dir, const std::string &pad_script,
                         std::vector<std::string> args)
{
    // The pad script must be on disk before the game starts, because the child only gets its path,
    // through VOLTWING_VIRTUAL_GAMEPAD. The recording goes to the same directory under the name
    // that recorded() opens afterwards, so both calls of a test need the same `dir`.
    write_file(dir + "/gamepad.txt", pad_script);
    args.insert(args.end(), {"--clock", CLOCK, "--record", dir + "/played.txt"});
    return run_game(args,
                    {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"},
                     {"VOLTWING_VIRTUAL_GAMEPAD", dir + "/gamepad.txt"}},
                    dir, 60);
}

// Loads back what run_with_gamepad had the game record. A failed load is told only through
// `error`, so check that it is empty before relying on the entries.
std::vector<host::ScriptEntry> recorded(const std::string &dir, std::string &error)
{
    std::vector<host::ScriptEntry> got;
    host::load_script(dir + "/played.txt", got, error);
    return got;
}

// One table drives both sides: the first loop turns it into the gamepad script, the second into
// the entries the recording should hold. Both loops must start at frame 60 and step by 8, or the
// expected frames drift from the played ones.
TEST(SdlGamepad, ButtonsTriggersAndStickReachTheConsoleAsItsControllerHasThem)
{
    struct Case {
        const char *press, *release;   // virtual gamepad lines
        uint16_t buttons;
        // 128 is the stick at rest, so a button row that leaves these out also demands that the
        // stick stays centred.
        uint8_t lx = 128, ly = 128;
    };
    const Case cases[] = {
        {"press a", "release a", PAD_CROSS},
        {"press b", "release b", PAD_CIRCLE},
        {"press x", "release x", PAD_SQUARE},
        {"press y", "release y", PAD_TRIANGLE},
        {"press dpup", "release dpup", PAD_UP},
        {"press dpdown", "release dpdown", PAD_DOWN},
        {"press dpleft", "release dpleft", PAD_LEFT},
        {"press dpright", "release dpright", PAD_RIGHT},
        {"press leftshoulder", "release leftshoulder", PAD_L1},
        {"press rightshoulder", "release rightshoulder", PAD_R1},
        {"press leftstick", "release leftstick", PAD_L3},
        {"press rightstick", "release rightstick", PAD_R3},
        // Past half way a trigger is the console's button; the full range of the stick is its
        // 0 to 255.
        {"axis lefttrigger 32767", "axis lefttrigger -32768", PAD_L2},
        {"axis righttrigger 32767", "axis righttrigger -32768", PAD_R2},
        {"axis lefttrigger 0", "axis lefttrigger -32768", 0},
        {"axis leftx -32768", "axis leftx 0", 0, 0, 128},
        {"axis leftx 32767", "axis leftx 0", 0, 255, 128},
        {"axis lefty -32768", "axis lefty 0", 0, 128, 0},
        {"axis lefty 32767", "axis lefty 0", 0, 128, 255},
        {"press back", "release back", PAD_SELECT},
        {"press start", "release start", PAD_START},
    };
    const std::string dir = temp_dir("sdl_gamepad_buttons");
    std::string script = "40 plug\n";
    uint64_t frame = 60;
    for (const Case &c : cases) {
        script += std::to_string(frame) + " " + c.press + "\n";
        script += std::to_string(frame + 4) + " " + c.release + "\n";
        // Each case holds its control for four frames and rests for four: the first is pressed at
        // 60 and released at 64, the second pressed at 68. The rest gives every case its own
        // release entry before the next press.
        frame += 8;
    }
    // After the 21 cases `frame` is 228, so the run lasts 238 frames and the last release, at 224,
    // falls well inside it.
    Outcome o = run_with_gamepad(dir, script, {"--frames", std::to_string(frame + 10)});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.err.find("gamepad connected"), std::string::npos) << o.err;

    std::string error;
    const auto got = recorded(dir, error);
    ASSERT_TRUE(error.empty()) << error;
    // The recorder writes changes only: a held state, then nothing held, for each case.
    std::vector<host::ScriptEntry> want;
    frame = 60;
    for (const Case &c : cases) {
        // `rest` keeps the defaults of the pad type, so the comparison also relies on these
        // standing for an untouched, connected controller.
        host::ScriptEntry held{frame, {}}, rest{frame + 4, {}};
        held.pad.buttons = c.buttons;
        held.pad.lx = c.lx;
        held.pad.ly = c.ly;
        // The half-pulled trigger, played at frame 172, expects no change and so adds no entries.
        // It is still tested: if it counted as a button, the recording would hold more than the 40
        // entries wanted from the other 20 cases. Plugging in at frame 40 must leave no entry
        // either.
        if (c.buttons || c.lx != 128 || c.ly != 128) {
            want.push_back(held);
            want.push_back(rest);
        }
        frame += 8;
    }
    std::string text = read_file(dir + "/played.txt");
    // This has to stop the test on a mismatch, since the loop below indexes `got` by the positions
    // of `want`.
    ASSERT_EQ(got.size(), want.size()) << text;
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].frame, want[i].frame) << "entry " << i << "\n" << text;
        EXPECT_TRUE(host::same_pad(got[i].pad, want[i].pad))
            << "entry " << i << ": " << host::format_script_line(got[i].frame, got[i].pad);
    }
}

TEST(SdlGamepad, UnpluggedTheGameWaitsAndPluggedBackItGoesOn)
{
    const std::string dir = temp_dir("sdl_gamepad_plug");
    // Flying from frame 200 or so; out from 240 to 300.
    Outcome o = run_with_gamepad(dir, "40 plug\n240 unplug\n300 plug\n",
                                 {"--frames", "360", "--shots", "250-290,320-350", "--shot-dir",
                                  dir + "/shots"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.err.find("gamepad unplugged"), std::string::npos) << o.err;

    std::string error;
    const auto got = recorded(dir, error);
    ASSERT_TRUE(error.empty()) << error;
    // Just the unplugging and the return are recorded; the first plug at frame 40 adds nothing.
    // The assertion also guards the two indexed reads below.
    ASSERT_EQ(got.size(), 2u) << read_file(dir + "/played.txt");
    EXPECT_EQ(got[0].frame, 240u);
    EXPECT_FALSE(got[0].pad.connected);
    EXPECT_EQ(got[1].frame, 300u);
    EXPECT_TRUE(got[1].pad.connected);

    // Waiting for its controller the game draws nothing new, while the gears move on in flight
    // once it is back.
    auto shot = [&](int f) {
        char name[32];
        std::snprintf(name, sizeof name, "/shots/%06d.png", f);
        Image img;
        // An ASSERT cannot be used here because the lambda returns a value, so a missing picture
        // is reported and the test carries on.
        EXPECT_TRUE(read_png(dir + name, img)) << name;
        return img;
    };
    // Frame 250 is the reference, ten frames after the unplugging, so the picture has time to
    // settle before it is compared.
    const Image waiting = shot(250);
    for (int f = 251; f <= 290; ++f)
        EXPECT_EQ(differing(shot(f), waiting), 0) << "the game drew frame " << f << " unplugged";
    int changes = 0;
    // Starts at 321 because each frame is compared with the one before, and 320 is the first shot
    // of the second range. Of the 30 pairs at least 21 must differ, so up to nine unchanged frames
    // are tolerated.
    for (int f = 321; f <= 350; ++f)
        changes += differing(shot(f), shot(f - 1)) != 0;
    EXPECT_GT(changes, 20) << "the game did not go on once the gamepad was back";
}

TEST(SdlGamepad, GuidePausesTheConsoleUntilPressedAgain)
{
    const std::string dir = temp_dir("sdl_gamepad_guide");
    // The second press comes by the wall clock, as the frames stand still meanwhile.
    Outcome o = run_with_gamepad(
        dir, "40 plug\n150 press guide\n+100 release guide\n+1500 press guide\n+50 release guide\n",
        {"--frames", "200"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.err.find("voltwing: paused at frame 150\n"), std::string::npos) << o.err;
    // The same frame number in both messages shows that no frame went by during the pause.
    EXPECT_NE(o.err.find("voltwing: resumed at frame 150\n"), std::string::npos) << o.err;
    std::string error;
    EXPECT_TRUE(recorded(dir, error).empty()) << "Guide reached the console:\n"
                                              << read_file(dir + "/played.txt");
}

// A gamepad script is checked whole before the window opens, by the line splitter the
// controller script has: frames unsigned and in range, names SDL knows, values in range,
// nothing after the last word. A refusal names the file and the line, with status 2.
TEST(SdlGamepad, AScriptLineThatIsNotOneIsRefusedByItsNumber)
{
    struct Case {
        // `why` is compared word for word with the program's message. The word count in it covers
        // everything after the verb: "press a extra junk" gives 3.
        const char *line, *why;
    } cases[] = {
        {"20 axis leftx 99999", "an axis value is a whole number from -32768 to 32767, not \"99999\""},
        {"20 axis leftx banana", "an axis value is a whole number from -32768 to 32767, not \"banana\""},
        {"20 axis leftx +5", "an axis value is a whole number from -32768 to 32767, not \"+5\""},
        {"20 axis banana 5", "no axis \"banana\""},
        {"20 press banana", "no button \"banana\""},
        {"20 press a extra junk", "\"press\" takes 1 word(s) after it, not 3"},
        {"20 plug now", "\"plug\" takes 0 word(s) after it, not 1"},
        {"20 jump", "not \"FRAME WHAT\" (WHAT is plug, unplug, press, release or axis)"},
        {"-5 press a", "a line starts with a frame or +MS, a whole number up to 2147483648, not \"-5\""},
        {"+-5 press a", "a line starts with a frame or +MS, a whole number up to 2147483648, not \"+-5\""},
        {"99999999999999999999999 press a",
         "a line starts with a frame or +MS, a whole number up to 2147483648, not \"99999999999999999999999\""},
        {"2147483649 press a",
         "a line starts with a frame or +MS, a whole number up to 2147483648, not \"2147483649\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        const std::string dir = temp_dir("sdl_pad_bad");
        write_file(dir + "/gamepad.txt", std::string("\xEF\xBB\xBF# a gamepad\n10 plug\n") + c.line + "\n");
        Outcome o = run_game({"--frames", "30"},
                             {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"},
                              {"VOLTWING_VIRTUAL_GAMEPAD", dir + "/gamepad.txt"}},
                             dir, 60);
        EXPECT_EQ(o.status, 2);
        // Comparing the whole error output, not searching in it, also proves that nothing else was
        // printed, such as a message about the valid plug line before it.
        EXPECT_EQ(o.err, "voltwing: " + dir + "/gamepad.txt: line 3: " + c.why + "\n");
        EXPECT_EQ(o.out, "");
    }
}

}  // namespace
