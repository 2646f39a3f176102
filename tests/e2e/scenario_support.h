// SPDX-License-Identifier: MIT
// Helpers for the scenario runs: a committed script played headless at a fixed clock, its shots, scenes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace scenario {

using testsupport::Image;

// Every committed script was found at this clock: it fixes the seed, so the gears and the jobs.
inline const char *kClock = "1700000000";

// Palette colours as count_colour wants them (0xBBGGRR).
constexpr uint32_t kBackground = 0x101010, kTitle = 0x8B1A55, kPanel = 0x157D12, kWhite = 0xFFFFFF,
                   kBlack = 0x000000, kBrown = 0x343266, kRed = 0x0000FF, kOrange = 0x0066FF,
                   kGreen = 0x32CD34;

inline std::string script_path(const std::string &name)
{
    return std::string(VOLTWING_SOURCE) + "/tests/e2e/scripts/" + name;
}

struct Played {
    testsupport::RunResult result;
    std::string dir;
    std::vector<std::string> lines;   // the console log
    // The shot of `frame`; fails the test when it is missing.
    Image shot(int frame) const
    {
        Image image;
        char name[32];
        snprintf(name, sizeof name, "/%06d.png", frame);
        EXPECT_TRUE(testsupport::read_png(dir + name, image)) << "no shot of frame " << frame;
        return image;
    }
    bool has_shot(int frame) const
    {
        char name[32];
        snprintf(name, sizeof name, "/%06d.png", frame);
        return std::filesystem::exists(dir + name);
    }
};

// Plays `script` headless for `frames` vsyncs, keeping the shots of `shots`.
inline Played play(const std::string &script, int frames, const std::vector<int> &shots,
                const std::string &name)
{
    Played run;
    run.dir = testsupport::temp_dir(name);
    const std::string list = testsupport::comma_list(shots);
    run.result = testsupport::run_voltwing({"--headless", "--clock", kClock, "--input", script,
                                            "--frames", std::to_string(frames), "--shots", list,
                                            "--shot-dir", run.dir});
    run.lines = testsupport::split_lines(run.result.out);
    return run;
}

// The game's event lines, in order: the rams and the repair jobs.
inline std::vector<std::string> events(const std::vector<std::string> &lines)
{
    std::vector<std::string> out;
    for (const auto &l : lines)
        if (l == "RIP Player" || l.rfind("Generating resistor", 0) == 0)
            out.push_back(l);
    return out;
}

// Pixels of white text; the font's anti-aliasing leaves few of them exactly white.
inline int bright(const Image &im, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            uint32_t p = im.at(x, y);
            if ((p & 0xFF) > 180 && ((p >> 8) & 0xFF) > 180 && ((p >> 16) & 0xFF) > 180)
                n++;
        }
    return n;
}

enum class Scene { flight, repair, explanation, game_over, other };

// Tells the scene from the picture: the repair's green panels, the score in the title colour,
// the explanation's text at the left margin, the game-over text further right.
inline Scene scene_of(const Image &im)
{
    using testsupport::count_colour;
    if ((im.at(12, 430) & 0xFFFFFF) == kPanel && (im.at(300, 20) & 0xFFFFFF) == kPanel)
        return Scene::repair;
    if (count_colour(im, 200, 12, 420, 40, kTitle) > 20)
        return Scene::flight;
    if (bright(im, 15, 15, 125, 40) > 20)
        return Scene::explanation;
    if (bright(im, 200, 15, 400, 40) > 20)
        return Scene::game_over;
    return Scene::other;
}

inline const char *name_of(Scene s)
{
    switch (s) {
    case Scene::flight: return "flight";
    case Scene::repair: return "repair";
    case Scene::explanation: return "explanation";
    case Scene::game_over: return "game over";
    default: return "other";
    }
}

struct Box {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;   // inclusive; empty when x1 < x0
    bool empty() const { return x1 < x0; }
};

// The bounding box of the pixels that are not background in [x0,x1) x [y0,y1).
inline Box drawn_box(const Image &im, int x0, int y0, int x1, int y1)
{
    Box b{x1, y1, -1, -1};
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
            if ((im.at(x, y) & 0xFFFFFF) != kBackground) {
                b.x0 = std::min(b.x0, x);
                b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x);
                b.y1 = std::max(b.y1, y);
            }
    return b;
}

// The boxes of the separate drawn shapes in a region (4-connected), in scan order.
inline std::vector<Box> shapes(const Image &im, int x0, int y0, int x1, int y1)
{
    std::vector<Box> out;
    std::vector<char> seen(size_t(im.width) * im.height, 0);
    std::vector<std::pair<int, int>> stack;
    auto drawn = [&](int x, int y) {
        return x >= x0 && x < x1 && y >= y0 && y < y1 &&
               (im.at(x, y) & 0xFFFFFF) != kBackground;
    };
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            if (!drawn(x, y) || seen[size_t(y) * im.width + x])
                continue;
            Box b{x, y, x, y};
            stack.push_back({x, y});
            seen[size_t(y) * im.width + x] = 1;
            while (!stack.empty()) {
                auto [cx, cy] = stack.back();
                stack.pop_back();
                b.x0 = std::min(b.x0, cx);
                b.y0 = std::min(b.y0, cy);
                b.x1 = std::max(b.x1, cx);
                b.y1 = std::max(b.y1, cy);
                const int nx[4] = {cx + 1, cx - 1, cx, cx}, ny[4] = {cy, cy, cy + 1, cy - 1};
                for (int k = 0; k < 4; k++)
                    if (drawn(nx[k], ny[k]) && !seen[size_t(ny[k]) * im.width + nx[k]]) {
                        seen[size_t(ny[k]) * im.width + nx[k]] = 1;
                        stack.push_back({nx[k], ny[k]});
                    }
            }
            out.push_back(b);
        }
    return out;
}

}  // namespace scenario
