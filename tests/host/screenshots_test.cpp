// SPDX-License-Identifier: MIT
// F12's folder and file names on their own: user-dirs.dirs lines, folders in the way, free names.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <filesystem>
#include <string>

#include "host/sdl/screenshots.h"
#include "support/test_support.h"

namespace {

using namespace testsupport;

// An environment variable set (or removed) for one test and put back afterwards.
class Env {
public:
    Env(const char *name, const char *value) : name_(name)
    {
        if (const char *old = std::getenv(name))
            old_ = old;
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~Env() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

private:
    const char *name_;
    std::optional<std::string> old_;
};

bool is_dir(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(Screenshots, UserDirsLinesAreReadAsTheShellReadsThem)
{
    struct Case {
        const char *line;
        const char *folder;   // nullptr: the line gives no folder
    };
    const Case cases[] = {
        {"XDG_PICTURES_DIR=\"$HOME/Pictures\"\n", "/home/p/Pictures"},
        {"XDG_PICTURES_DIR=\"$HOME/My \\\"Pics\\\"\"\n", "/home/p/My \"Pics\""},
        {"XDG_PICTURES_DIR=\"/srv/a\\\\b\\$c\\`d\"", "/srv/a\\b$c`d"},
        {"XDG_PICTURES_DIR=\"/srv/a\\b\"", "/srv/a\\b"},   // a backslash escaping nothing stays
        {"  XDG_PICTURES_DIR=\"/srv/pics\"  # mine\n", "/srv/pics"},
        {"XDG_PICTURES_DIR=\"$HOME\"", "/home/p"},
        {"XDG_PICTURES_DIR=\"pics\"", nullptr},                // relative
        {"XDG_PICTURES_DIR=\"\"", nullptr},
        {"XDG_PICTURES_DIR=\"/srv/$HOME/pics\"", nullptr},     // $HOME only at the start
        {"XDG_PICTURES_DIR=\"$HOMEY/pics\"", nullptr},
        {"XDG_PICTURES_DIR=\"/srv/`id`\"", nullptr},
        {"XDG_PICTURES_DIR=\"/srv/pics", nullptr},             // never closed
        {"XDG_PICTURES_DIR=\"/srv/pics\"x", nullptr},
        {"# XDG_PICTURES_DIR=\"/srv/pics\"", nullptr},
        {"XDG_PICTURES_DIRS=\"/srv/pics\"", nullptr},
        {"XDG_MUSIC_DIR=\"/srv/music\"", nullptr},
    };
    for (const Case &c : cases) {
        std::string folder = "unchanged";
        EXPECT_EQ(host::user_dirs_pictures(c.line, "/home/p", folder), c.folder != nullptr)
            << c.line;
        EXPECT_EQ(folder, c.folder ? c.folder : "unchanged") << c.line;
    }
    std::string folder;
    EXPECT_FALSE(host::user_dirs_pictures("XDG_PICTURES_DIR=\"$HOME/Pictures\"", "", folder));
}

TEST(Screenshots, TheFolderIsMadeOrRefusedWithWhyNeverTheStartDirectory)
{
    const std::string home = temp_dir("shots_home");
    const std::string start = temp_dir("shots_start");
    Env h("HOME", home.c_str()), x("XDG_PICTURES_DIR", nullptr), c("XDG_CONFIG_HOME", nullptr);
    std::string dir, why;

    // The escaped quote of user-dirs.dirs names the folder xdg-user-dir names.
    mkdir((home + "/.config").c_str(), 0755);
    write_file(home + "/.config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/My \\\"Pics\\\"\"\n");
    ASSERT_TRUE(host::screenshot_dir(start, dir, why)) << why;
    EXPECT_EQ(dir, home + "/My \"Pics\"/Voltwing");
    EXPECT_TRUE(is_dir(dir));
    unlink((home + "/.config/user-dirs.dirs").c_str());

    // A file where ~/Pictures, or the Voltwing folder in it, should be.
    write_file(home + "/Pictures", "x\n");
    EXPECT_FALSE(host::screenshot_dir(start, dir, why));
    EXPECT_EQ(why, home + "/Pictures is not a folder");
    unlink((home + "/Pictures").c_str());
    mkdir((home + "/Pictures").c_str(), 0755);
    write_file(home + "/Pictures/Voltwing", "x\n");
    EXPECT_FALSE(host::screenshot_dir(start, dir, why));
    EXPECT_EQ(why, home + "/Pictures/Voltwing is not a folder");
    unlink((home + "/Pictures/Voltwing").c_str());

    // A relative $XDG_PICTURES_DIR is no folder of the start directory.
    Env rel("XDG_PICTURES_DIR", "pics");
    ASSERT_TRUE(host::screenshot_dir(start, dir, why)) << why;
    EXPECT_EQ(dir, home + "/Pictures/Voltwing");
    EXPECT_FALSE(is_dir(start + "/pics"));

    // Only without a home directory is it the start directory.
    Env none("HOME", nullptr);
    ASSERT_TRUE(host::screenshot_dir(start, dir, why)) << why;
    EXPECT_EQ(dir, start);
}

TEST(Screenshots, ANameIsNeverTakenTwiceAndNoneFreeIsSaid)
{
    const std::string dir = temp_dir("shots_names");
    std::string path, why;
    // No part file of this run is left behind, placed or not.
    auto parts_left = [&] {
        for (const auto &e : std::filesystem::directory_iterator(dir))
            if (e.path().filename().string().find(".part-") != std::string::npos)
                return true;
        return false;
    };
    auto shot = [&](const std::string &bytes) {
        host::OutputFile file;
        EXPECT_TRUE(file.open_new(dir, "voltwing-1.png", why)) << why;
        file.write(bytes.data(), bytes.size());
        return host::place_numbered(file, dir, "voltwing-1", path, why);
    };
    for (int n = 1; n <= 99; ++n) {
        ASSERT_TRUE(shot("shot " + std::to_string(n))) << why;
        EXPECT_EQ(path, dir + (n == 1 ? "/voltwing-1.png"
                                      : "/voltwing-1-" + std::to_string(n) + ".png"));
        EXPECT_FALSE(parts_left()) << "the part file is left behind";
    }
    // The 100th shot of the second: the last name keeps its picture.
    EXPECT_FALSE(shot("shot 100"));
    EXPECT_NE(why.find("is taken"), std::string::npos) << why;
    EXPECT_EQ(read_file(dir + "/voltwing-1-99.png"), "shot 99");
    EXPECT_EQ(read_file(dir + "/voltwing-1.png"), "shot 1");
    EXPECT_FALSE(parts_left());
}

}  // namespace
