// SPDX-License-Identifier: MIT
// Every file the game reads, damaged every way: the run's console lines, its exit status, no crash.
//
// Each case runs the real binary over its own data directory: links to the build tree's files,
// with the one file under test replaced. The game's readers must refuse what they cannot use
// with their line and carry on as its failure rules say (the audio server's module being the
// one file without which start-up stops with status 1).
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "e2e/soak_driver.h"
#include "host/core/files/game_files.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

const std::string kData = VOLTWING_DATA;

// Every file the game opens, relative to its start-up directory: the run's data files less
// the window's icon, which a headless run does not read.
std::vector<std::string> game_files()
{
    std::vector<std::string> files;
    for (const std::string &f : host::data_files())
        if (f.rfind("assets/icons/", 0) != 0)
            files.push_back(f);
    return files;
}

enum class Damage { missing, empty, truncated, garbage, huge_header, oversized };
const char *name(Damage d)
{
    switch (d) {
    case Damage::missing: return "missing";
    case Damage::empty: return "empty";
    case Damage::truncated: return "truncated";
    case Damage::garbage: return "garbage";
    case Damage::huge_header: return "huge-header";
    case Damage::oversized: return "oversized";
    }
    return "?";
}
const Damage kDamages[] = {Damage::missing, Damage::empty, Damage::truncated,
                           Damage::garbage, Damage::huge_header, Damage::oversized};

void put32(std::string &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b[at + i] = char((v >> (8 * i)) & 0xff);
}
void put32be(std::string &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b[at + i] = char((v >> (8 * (3 - i))) & 0xff);
}

// The file's own header with its size field claiming far more than any reader should take.
std::string with_huge_header(const std::string &file, std::string bytes)
{
    if (file.ends_with(".png")) {
        // IHDR width and height, with the chunk's checksum made right so the claim is believed.
        put32be(bytes, 16, 65536);
        put32be(bytes, 20, 65536);
        uint32_t crc = uint32_t(crc32(0L, reinterpret_cast<const Bytef *>(bytes.data() + 12), 17));
        put32be(bytes, 29, crc);
    } else if (file.ends_with(".xm")) {
        put32(bytes, 60, 0xFFFFFF00u);           // the header's own length
    } else if (file.ends_with(".sad")) {
        put32(bytes, 16, 0xFFFFFFFFu);           // sample count
    } else {
        uint32_t n = uint8_t(bytes[12]) | uint8_t(bytes[13]) << 8;
        put32(bytes, 16 + n, 0xFFFFFFF0u);       // payload length after the module's name
    }
    return bytes;
}

// The case's data directory: the build tree's files linked in, the file under test damaged.
std::string make_case_dir(const std::string &file, Damage damage)
{
    std::string dir = temp_dir("bad-" + fs::path(file).stem().string() + "-" + name(damage));
    for (const std::string &f : game_files()) {
        fs::create_directories(fs::path(dir + "/" + f).parent_path());
        if (f != file)
            fs::create_symlink(kData + "/" + f, dir + "/" + f);
    }
    const std::string original = read_file(kData + "/" + file);
    std::string path = dir + "/" + file;
    switch (damage) {
    case Damage::missing:
        break;
    case Damage::empty:
        write_file(path, "");
        break;
    case Damage::truncated:
        write_file(path, original.substr(0, original.size() / 2));
        break;
    case Damage::garbage: {
        std::string g(original.size(), '\0');
        soak::Rng rng(original.size());
        for (char &c : g)
            c = char(rng.next() >> 56);
        write_file(path, g);
        break;
    }
    case Damage::huge_header:
        write_file(path, with_huge_header(file, original));
        break;
    case Damage::oversized:
        // The real content at the front of a sparse 3 GiB file: no reader may try to take it.
        write_file(path, original);
        fs::resize_file(path, (3ull << 30) + 17);
        break;
    }
    return dir;
}

struct Outcome {
    soak::Run run;
    std::vector<std::string> extra;     // lines the intact run does not print
    std::vector<std::string> absent;    // lines of the intact run this one lacks
};

// A range line of a texture that loaded moves with the ones before it; only whether it
// loaded matters here.
std::string normal(const std::string &line)
{
    if (line.rfind("Malloc returned ", 0) == 0)
        return "Malloc returned (address)";
    size_t at = line.find(" VRAM Range = ");
    if (at != std::string::npos && line.find("Size = 0", at) == std::string::npos)
        return line.substr(0, at) + " VRAM Range = (loaded)";
    return line;
}

