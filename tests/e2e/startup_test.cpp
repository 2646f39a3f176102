// SPDX-License-Identifier: MIT
// The real binary, headless: start-up lines in order, the texture log, reproducible runs.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

// Runs the game program with a fixed command line and judges it by its exit status, its printed
// lines and the PNG shots it leaves behind. Each test builds its options with args(), which puts
// the headless and fixed-clock options first, then splits standard output into lines and looks
// among them by exact text. The exit status is checked before the output, so a failed run shows
// its error text rather than a puzzling missing line. A test that damages data works on its own
// copy and points the program there with --data.
const std::vector<std::string> kBaseArgs = {"--headless", "--clock", "1700000000"};

// An empty data string leaves --data out altogether, so the program uses its default directory.
// The caller's options come last.
std::vector<std::string> args(std::vector<std::string> more, const std::string &data = "")
{
    std::vector<std::string> all = kBaseArgs;
    if (!data.empty()) {
        all.push_back("--data");
        all.push_back(data);
    }
    all.insert(all.end(), more.begin(), more.end());
    return all;
}

// A copy of the build tree's data directory that a test may damage.
std::string copy_data(const std::string &name)
{
    std::string dir = temp_dir(name);
    // Without the recursive option the files directly in assets would be copied but the gear
    // subdirectory would not. A failed copy throws, which fails the test.
    fs::copy(std::string(VOLTWING_DATA) + "/assets", dir + "/assets", fs::copy_options::recursive);
    fs::copy_file(std::string(VOLTWING_DATA) + "/audsrv.irx", dir + "/audsrv.irx");
    return dir;
}

// Lines from the first that equals `first`, up to and not including the one equal to `end`.
std::vector<std::string> section(const std::vector<std::string> &lines, const std::string &first,
                                 const std::string &end)
{
    // If the first line never appears the result is empty; if the end line never appears the
    // result runs to the last line. An end line before the first is passed over.
    std::vector<std::string> out;
    bool in = false;
    for (const auto &l : lines) {
        if (l == first)
            in = true;
        if (in && l == end)
            break;
        if (in)
            out.push_back(l);
    }
    return out;
}

// Gives the first exact match, or npos when there is none, so callers must check before using it
// as an index.
size_t index_of(const std::vector<std::string> &lines, const std::string &line)
{
    for (size_t i = 0; i < lines.size(); i++)
        if (lines[i] == line)
            return i;
    return std::string::npos;
}

}  // namespace

