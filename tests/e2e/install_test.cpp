// SPDX-License-Identifier: MIT
// The installed program: cmake --install into a temporary prefix finds its data by itself, in
// the prefix's own layout and in Debian's (games/ and share/games/voltwing).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

std::string without_heap_line(const std::string &log)
{
    // The heap address depends on where the program and its libraries were loaded from.
    std::string out;
    for (const auto &line : split_lines(log))
        if (line.rfind("Malloc returned ", 0) != 0)
            out += line + "\n";
    return out;
}

}  // namespace

TEST(Install, InstalledProgramFindsItsDataAndLogsLikeTheBuildTree)
{
    std::string prefix = temp_dir("install-prefix");
    RunResult install = run_program("cmake", {"--install", VOLTWING_DATA, "--prefix", prefix});
    ASSERT_EQ(install.status, 0) << install.out << install.err;

    for (const char *path : {"bin/voltwing", "share/voltwing/audsrv.irx",
                             "share/voltwing/assets/gear/43.png",
                             "share/voltwing/assets/modules/faraway.xm",
                             "share/applications/voltwing.desktop",
                             "share/icons/hicolor/64x64/apps/voltwing.png",
                             "share/metainfo/io.github.voltwing.voltwing.metainfo.xml",
                             "share/man/man6/voltwing.6", "share/doc/voltwing/LICENSE",
                             "share/doc/voltwing/Bitstream-Vera.txt"})
        EXPECT_TRUE(fs::exists(prefix + "/" + path)) << path;

    const std::vector<std::string> args = {"--headless", "--frames", "300", "--clock", "1700000000"};
    // Run from an unrelated directory: neither program may depend on where it is started.
    std::string elsewhere = temp_dir("install-cwd");
    RunResult installed = run_program(prefix + "/bin/voltwing", args, elsewhere);
    RunResult tree = run_voltwing(args, elsewhere);
    ASSERT_EQ(installed.status, 0) << installed.err;
    ASSERT_EQ(tree.status, 0) << tree.err;
    EXPECT_EQ(without_heap_line(installed.out), without_heap_line(tree.out));
    EXPECT_NE(installed.out.find("Past load module"), std::string::npos) << installed.out;

    // Debian's layout, by moving the same files: the program still finds its data, and only
    // there. With the data gone, it refuses to start rather than look anywhere else.
    fs::create_directories(prefix + "/share/games");
    fs::rename(prefix + "/bin", prefix + "/games");
    fs::rename(prefix + "/share/voltwing", prefix + "/share/games/voltwing");
    RunResult debian = run_program(prefix + "/games/voltwing", args, elsewhere);
    ASSERT_EQ(debian.status, 0) << debian.err;
    EXPECT_EQ(without_heap_line(debian.out), without_heap_line(tree.out));

    fs::rename(prefix + "/share/games/voltwing", prefix + "/share/games/elsewhere");
    RunResult lost = run_program(prefix + "/games/voltwing", args, elsewhere);
    EXPECT_EQ(lost.status, 2);
    EXPECT_NE(lost.err.find("cannot find the game's data"), std::string::npos) << lost.err;
}