// Lines not shared with `base`, both ways (as multisets, ignoring order).
void line_difference(const std::vector<std::string> &base, const std::vector<std::string> &got,
                     Outcome &o)
{
    std::map<std::string, int> count;
    for (const auto &l : base)
        count[normal(l)]++;
    for (const auto &l0 : got)
        if (const std::string l = normal(l0); count[l]-- <= 0)
            o.extra.push_back(l);
    for (auto &[line, n] : count)
        for (int i = 0; i < n; i++)
            o.absent.push_back(line);
}

std::string describe(const Outcome &o)
{
    std::string text = "lines added:\n";
    for (const auto &l : o.extra)
        text += "  + " + l + "\n";
    text += "lines missing:\n";
    for (const auto &l : o.absent)
        text += "  - " + l + "\n";
    return text + "stderr:\n" + o.run.err;
}

// What a damaged file must change in the log: the lines it adds (patterns), the lines of
// the intact run it takes away, the exit status.
struct Expect {
    int status = 0;
    std::vector<std::string> extra;
    std::vector<std::string> absent;
    bool refused_on_stderr = false;   // the audio server says why it refused a sample
};

Expect expected(const std::string &file, Damage d)
{
    Expect e;
    const std::string base = fs::path(file).filename().string();
    if (file.ends_with(".png")) {
        // The game names gear frames by path and the other images by file name; the range
        // line of a record that did not load shows an empty texture at 0.
        std::string label = file.rfind("assets/gear/", 0) == 0 ? file : base;
        std::string range;
        if (file.rfind("assets/gear/", 0) == 0)
            range = "Texture " + std::to_string(std::stoi(fs::path(file).stem().string()) - 43);
        else
            range = base == "cursor.png" ? "Cursor" : base == "ship.png" ? "Ship" : "resistor";
        e.extra = {"load for " + label + " ret -1", range + " VRAM Range = 0x0 - 0xFFFFFFFF Size = 0"};
        e.absent = {"load for " + label + " ret 0", range + " VRAM Range = (loaded)"};
        return e;
    }
    if (file.ends_with(".xm")) {
        const std::string m = "assets/modules/faraway.xm";
        const std::string size = "Size " + std::to_string(fs::file_size(kData + "/" + file));
        switch (d) {
        case Damage::missing:
            e.extra = {"error opening " + m};
            e.absent = {size, "Malloc returned (address)", "Past load module"};
            break;
        case Damage::empty:
            e.extra = {"Size 0", "error loading " + m + ": -\\d+"};
            e.absent = {size, "Past load module"};
            break;
        case Damage::truncated:
            // libxmp plays what there is of a module cut short: the music goes on.
            e.extra = {"Size " + std::to_string(fs::file_size(kData + "/" + file) / 2)};
            e.absent = {size};
            break;
        case Damage::garbage:
        case Damage::huge_header:
            e.extra = {"error loading " + m + ": -\\d+"};
            e.absent = {"Past load module"};
            break;
        case Damage::oversized:
            e.extra = {"error reading " + m + ": bad size \\d+"};
            e.absent = {size, "Malloc returned (address)", "Past load module"};
            break;
        }
        return e;
    }
    if (file.ends_with(".sad")) {
        switch (d) {
        case Damage::missing:
            e.extra = {"Error opening " + file};
            e.absent = {"Loading " + file};
            break;
        case Damage::oversized:
            e.extra = {"Error reading " + file};
            e.absent = {"Loading " + file};
            break;
        default:
            // Handed on and refused (empty too): the log is the intact one, the reason on stderr.
            e.refused_on_stderr = true;
            break;
        }
        return e;
    }
    // audsrv.irx: no server, so start-up ends with status 1 after the two failure lines.
    e.status = 1;
    const char *why = d == Damage::missing ? "audsrv loadmodule: cannot open audsrv\\.irx"
                      : (d == Damage::empty || d == Damage::oversized)
                          ? "audsrv loadmodule: cannot read the size of audsrv\\.irx"
                          : "audsrv loadmodule -\\d+ 0";
    e.extra = {why, "sample: failed to initialize audsrv",
               "audsrv returned error string: audio server module not loaded"};
    return e;
}

std::vector<std::string> run_args(const std::string &dir)
{
    return {"--headless", "--clock", "1700000000", "--frames", "60", "--data", dir};
}

}  // namespace

