// SPDX-License-Identifier: MIT
// The settings file on its own: what each line gives, what is refused, and writing it back.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/sdl/settings.h"
#include "support/test_support.h"

namespace {

using namespace testsupport;

TEST(SettingsFile, EachLineGivesItsValueOrIsReportedOnce)
{
    struct Case {
        std::string line;
        const char *problem;   // nullptr: understood
    };
    const std::string long_name_problem = "unknown setting \"" + std::string(40, 'n') + "...\"";
    const Case cases[] = {
        {"scale = 3", nullptr},
        {"  fullscreen=yes  ", nullptr},
        {"volume = 0", nullptr},
        {"key.cross = Space, M", nullptr},
        {"# a comment = not a setting", nullptr},
        {"", nullptr},
        {"scale = 0", "the scale is a whole number from 1 to 16"},
        {"scale = 17", "the scale is a whole number from 1 to 16"},
        {"scale = -1", "the scale is a whole number from 1 to 16"},
        {"scale = 99999999999999999999", "the scale is a whole number from 1 to 16"},
        {"fullscreen = 1", "fullscreen is yes or no"},
        {"volume = 101", "the volume is a whole number from 0 to 100"},
        {"volume =", "the volume is a whole number from 0 to 100"},
        {"colour-assist = tritan", nullptr},
        {"colour-assist = Deutan", "colour-assist is none, protan, deutan or tritan"},
        {"colour-assist = red", "colour-assist is none, protan, deutan or tritan"},
        {"projector = yes", nullptr},
        {"projector = on", "projector is yes or no"},
        {"scale-mode = smooth", nullptr},
        {"scale-mode = whole", nullptr},
        {"scale-mode = square", nullptr},   // whole's older name, still read
        {"scale-mode = blurry", "scale-mode is sharp, whole or smooth"},
        {"last-session = 1;practice;1;1;0;7500;1;83000;10 Ohm,1,0,0,1", nullptr},
        {"last-session = 1;practice;1", "last-session is not a session summary"},
        {"loudness = 3", "unknown setting \"loudness\""},
        {"key. = M", "unknown setting \"key.\""},
        // Nothing from a damaged file reaches the terminal as a control sequence.
        {"\xc2\x9b]0;owned\xc2\x9b = 1", "unknown setting \"??]0;owned??\""},
        {std::string(100, 'n') + " = 1", long_name_problem.c_str()},
        {"just words", "not \"name = value\""},
    };
    for (const Case &c : cases) {
        const std::string &line = c.line;
        SCOPED_TRACE(line);
        const std::string dir = temp_dir("settings_line");
        write_file(dir + "/settings", line + "\n");
        host::SettingsFile file;
        std::vector<std::string> problems;
        file.load(dir + "/settings", problems);
        if (c.problem) {
            ASSERT_EQ(problems.size(), 1u);
            EXPECT_EQ(problems[0], dir + "/settings line 1: " + c.problem + "; ignored");
            EXPECT_FALSE(file.scale || file.fullscreen || file.volume || file.colour_assist ||
                         file.last_session || !file.keys.empty());
        } else {
            EXPECT_TRUE(problems.empty()) << problems[0];
        }
    }

    const std::string dir = temp_dir("settings_all");
    write_file(dir + "/settings", "scale = 3\nfullscreen=yes\nvolume = 40\nkey.pause = O\n"
                                  "scale = 4\ncolour-assist = deutan\n");
    host::SettingsFile file;
    std::vector<std::string> problems;
    file.load(dir + "/settings", problems);
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(file.scale, 4) << "the last line of a name wins";
    EXPECT_EQ(file.fullscreen, true);
    EXPECT_EQ(file.volume, 40);
    EXPECT_EQ(file.colour_assist, host::ColourAssist::deutan);
    ASSERT_EQ(file.keys.size(), 1u);
    EXPECT_EQ(file.keys[0].action, "pause");
    EXPECT_EQ(file.keys[0].value, "O");
    EXPECT_EQ(file.keys[0].line, 4);
}

TEST(SettingsFile, WritesBackInPlaceAndWhole)
{
    const std::string dir = temp_dir("settings_save");
    const std::string path = dir + "/voltwing/settings";
    // No file yet, nor its directory: both are made, with a comment saying what the file is.
    {
        host::SettingsFile file;
        std::vector<std::string> problems;
        file.load(path, problems);
        EXPECT_TRUE(problems.empty());
        file.set("volume", "70");
        std::string error;
        ASSERT_TRUE(file.save(error)) << error;
    }
    std::string text = read_file(path);
    EXPECT_EQ(text.rfind("# ", 0), 0u) << text;
    EXPECT_NE(text.find("\nvolume = 70\n"), std::string::npos) << text;

    // A value set again replaces its line where it is; a damaged line becomes a comment;
    // nothing else moves.
    write_file(path, "# mine\nvolume = 70\nwhat = ever\nscale = 2\n");
    host::SettingsFile file;
    std::vector<std::string> problems;
    file.load(path, problems);
    EXPECT_EQ(problems.size(), 1u);
    file.set("volume", "60");
    file.set("fullscreen", "yes");
    std::string error;
    ASSERT_TRUE(file.save(error)) << error;
    EXPECT_EQ(read_file(path), "# mine\nvolume = 60\n# not understood, so ignored: what = ever\n"
                               "scale = 2\nfullscreen = yes\n");
    // Read again, the commented line is no longer reported.
    host::SettingsFile again;
    problems.clear();
    again.load(path, problems);
    EXPECT_TRUE(problems.empty()) << problems[0];
    EXPECT_EQ(again.volume, 60);
    // Nothing is left beside it.
    for (const auto &e : std::filesystem::directory_iterator(dir + "/voltwing"))
        EXPECT_EQ(e.path().filename(), "settings");

    // A file of short damaged lines, each made a longer comment, would outgrow what the reader
    // takes: they are left out, and the next run still reads the settings.
    std::string damage;
    while (damage.size() < 60000)
        damage += "x\n";
    write_file(path, "volume = 20\n" + damage);
    host::SettingsFile damaged;
    problems.clear();
    damaged.load(path, problems);
    damaged.set("volume", "30");
    ASSERT_TRUE(damaged.save(error)) << error;
    host::SettingsFile after;
    problems.clear();
    after.load(path, problems);
    EXPECT_TRUE(problems.empty()) << problems[0];
    EXPECT_EQ(after.volume, 30);
}

// What a save killed mid-way left (by this version or an older one) goes with the first save
// into that folder, unless its process still runs; a file of another name is nobody's part.
TEST(SettingsFile, WhatAKilledSaveLeftIsRemovedByTheNextOne)
{
    const std::string dir = temp_dir("settings_strays");
    const std::string path = dir + "/settings";
    const std::string gone = "2147483";   // above any PID the kernel gives (pid_max <= 2^22)
    const std::string alive = std::to_string(getppid());
    const std::string left[] = {dir + "/.settings.part-" + gone + "-0",
                                dir + "/settings.tmp-" + gone, dir + "/settings.tmp-" + gone + "-3"};
    const std::string kept[] = {dir + "/.settings.part-" + alive + "-0",
                                dir + "/settings.tmp-" + alive, dir + "/settings.tmp-notes"};
    for (const std::string &f : left)
        write_file(f, "volume = 1\n");
    for (const std::string &f : kept)
        write_file(f, "volume = 1\n");
    host::SettingsFile file;
    std::vector<std::string> problems;
    file.load(path, problems);
    file.set("volume", "50");
    std::string error;
    ASSERT_TRUE(file.save(error)) << error;
    EXPECT_NE(read_file(path).find("volume = 50\n"), std::string::npos);
    for (const std::string &f : left)
        EXPECT_NE(access(f.c_str(), F_OK), 0) << f << " was left";
    for (const std::string &f : kept)
        EXPECT_EQ(access(f.c_str(), F_OK), 0) << f << " was removed";
}

TEST(SettingsFile, ALinkStaysALinkAndAByteOrderMarkIsNoName)
{
    const std::string dir = temp_dir("settings_link");
    write_file(dir + "/dotfiles-settings", "\xEF\xBB\xBFvolume = 30\r\n");
    ASSERT_EQ(symlink((dir + "/dotfiles-settings").c_str(), (dir + "/settings").c_str()), 0);
    host::SettingsFile file;
    std::vector<std::string> problems;
    file.load(dir + "/settings", problems);
    EXPECT_TRUE(problems.empty()) << problems[0];
    EXPECT_EQ(file.volume, 30);
    file.set("volume", "40");
    std::string error;
    ASSERT_TRUE(file.save(error)) << error;
    struct stat st;
    ASSERT_EQ(lstat((dir + "/settings").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced by a file";
    EXPECT_EQ(read_file(dir + "/dotfiles-settings"), "volume = 40\n");

    // A link to nowhere is not written through, nor replaced.
    ASSERT_EQ(symlink((dir + "/gone/settings").c_str(), (dir + "/dangling").c_str()), 0);
    host::SettingsFile dangling;
    problems.clear();
    dangling.load(dir + "/dangling", problems);
    dangling.set("volume", "40");
    EXPECT_FALSE(dangling.save(error));
    EXPECT_NE(error.find("a link to nowhere"), std::string::npos) << error;
    EXPECT_EQ(lstat((dir + "/dangling").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST(SettingsFile, WhatIsNotAFileIsNeitherReadNorReplaced)
{
    const std::string dir = temp_dir("settings_odd");
    // A FIFO must not block the start; a directory must not be renamed over; a file that
    // cannot be opened (as a loop of links cannot; nor, for a player, one without read
    // permission) still holds settings.
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0644), 0);
    ASSERT_EQ(mkdir((dir + "/dir").c_str(), 0755), 0);
    write_file(dir + "/big", std::string(100 * 1024, '#'));
    ASSERT_EQ(symlink((dir + "/loop-b").c_str(), (dir + "/loop").c_str()), 0);
    ASSERT_EQ(symlink((dir + "/loop").c_str(), (dir + "/loop-b").c_str()), 0);
    for (const char *name : {"fifo", "dir", "big", "loop"}) {
        SCOPED_TRACE(name);
        host::SettingsFile file;
        std::vector<std::string> problems;
        file.load(dir + "/" + name, problems);
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_NE(problems[0].find(dir + "/" + name), std::string::npos) << problems[0];
        file.set("volume", "50");
        std::string error;
        EXPECT_FALSE(file.save(error));
        EXPECT_NE(error.find("not replaced"), std::string::npos) << error;
    }
    EXPECT_EQ(read_file(dir + "/big"), std::string(100 * 1024, '#'));
    struct stat st;
    ASSERT_EQ(lstat((dir + "/loop").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));

    // A directory of settings that cannot be made is a failure, said, never a success.
    write_file(dir + "/plain", "x");
    host::SettingsFile file;
    std::vector<std::string> problems;
    file.load(dir + "/plain/voltwing/settings", problems);
    file.set("volume", "50");
    std::string error;
    EXPECT_FALSE(file.save(error));
    EXPECT_NE(error.find("not a directory"), std::string::npos) << error;
}

// What does not read as a settings file (a game effect, a copy of /etc/passwd, any binary) is
// neither used nor replaced, whether it is there itself or at the end of the settings' link.
TEST(SettingsFile, AFileThatIsNoSettingsFileIsReportedAndNeverReplaced)
{
    std::string effect("SAD\0\x01\x00\x00\x00\x44\xac\x00\x00", 12);
    effect += "volume = 90\n";   // a setting in it does not make it one
    struct Case {
        const char *name;
        std::string text;
        const char *why;
    } cases[] = {
        {"effect", effect, "it is not text (byte 3 is a control byte)"},
        {"passwd",
         "root:x:0:0:root:/root:/bin/bash\ndaemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\n",
         "no line in it is a setting"},
        {"escape", "scale = 2\n\x1b[2J\n", "it is not text (byte 10 is a control byte)"},
        {"words", "some words = here\nand = there\n", "no line in it is a setting"},
    };
    for (const Case &c : cases) {
        for (bool linked : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (linked ? " through a link" : ""));
            const std::string dir = temp_dir("settings_not");
            const std::string path = dir + "/settings";
            const std::string file = linked ? dir + "/elsewhere" : path;
            write_file(file, c.text);
            if (linked) {
                ASSERT_EQ(symlink(file.c_str(), path.c_str()), 0);
            }
            host::SettingsFile settings;
            std::vector<std::string> problems;
            settings.load(path, problems);
            EXPECT_EQ(settings.refusal(),
                      path + " is not a settings file (" + c.why + "); it is not used and never replaced");
            EXPECT_FALSE(settings.scale || settings.volume || !settings.keys.empty());
            settings.set("volume", "70");
            std::string error;
            EXPECT_FALSE(settings.save(error));
            EXPECT_NE(error.find("not replaced"), std::string::npos) << error;
            EXPECT_EQ(read_file(file), c.text);
            struct stat st;
            ASSERT_EQ(lstat(path.c_str(), &st), 0);
            EXPECT_EQ(S_ISLNK(st.st_mode), linked);
        }
    }

    // A link that read as settings at the start but leads elsewhere by the save is not
    // written through.
    const std::string dir = temp_dir("settings_moved");
    write_file(dir + "/mine", "volume = 20\n");
    write_file(dir + "/passwd", "root:x:0:0:root:/root:/bin/bash\n");
    ASSERT_EQ(symlink((dir + "/mine").c_str(), (dir + "/settings").c_str()), 0);
    host::SettingsFile settings;
    std::vector<std::string> problems;
    settings.load(dir + "/settings", problems);
    ASSERT_TRUE(settings.refusal().empty()) << settings.refusal();
    ASSERT_EQ(unlink((dir + "/settings").c_str()), 0);
    ASSERT_EQ(symlink((dir + "/passwd").c_str(), (dir + "/settings").c_str()), 0);
    settings.set("volume", "70");
    std::string error;
    EXPECT_FALSE(settings.save(error));
    EXPECT_EQ(error, dir + "/settings is not a settings file now (no line in it is a setting); "
                           "it is not replaced");
    EXPECT_EQ(read_file(dir + "/passwd"), "root:x:0:0:root:/root:/bin/bash\n");
}

// A settings file keeps its permissions, and one its owner made read-only is not replaced.
TEST(SettingsFile, ItsModeIsKeptAndAReadOnlyOneIsKept)
{
    const std::string dir = temp_dir("settings_mode");
    const std::string path = dir + "/settings";
    for (mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0444)}) {
        SCOPED_TRACE(mode);
        write_file(path, "volume = 20\n");
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        host::SettingsFile settings;
        std::vector<std::string> problems;
        settings.load(path, problems);
        settings.set("volume", "30");
        std::string error;
        const bool read_only = !(mode & S_IWUSR);
        EXPECT_EQ(settings.save(error), !read_only) << error;
        if (read_only) {
            EXPECT_EQ(error, path + ": " + strerror(EACCES));
        }
        EXPECT_EQ(read_file(path), read_only ? "volume = 20\n" : "volume = 30\n");
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
        chmod(path.c_str(), 0644);
    }
}

TEST(SettingsFile, LivesInTheConfigDirectory)
{
    const char *old_xdg = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = old_xdg ? old_xdg : "";
    const char *old_home = std::getenv("HOME");
    const std::string saved_home = old_home ? old_home : "";
    setenv("XDG_CONFIG_HOME", "/x/config", 1);
    EXPECT_EQ(host::settings_path(), "/x/config/voltwing/settings");
    // A relative one is no place (as the XDG rules have it): the home directory's is used.
    setenv("XDG_CONFIG_HOME", "config", 1);
    setenv("HOME", "/home/p", 1);
    EXPECT_EQ(host::settings_path(), "/home/p/.config/voltwing/settings");
    if (old_xdg)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    if (old_home)
        setenv("HOME", saved_home.c_str(), 1);
}

}  // namespace
