// SPDX-License-Identifier: MIT
// The pictures the build paints: sizes the game lays out with, transparency, and the details it relies on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/test_support.h"

using testsupport::Image;

namespace {

std::string data(const std::string &rel) { return std::string(VOLTWING_DATA) + "/" + rel; }
int alpha(const Image &im, int x, int y) { return int(im.at(x, y) >> 24); }

Image load(const std::string &rel)
{
    Image im;
    EXPECT_TRUE(testsupport::read_png(data(rel), im)) << rel;
    return im;
}

struct Picture {
    std::string path;
    int w, h;
    bool hot_spot_corner;   // the cursor: its tip is the top-left pixel
};

std::vector<Picture> pictures()
{
    std::vector<Picture> v;
    for (int n = 43; n <= 77; n++) v.push_back({"assets/gear/" + std::to_string(n) + ".png", 48, 48, false});
    v.push_back({"assets/ship/ship.png", 64, 48, false});
    v.push_back({"assets/ui/cursor.png", 32, 32, true});
    v.push_back({"assets/resistor/resistor.png", 92, 24, false});
    for (int s : {16, 32, 48, 64, 128, 256})
        v.push_back({"assets/icons/voltwing-" + std::to_string(s) + ".png", s, s, false});
    return v;
}

TEST(AssetImages, SizesCornersAndSoftEdges)
{
    for (const Picture &p : pictures()) {
        SCOPED_TRACE(p.path);
        Image im = load(p.path);
        ASSERT_EQ(im.width, p.w);
        ASSERT_EQ(im.height, p.h);
        EXPECT_EQ(alpha(im, p.w - 1, 0), 0);
        EXPECT_EQ(alpha(im, 0, p.h - 1), 0);
        EXPECT_EQ(alpha(im, p.w - 1, p.h - 1), 0);
        if (p.hot_spot_corner)
            EXPECT_GE(alpha(im, 0, 0), 96) << "the pointer's tip must show at its hot spot";
        else
            EXPECT_EQ(alpha(im, 0, 0), 0);
        int opaque = 0, partial = 0;
        for (uint32_t px : im.rgba) {
            int a = int(px >> 24);
            opaque += a == 255;
            partial += a > 0 && a < 255;
        }
        EXPECT_GT(opaque, p.w * p.h / 8) << "mostly empty";
        EXPECT_GT(partial, p.w / 2) << "edges are not anti-aliased";
    }
}

TEST(AssetImages, ResistorBandsLieOnTheBody)
{
    // The game paints bands at x 36-40, 44-48 and 52-56, from y 5 to the height less 4: all
    // of that must be solid body, or the background would show around a band.
    Image im = load("assets/resistor/resistor.png");
    ASSERT_EQ(im.width, 92);
    for (int band : {36, 44, 52})
        for (int x = band; x < band + 4; x++)
            for (int y = 5; y < im.height - 4; y++) ASSERT_EQ(alpha(im, x, y), 255) << x << "," << y;
    // A beige body: red over green over blue in the middle.
    uint32_t mid = im.at(46, 12);
    int r = mid & 0xFF, g = (mid >> 8) & 0xFF, b = (mid >> 16) & 0xFF;
    EXPECT_GT(r, g);
    EXPECT_GT(g, b);
    EXPECT_GT(r, 160);
    // Leads reach out to both edges at mid height.
    EXPECT_GT(alpha(im, 1, 12), 128);
    EXPECT_GT(alpha(im, 90, 12), 128);
    EXPECT_EQ(alpha(im, 1, 4), 0);
}

TEST(AssetImages, ShipFacesRightWithItsGunWhereBulletsLeave)
{
    // Bullets start 24 px below the ship's top: the right-most part of the ship, its gun,
    // should sit between y 22 and 32.
    Image im = load("assets/ship/ship.png");
    ASSERT_EQ(im.width, 64);
    int right = -1;
    for (int x = im.width - 1; x >= 0 && right < 0; x--)
        for (int y = 0; y < im.height; y++)
            if (alpha(im, x, y) > 128) right = x;
    ASSERT_GE(right, 58);
    for (int y = 0; y < im.height; y++)
        if (alpha(im, right, y) > 128) {
            EXPECT_TRUE(y >= 22 && y <= 32) << "gun pixel at y " << y;
        }
    // The ship's bulk is left of its nose: more of it in the left half than the right.
    int left_half = 0, right_half = 0;
    for (int y = 0; y < im.height; y++)
        for (int x = 0; x < im.width; x++)
            (x < 32 ? left_half : right_half) += alpha(im, x, y) > 128;
    EXPECT_GT(left_half, right_half);
}

int difference(const Image &a, const Image &b)
{
    int d = 0;
    for (size_t i = 0; i < a.rgba.size(); i++)
        for (int s = 0; s < 32; s += 8) d += std::abs(int((a.rgba[i] >> s) & 0xFF) - int((b.rgba[i] >> s) & 0xFF));
    return d;
}

TEST(AssetImages, GearTurnsSteadilyAndLoopsWithoutAJump)
{
    std::vector<Image> frames;
    for (int n = 43; n <= 77; n++) frames.push_back(load("assets/gear/" + std::to_string(n) + ".png"));
    ASSERT_EQ(frames.size(), 35u);
    std::vector<int> step;
    double mean = 0;
    for (size_t i = 0; i < frames.size(); i++) {
        step.push_back(difference(frames[i], frames[(i + 1) % frames.size()]));
        mean += step.back() / 35.0;
    }
    for (size_t i = 0; i < step.size(); i++) {
        EXPECT_GT(step[i], 0) << "frame " << i << " repeats the next";
        // The wrap from the last frame to the first is one more even step.
        EXPECT_LT(step[i], mean * 1.6) << "jump after frame " << i;
        EXPECT_GT(step[i], mean * 0.4) << "stall after frame " << i;
    }
    // Halfway round the cycle the picture is far from the first frame: it really turns.
    EXPECT_GT(difference(frames[0], frames[17]), 2 * mean);
}

}  // namespace
