// SPDX-License-Identifier: MIT
// The settings file on its own: what each line gives, what is refused, and writing it back.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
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
        {"loudness = 3", "unknown setting \"loudness\""},
        {"key. = M", "unknown setting \"key.\""},
        // Nothing from a damaged file reaches the terminal as a control sequence.
        {"\x1b]0;owned\x07\xc2\x9b = 1", "unknown setting \"?]0;owned???\""},
        {std::string(100, 'n') + " = 1", long_name_problem.c_str()},
        {"just words", "not \"name = value\""},
        {std::string("scale = 2\0junk", 14), "not text"},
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
                         !file.keys.empty());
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
    EXPECT_EQ(access((path + ".tmp-" + std::to_string(getpid())).c_str(), F_OK), -1);

    // A file already in the temporary file's place (here a link to another file) is left alone.
    write_file(dir + "/other", "someone else's\n");
    ASSERT_EQ(link((dir + "/other").c_str(), (path + ".tmp-" + std::to_string(getpid())).c_str()), 0);
    file.set("volume", "50");
    ASSERT_TRUE(file.save(error)) << error;
    EXPECT_EQ(read_file(dir + "/other"), "someone else's\n");
    EXPECT_NE(read_file(path).find("volume = 50\n"), std::string::npos);
    unlink((path + ".tmp-" + std::to_string(getpid())).c_str());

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
