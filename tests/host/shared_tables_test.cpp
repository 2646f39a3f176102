// SPDX-License-Identifier: MIT
// The tables and rules the hosts share: the sharp rule on real screens, the stick, the tap latch, the page's copy.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "host/core/tables/buttons.h"
#include "host/core/tables/default_keys.h"
#include "host/core/tables/page_tables.h"
#include "host/core/tables/scaling.h"
#include "host/core/tables/stick.h"
#include "host/core/tables/tap_latch.h"

namespace {

// The room a host has (a window's inside, or the page's area) for the 640 x 448 picture, and
// what each mode makes of it. tests/web/unit.test.js holds the page's layout to the same rows.
TEST(SharedTables, EachScaleModeFitsThePictureToTheRoomAsBothHostsDo)
{
    struct Case {
        int room_w, room_h;
        host::ScaleMode mode;
        int shown_w, shown_h;   // the picture's size, whole pixels
        int prescale;
        bool smooth;
    };
    using M = host::ScaleMode;
    const Case cases[] = {
        // A whole scale of 2 fills 99.6 % of 1600 x 900's height (but only 80 % of its area,
        // which the window once asked for): whole pixels.
        {1600, 900, M::sharp, 1280, 896, 1, false},
        {1400, 980, M::sharp, 1280, 896, 1, false},
        // 1366 x 768: 2 x fits nowhere, 1 x fills 58 %: the sharp scale, drawn at 2 x.
        {1366, 748, M::sharp, 1068, 748, 2, true},
        {1000, 1000, M::sharp, 1000, 700, 2, true},
        // Just over and just under 85 % of the limiting side at a whole scale of 1.
        {752, 600, M::sharp, 640, 448, 1, false},
        {753, 600, M::sharp, 753, 527, 2, true},
        // Smaller than the picture: smoothly shrunk (sharp), shrunk (whole).
        {500, 400, M::sharp, 500, 350, 1, true},
        {500, 400, M::whole, 500, 350, 1, false},
        {1400, 895, M::whole, 640, 448, 1, false},
        {1600, 900, M::whole, 1280, 896, 1, false},
        {960, 700, M::smooth, 960, 672, 1, true},
        {1600, 900, M::smooth, 1285, 900, 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.room_w) + " x " + std::to_string(c.room_h) + " " +
                     host::scale_mode_name(c.mode));
        const double fit = std::min(c.room_w / 640.0, c.room_h / 448.0);
        const host::Scaling s = host::choose_scaling(c.mode, fit);
        EXPECT_EQ(int(640 * s.scale + 1e-6), c.shown_w);
        EXPECT_EQ(int(448 * s.scale + 1e-6), c.shown_h);
        EXPECT_EQ(s.prescale, c.prescale);
        EXPECT_EQ(s.smooth, c.smooth);
    }
}

TEST(SharedTables, ScaleModesAreReadByTheirNamesAndTheOldOne)
{
    const std::pair<const char *, host::ScaleMode> names[] = {
        {"sharp", host::ScaleMode::sharp}, {"whole", host::ScaleMode::whole},
        {"square", host::ScaleMode::whole}, {"smooth", host::ScaleMode::smooth}};
    for (const auto &[name, want] : names) {
        host::ScaleMode got = host::ScaleMode::smooth;
        EXPECT_TRUE(host::find_scale_mode(name, got)) << name;
        EXPECT_EQ(got, want) << name;
    }
    host::ScaleMode got = host::ScaleMode::smooth;
    EXPECT_FALSE(host::find_scale_mode("Sharp", got));
    EXPECT_FALSE(host::find_scale_mode("", got));
    EXPECT_STREQ(host::scale_mode_name(host::ScaleMode::whole), "whole");
}

// SDL's and the RetroPad's axes, and the browser's shares of the same travel, give the same
// byte: rest at 128, each end at 0 and 255.
TEST(SharedTables, TheStickRuleIsOneForWholeAxesAndShares)
{
    const std::pair<int, int> whole[] = {{-32768, 0}, {-32767, 0}, {-129, 127}, {-1, 127}, {0, 128},
                                         {255, 128}, {256, 129}, {32767, 255}};
    for (const auto &[value, want] : whole)
        EXPECT_EQ(host::stick_axis(value), want) << value;
    const std::pair<double, int> shares[] = {{-1, 0}, {-0.5, 64}, {0, 128}, {0.5, 192}, {1, 255},
                                             {1.5, 255}, {-7, 0}, {NAN, 128}, {INFINITY, 128}};
    for (const auto &[share, want] : shares)
        EXPECT_EQ(host::stick_axis_share(share), want) << share;
    for (int v = -32768; v <= 32767; v += 97)
        ASSERT_EQ(host::stick_axis_share(v / 32768.0), host::stick_axis(v)) << v;
}

TEST(SharedTables, ATapIsSeenByOneReadAndADroppedOneByNone)
{
    host::TapLatch taps;
    taps.press(0x4000);
    taps.press(0x0010);
    EXPECT_EQ(taps.read(0x0008), 0x4018);
    EXPECT_EQ(taps.read(0x0008), 0x0008);
    taps.press(0x4000);
    taps.drop();
    EXPECT_EQ(taps.read(0), 0);
}

// The page's copy, as the build's tool writes it: every button, every default key and the
// sharp rule's share are in it as the page reads them.
TEST(SharedTables, ThePagesTablesAreWrittenFromTheseOnes)
{
    const std::string js = host::page_tables_script();
    EXPECT_EQ(js.rfind("// SPDX-License-Identifier: MIT\n", 0), 0u);
    for (const host::ButtonName &b : host::BUTTON_NAMES)
        EXPECT_NE(js.find(" " + std::string(b.name) + ": " + std::to_string(b.bit) + ","),
                  std::string::npos) << b.name;
    std::string keys;
    for (size_t i = 0; i < host::DEFAULT_KEY_COUNT; ++i)
        keys += "['" + std::string(host::DEFAULT_KEYS[i].code) + "', '" + host::DEFAULT_KEYS[i].action + "'], ";
    EXPECT_NE(js.find("DEFAULT_KEYS: [" + keys + "]"), std::string::npos) << js;
    EXPECT_NE(js.find("SCALE_MODES: ['sharp', 'whole', 'smooth', ]"), std::string::npos) << js;
    EXPECT_NE(js.find("SCALE_OLD_NAMES: { square: 'whole', }"), std::string::npos) << js;
    EXPECT_NE(js.find("WHOLE_FILL: 0.85,"), std::string::npos) << js;
}

}  // namespace