TEST(BadFiles, EveryFileDamagedEveryWayIsRefusedWithItsLineAndTheRunGoesOnOrStops)
{
    soak::Run intact = soak::run_bounded(VOLTWING_BINARY, run_args(kData), 60 * soak::time_scale());
    ASSERT_EQ(intact.status, 0) << intact.err;
    const std::vector<std::string> base = split_lines(intact.out);

    struct Case {
        std::string file;
        Damage damage;
        Outcome outcome;
    };
    std::vector<Case> cases;
    for (const std::string &f : game_files())
        for (Damage d : kDamages)
            cases.push_back({f, d, {}});

    // The runs are independent: spread them over the machine.
    std::atomic<size_t> next{0};
    std::mutex m;
    std::vector<std::thread> pool;
    unsigned n = std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
    for (unsigned t = 0; t < n; t++)
        pool.emplace_back([&] {
            for (size_t i; (i = next++) < cases.size();) {
                Case &c = cases[i];
                std::string dir;
                {
                    std::lock_guard<std::mutex> lock(m);
                    dir = make_case_dir(c.file, c.damage);
                }
                c.outcome.run = soak::run_bounded(VOLTWING_BINARY, run_args(dir), 60 * soak::time_scale());
                line_difference(base, split_lines(c.outcome.run.out), c.outcome);
            }
        });
    for (auto &t : pool)
        t.join();

    for (const Case &c : cases) {
        const soak::Run &r = c.outcome.run;
        Expect want = expected(c.file, c.damage);
        SCOPED_TRACE(c.file + " " + name(c.damage));
        ASSERT_FALSE(r.timed_out) << "hung\n" << r.err;
        ASSERT_EQ(r.signal, 0) << r.err;
        EXPECT_EQ(r.status, want.status) << r.err;
        EXPECT_FALSE(soak::runtime_complained(r.err)) << r.err;
        bool foreign = false;
        std::string line = soak::foreign_line(r.out, &foreign);
        EXPECT_FALSE(foreign) << "not a console line: \"" << line << "\"";
        std::string shown = describe(c.outcome);
        EXPECT_EQ(c.outcome.extra.size(), want.extra.size()) << shown;
        for (size_t i = 0; i < want.extra.size() && i < c.outcome.extra.size(); i++) {
            bool matched = false;
            for (const std::string &l : c.outcome.extra)
                matched = matched || std::regex_match(l, std::regex(want.extra[i]));
            EXPECT_TRUE(matched) << "no line like \"" << want.extra[i] << "\"\n" << shown;
        }
        if (want.status == 0) {
            std::vector<std::string> absent = want.absent;
            std::sort(absent.begin(), absent.end());
            EXPECT_EQ(c.outcome.absent, absent) << shown;
            EXPECT_NE(r.err.find("stopped after 60 frames"), std::string::npos)
                << "the frame loop did not run on\n" << r.err;
        } else {
            // Without its server start-up stops: the failure lines end the log.
            std::vector<std::string> lines = split_lines(r.out);
            ASSERT_GE(lines.size(), 2u);
            EXPECT_EQ(lines.back(), "audsrv returned error string: audio server module not loaded");
            EXPECT_EQ(lines[lines.size() - 2], "sample: failed to initialize audsrv");
        }
        if (want.refused_on_stderr) {
            EXPECT_NE(r.err.find("audsrv: sample refused"), std::string::npos) << r.err;
        }
    }
}