TEST(Startup, LinesComeInStartUpOrderAndTheLoopRuns)
{
    std::string shots = temp_dir("startup-shots");
    RunResult r = run_voltwing(args({"--frames", "120", "--shots", "60", "--shot-dir", shots}));
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines = split_lines(r.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Init RPC");

    // Each step's first line, in the order start-up runs them.
    const std::vector<std::string> order = {
        "Init RPC", "PortMax: 2", "SlotMax: 1", "Loading sprites",
        "load for assets/gear/43.png ret 0", "load for cursor.png ret 0",
        "load for ship.png ret 0", "load for resistor.png ret 0", "Create sema", "Audsrv init",
        "Audsrv adpcm", "Audsrv init end", "Starting Audio Thread",
    };
    // The comparison has to allow equality because the search starts from 0 and "Init RPC" is
    // itself at index 0.
    size_t last = 0;
    for (const auto &want : order) {
        size_t at = index_of(lines, want);
        ASSERT_NE(at, std::string::npos) << "missing line: " << want << "\n" << r.out;
        EXPECT_GE(at, last) << want << " out of order";
        last = at;
    }
    EXPECT_NE(r.err.find("120"), std::string::npos) << "the host says where it stopped";

    Image shot;
    ASSERT_TRUE(read_png(shots + "/000060.png", shot));
    EXPECT_EQ(shot.width, 640);
    EXPECT_EQ(shot.height, 448);
}

TEST(Startup, TextureLogNamesEveryFrameAndRange)
{
    RunResult r = run_voltwing(args({"--frames", "5"}));
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines = split_lines(r.out);
    std::vector<std::string> log = section(lines, "Loading sprites", "Create sema");
    // One heading, then per texture a load line, a range line and an empty line.
    ASSERT_EQ(log.size(), 1u + 38u * 3u) << r.out;
    unsigned last_end = 0;
    // The size check above keeps these indices in range. Frame i has its load line at 1 + 3i, its
    // range at 2 + 3i and its empty line at 3 + 3i: frame 7 uses 22, 23 and 24, and file 50.png.
    for (unsigned i = 0; i < 35; i++) {
        char want[64];
        snprintf(want, sizeof want, "load for assets/gear/%u.png ret 0", i + 43);
        EXPECT_EQ(log[1 + 3 * i], want);
        unsigned index = 99, start = 0, end = 0;
        int size = 0;
        ASSERT_EQ(sscanf(log[2 + 3 * i].c_str(), "Texture %u VRAM Range = 0x%X - 0x%X Size = %d",
                         &index, &start, &end, &size),
                  4)
            << log[2 + 3 * i];
        EXPECT_EQ(index, i) << "range lines count frames, not file numbers";
        EXPECT_GT(size, 0);
        EXPECT_EQ(size % 256, 0) << "sizes are whole 256-byte blocks";
        // The end address is inclusive: a start of 0x1000 with size 256 ends at 0x10FF.
        EXPECT_EQ(end, start + unsigned(size) - 1);
        EXPECT_GT(start, last_end) << "textures do not overlap";
        last_end = end;
        EXPECT_EQ(log[3 + 3 * i], "");
    }
    EXPECT_EQ(log[1 + 3 * 35], "load for cursor.png ret 0");
    // Only the start of the line is compared, so the address may change without breaking the test.
    EXPECT_EQ(log[2 + 3 * 35].rfind("Cursor VRAM Range = 0x", 0), 0u);
    EXPECT_EQ(log[1 + 3 * 36], "load for ship.png ret 0");
    EXPECT_EQ(log[2 + 3 * 36].rfind("Ship VRAM Range = 0x", 0), 0u);
    EXPECT_EQ(log[1 + 3 * 37], "load for resistor.png ret 0");
    EXPECT_EQ(log[2 + 3 * 37].rfind("resistor VRAM Range = 0x", 0), 0u);
}

TEST(Startup, MissingGearFrameIsLoggedAndLoadingGoesOn)
{
    std::string data = copy_data("missing-gear");
    fs::remove(data + "/assets/gear/50.png");
    RunResult r = run_voltwing(args({"--frames", "5"}, data));
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines = split_lines(r.out);
    size_t at = index_of(lines, "load for assets/gear/50.png ret -1");
    ASSERT_NE(at, std::string::npos) << r.out;
    // File 50 is frame 7, as numbering starts at 43. With size 0 the inclusive end, 0 + 0 - 1,
    // wraps round to 0xFFFFFFFF in 32 bits.
    EXPECT_EQ(lines[at + 1], "Texture 7 VRAM Range = 0x0 - 0xFFFFFFFF Size = 0");
    EXPECT_EQ(lines[at + 3], "load for assets/gear/51.png ret 0");
}

TEST(Startup, TwoRunsWithTheSameClockAreIdentical)
{
    // Separate directories keep the second run from overwriting the first run's shots.
    std::string a = temp_dir("repro-a"), b = temp_dir("repro-b");
    RunResult ra = run_voltwing(args({"--frames", "120", "--shots", "60,119", "--shot-dir", a}));
    RunResult rb = run_voltwing(args({"--frames", "120", "--shots", "60,119", "--shot-dir", b}));
    ASSERT_EQ(ra.status, 0) << ra.err;
    ASSERT_EQ(rb.status, 0) << rb.err;
    EXPECT_EQ(ra.out, rb.out);
    for (const char *shot : {"/000060.png", "/000119.png"}) {
        std::string pa = read_file(a + shot), pb = read_file(b + shot);
        // Two empty strings would compare equal, so emptiness is ruled out first. The comparison
        // is of file bytes, so the PNG encoding must repeat as well as the pixels.
        ASSERT_FALSE(pa.empty()) << shot;
        EXPECT_EQ(pa, pb) << shot << " differs between runs";
    }
}
