// SPDX-License-Identifier: MIT
// The projector view on real frames of the game: each text's contrast, the legend's colours apart.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "host/colour/colour_assist.h"
#include "host/colour/projector.h"
#include "support/colour_vision.h"
#include "support/test_support.h"

namespace {

using host::ColourAssist;
using host::Rgb;
using testsupport::Image;

Rgb rgb(uint32_t p) { return Rgb{uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16)}; }

// A rectangle of the picture holding one text on one colour.
struct Area {
    const char *name;
    int x0, y0, x1, y1;
};

// What is behind the text (the area's most common colour) and its ink (of the colours found at
// least three times, the one that stands out most from it), as places in the picture.
struct Text {
    int behind = -1, ink = -1;
};

Text find_text(const Image &picture, const Area &a)
{
    std::map<uint32_t, std::pair<int, int>> seen;   // colour: count, first place
    for (int y = a.y0; y < a.y1; ++y)
        for (int x = a.x0; x < a.x1; ++x) {
            auto &s = seen.try_emplace(picture.at(x, y) & 0xffffff, 0, y * picture.width + x)
                          .first->second;
            ++s.first;
        }
    Text t;
    int most = 0;
    for (const auto &[colour, s] : seen)
        if (s.first > most)
            most = s.first, t.behind = s.second;
    const Rgb behind = rgb(picture.rgba[size_t(t.behind)]);
    double best = 0;
    for (const auto &[colour, s] : seen)
        if (s.first >= 3 && host::contrast_ratio(rgb(colour), behind) > best)
            best = host::contrast_ratio(rgb(colour), behind), t.ink = s.second;
    return t;
}

double contrast(const Image &picture, const Text &t)
{
    return host::contrast_ratio(rgb(picture.rgba[size_t(t.ink)]),
                                rgb(picture.rgba[size_t(t.behind)]));
}

Image filtered(const Image &picture, ColourAssist kind)
{
    Image out = picture;
    host::ColourFilter(kind, true).apply(picture.rgba.data(), out.rgba.data(), out.rgba.size());
    return out;
}

// The legend's rows (x 332 to 628), the header above them, the bench's message and oxygen.
std::vector<Area> repair_areas()
{
    std::vector<Area> areas = {{"legend header", 332, 12, 628, 26},
                               {"bench message", 14, 14, 300, 60},
                               {"oxygen", 14, 418, 300, 438}};
    static const char *const rows[12] = {"row 0", "row 1", "row 2", "row 3", "row 4", "row 5",
                                         "row 6", "row 7", "row 8", "row 9", "gold row",
                                         "silver row"};
    const int tops[12] = {26, 64, 104, 144, 184, 224, 264, 304, 344, 384, 424, 464};
    for (int i = 0; i < 10; ++i)   // gold and silver lie below a 448-line picture
        areas.push_back({rows[i], 332, tops[i], 628, tops[i] + 38});
    return areas;
}

class ProjectorFrames : public ::testing::Test {
protected:
    // Frame 30: the flight with its score; frame 305: the repair bench and its legend.
    static void SetUpTestSuite()
    {
        const std::string dir = testsupport::temp_dir("projector_frames");
        const std::string script = std::string(VOLTWING_SOURCE) + "/tests/e2e/scripts/timeout.txt";
        const auto r = testsupport::run_voltwing({"--headless", "--frames", "306", "--clock",
                                                  "1700000000", "--input", script, "--shots",
                                                  "30,305", "--shot-dir", dir});
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_TRUE(testsupport::read_png(dir + "/000030.png", flight_));
        ASSERT_TRUE(testsupport::read_png(dir + "/000305.png", repair_));
    }
    static Image flight_, repair_;
};
Image ProjectorFrames::flight_, ProjectorFrames::repair_;

const ColourAssist KINDS[] = {ColourAssist::none, ColourAssist::protan, ColourAssist::deutan,
                              ColourAssist::tritan};

TEST_F(ProjectorFrames, EveryTextOnTheFlightAndTheBenchStandsAtLeast4Point5ToOne)
{
    std::vector<std::pair<const Image *, Area>> texts = {{&flight_, {"score", 196, 8, 456, 36}}};
    for (const Area &a : repair_areas())
        texts.push_back({&repair_, a});
    for (const auto &[picture, area] : texts) {
        const Text t = find_text(*picture, area);
        ASSERT_GE(t.ink, 0) << area.name << ": no text found";
        for (ColourAssist kind : KINDS) {
            const double after = contrast(filtered(*picture, kind), t);
            if (kind == ColourAssist::none)
                std::printf("%-14s %5.2f:1 -> %5.2f:1\n", area.name, contrast(*picture, t), after);
            EXPECT_GE(after, 4.5) << area.name << ", " << host::colour_assist_name(kind);
        }
    }
}

// The legend's digit colours as shown: the closest two at least as far apart as before.
TEST_F(ProjectorFrames, TheLegendsDigitColoursStayAsFarApart)
{
    auto digits = [](const Image &picture) {
        std::vector<Rgb> out;
        const std::vector<Area> areas = repair_areas();
        for (size_t i = 3; i < areas.size(); ++i)
            out.push_back(rgb(picture.rgba[size_t(find_text(picture, areas[i]).behind)]));
        return out;
    };
    const std::vector<Rgb> before = digits(repair_), after = digits(filtered(repair_, ColourAssist::none));
    ASSERT_EQ(before.size(), 10u);
    const double b = colourvision::closest_pair(before.data(), 10, ColourAssist::none).delta_e;
    const double a = colourvision::closest_pair(after.data(), 10, ColourAssist::none).delta_e;
    std::printf("closest digit colours: %.1f -> %.1f\n", b, a);
    EXPECT_GE(a, b);
    EXPECT_EQ(after[1], host::projector_targets(ColourAssist::none)[1]) << "the brown row";
}

}  // namespace