TEST(BadFiles, FullVideoMemoryRefusesTheImagesThatDoNotFitAndTheGameGoesOn)
{
    // 35 gear frames of 512 x 512 (1 MiB each in video memory): the first fit beside the
    // frame and depth buffers, the rest find the memory full.
    Image big;
    big.width = big.height = 512;
    big.rgba.assign(size_t(512) * 512, 0xff30a0f0u);
    std::string dir = temp_dir("bad-vram");
    for (const std::string &f : game_files()) {
        fs::create_directories(fs::path(dir + "/" + f).parent_path());
        if (f.rfind("assets/gear/", 0) == 0)
            ASSERT_TRUE(write_png(dir + "/" + f, big));
        else
            fs::create_symlink(kData + "/" + f, dir + "/" + f);
    }
    soak::Run r = soak::run_bounded(VOLTWING_BINARY, run_args(dir), 60 * soak::time_scale());
    ASSERT_FALSE(r.timed_out);
    ASSERT_EQ(r.signal, 0) << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("stopped after 60 frames"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("video memory full"), std::string::npos) << r.err;

    std::vector<std::string> lines = split_lines(r.out);
    int loaded = 0, refused = 0;
    bool refused_before = false, loaded_after_refusal = false;
    for (unsigned i = 43; i <= 77; i++) {
        std::string ok = "load for assets/gear/" + std::to_string(i) + ".png ret 0";
        std::string full = "load for assets/gear/" + std::to_string(i) + ".png ret -1";
        bool is_ok = std::find(lines.begin(), lines.end(), ok) != lines.end();
        bool is_full = std::find(lines.begin(), lines.end(), full) != lines.end();
        ASSERT_NE(is_ok, is_full) << "gear " << i << "\n" << r.out;
        loaded += is_ok;
        refused += is_full;
        loaded_after_refusal = loaded_after_refusal || (is_ok && refused_before);
        refused_before = refused_before || is_full;
    }
    EXPECT_GE(loaded, 1);
    EXPECT_GE(refused, 1);
    EXPECT_FALSE(loaded_after_refusal) << "memory freed itself between loads";
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Starting Audio Thread"), lines.end());
}

// Found by fuzzing the music path: a 339-byte module that libxmp 4.5 loads and starts, but
// whose frames render no bytes, so xmp_play_buffer never returns. A music thread that played
// it would spin for ever, and on virtual time, with no console thread waiting any more, the
// whole headless console would stop. The music thread renders one frame first and refuses
// such a module as one whose player does not start.
const unsigned char kSilentModule[] = {
    0x45, 0x78, 0x74, 0x65, 0x6e, 0x64, 0x65, 0x64, 0x20, 0x4d, 0x6f, 0x64, 0x75, 0x6c, 0x65, 0x3a,
    0x20, 0x66, 0x61, 0x72, 0x61, 0x77, 0x61, 0x79, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xff, 0xff, 0x00, 0x00, 0x00, 0x1a, 0x76, 0x6f, 0x6c, 0x74, 0x77, 0x69, 0x6e, 0x67, 0x20, 0x6d,
    0x61, 0x6b, 0x65, 0x5f, 0x6d, 0x75, 0x73, 0x69, 0x63, 0x4d, 0x04, 0x01, 0x14, 0x01, 0x00, 0x00,
    0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x06, 0x00, 0x60, 0x00,
    0x7c, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x87, 0x31, 0x07,
    0x2e, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x3d, 0x80, 0x80, 0x87, 0x41, 0x01, 0x26, 0x87, 0x3d,
    0x01, 0x50, 0x87, 0x3d, 0x02, 0x37, 0x80, 0x80, 0x80, 0x87, 0x25, 0x04, 0x3e, 0x87, 0x31, 0x06,
    0x4c, 0x07, 0x31, 0x40, 0x80, 0x87, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00, 0x87, 0x2c, 0x04,
    0x3e, 0x87, 0x31, 0x06, 0x4c, 0x87, 0x31, 0x07, 0x40, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
    0x80, 0x80, 0x80, 0x87, 0x3d, 0x01, 0x50, 0x87, 0x80, 0x80, 0x80, 0x80, 0x80, 0x87, 0x31, 0x07,
    0x00, 0x00, 0x00,
};

TEST(BadFiles, AModuleWhoseFramesRenderNothingDoesNotStopTheGame)
{
    std::string dir = temp_dir("bad-silent-module");
    for (const std::string &f : game_files()) {
        fs::create_directories(fs::path(dir + "/" + f).parent_path());
        if (!f.ends_with(".xm"))
            fs::create_symlink(kData + "/" + f, dir + "/" + f);
    }
    write_file(dir + "/assets/modules/faraway.xm",
               std::string(reinterpret_cast<const char *>(kSilentModule), sizeof kSilentModule));
    soak::Run r = soak::run_bounded(VOLTWING_BINARY, run_args(dir), 20 * soak::time_scale());
    EXPECT_FALSE(r.timed_out) << "the game stopped: the music thread spins in libxmp";
    EXPECT_EQ(r.signal, 0) << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("stopped after 60 frames"), std::string::npos) << r.err;
    // Refused like a module whose player does not start; the game runs on without music.
    EXPECT_NE(r.out.find("Past load module\nError initialising audio\n"), std::string::npos)
        << r.out;
}
