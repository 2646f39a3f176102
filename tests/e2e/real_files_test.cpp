// SPDX-License-Identifier: MIT
// Real files from elsewhere as the game's: tracker modules as its music, PngSuite as a texture.
//
// The files come from Debian's packages, installed by `scripts/setup test`: modules from the
// game data of Pingus (Impulse Tracker, Scream Tracker 3) and TecnoballZ (ProTracker MOD), and
// the PNG test images Go's source ships (PngSuite, and a few damaged on purpose). A case whose
// package is missing is skipped with a line saying which. Each runs the real binary over its
// own data directory with the one file replaced; under the address sanitizer (scripts/test's
// stage) a read past any buffer ends the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/soak_driver.h"
#include "host/core/files/game_files.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

const std::string kData = VOLTWING_DATA;
const double kDeadline = 120 * soak::time_scale();

// The build's data linked into a fresh directory, with `file` a link to `real`.
std::string data_with(const std::string &name, const std::string &file, const std::string &real)
{
    const std::string dir = temp_dir(name);
    for (const std::string &f : host::data_files()) {
        if (!fs::exists(kData + "/" + f))
            continue;
        fs::create_directories(fs::path(dir + "/" + f).parent_path());
        fs::create_symlink(f == file ? real : kData + "/" + f, dir + "/" + f);
    }
    return dir;
}

RunResult run(const std::string &data, std::vector<std::string> extra)
{
    std::vector<std::string> args{"--headless", "--clock", "1700000000", "--data", data};
    args.insert(args.end(), extra.begin(), extra.end());
    return run_program(VOLTWING_BINARY, args, "", kDeadline);
}

// Go's PNG test images, in the source of the newest Go installed (/usr/share/go-1.19/...).
std::string go_png_testdata()
{
    std::string best;
    std::error_code ec;
    for (const auto &e : fs::directory_iterator("/usr/share", ec)) {
        const fs::path dir = e.path() / "src/image/png/testdata";
        if (e.path().filename().string().rfind("go-", 0) == 0 && fs::is_directory(dir / "pngsuite"))
            best = std::max(best, dir.string());
    }
    return best;
}

}  // namespace

// Each module plays: loaded (no "error loading"), the run ends as the intact one does, and the
// sound captured is as long as the intact run's and is not the intact run's tune.
TEST(RealFiles, TrackerModulesFromDebiansGamesPlayAsTheMusic)
{
    const std::string pingus = "/usr/share/games/pingus/data/music/";
    const std::string tecno = "/usr/share/games/tecnoballz/musics/";
    if (!fs::is_directory(pingus) || !fs::is_directory(tecno))
        GTEST_SKIP() << "needs Debian's pingus-data and tecnoballz-data (scripts/setup test)";
    const std::string modules[] = {
        pingus + "gd-giirm.s3m", pingus + "gd-matth.it", pingus + "gd-ite.it",
        pingus + "pingus-1.it",  tecno + "tecnoballz.mod", tecno + "high-score.mod",
        tecno + "area1-game.mod",
    };
    const std::string module = "assets/modules/faraway.xm";
    const std::string base_dir = temp_dir("real-modules");
    RunResult intact = run(kData, {"--frames", "900", "--wav", base_dir + "/intact.wav"});
    ASSERT_EQ(intact.status, 0) << intact.err;
    const std::string intact_wav = read_file(base_dir + "/intact.wav");
    for (const std::string &real : modules) {
        SCOPED_TRACE(real);
        const std::string data = data_with("real-module", module, real);
        const std::string wav = data + "/out.wav";
        RunResult r = run(data, {"--frames", "900", "--wav", wav});
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_FALSE(soak::runtime_complained(r.err)) << r.err;
        EXPECT_EQ(r.out.find("error "), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Past load module"), std::string::npos) << r.out;
        const std::string got = read_file(wav);
        EXPECT_EQ(got.size(), intact_wav.size());
        EXPECT_NE(got, intact_wav) << "the game's own tune played";
    }
}

// Each image is a texture the kit loads or refuses by the game's rule ("ret 0" or "ret -1"
// for the ship), and the run goes on to its last frame, whose picture is written whole.
TEST(RealFiles, PngSuiteAndDamagedPngsAreTexturesOrRefused)
{
    const std::string go = go_png_testdata();
    if (go.empty())
        GTEST_SKIP() << "needs Debian's golang-src, which ships PngSuite (scripts/setup test)";
    struct Case {
        std::string file;
        bool loads;
    } cases[] = {
        {"pngsuite/basn0g01.png", true},  // 1-bit grey
        {"pngsuite/basn0g16.png", true},  // 16-bit grey
        {"pngsuite/basn2c16.png", true},  // 16-bit RGB
        {"pngsuite/basn3p01.png", true},  // 1-bit palette
        {"pngsuite/basn3p08-trns.png", true},
        {"pngsuite/basn4a16.png", true},  // 16-bit grey and alpha
        {"pngsuite/basn6a16.png", true},  // 16-bit RGBA
        {"pngsuite/ftbwn3p08.png", true}, // palette with transparency on white
        {"invalid-crc32.png", false},
        {"invalid-noend.png", false},
        {"invalid-trunc.png", false},
        {"invalid-zlib.png", false},
    };
    const std::string ship = "assets/ship/ship.png";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string data = data_with("real-png", ship, go + "/" + c.file);
        RunResult r = run(data, {"--frames", "300", "--shots", "300", "--shot-dir", data + "/shots"});
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_FALSE(soak::runtime_complained(r.err)) << r.err;
        EXPECT_NE(r.out.find(std::string("load for ship.png ret ") + (c.loads ? "0" : "-1")),
                  std::string::npos)
            << r.out;
        Image shot;
        ASSERT_TRUE(read_png(data + "/shots/000300.png", shot)) << r.err;
        EXPECT_EQ(shot.width, 640);
        EXPECT_EQ(shot.height, 448);
    }
}
