// SPDX-License-Identifier: MIT
// The resistor model: band names, ohms in single precision, units, the target table, new jobs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "game/context.h"
#include "unit/game_fixture.h"

namespace {

// Checks how three colour bands become a resistance, how that number gets its unit, and how a new
// job fills its slots from the random generator. The conversion tests compare tables of inputs
// with expected results, and the target table goes through the same conversion, which ties its
// labels to its bands. The job test replays the draws of one seed and compares the slots with
// them, so both the order and the number of draws matter.
ResistorSlot withBands(u32 a, u32 b, u32 c)
{
    // Zeroes the remaining fields too. The ohms test relies on value starting at 0 to show that
    // nothing was stored.
    ResistorSlot s{};
    s.bands[0] = a;
    s.bands[1] = b;
    s.bands[2] = c;
    return s;
}

TEST(BandToString, NamesAndOutOfRange)
{
    struct Case { u32 band; const char *name; };
    const Case cases[] = {
        {0, "Black"}, {1, "Brown"}, {9, "White"}, {10, "Gold"}, {11, "Silver"},
        {12, "ERROR"}, {4294967295u, "ERROR"},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(bandToString(c.band), c.name) << c.band;
}

TEST(ResistorToOhms, SinglePrecisionAndTruncation)
{
    // The first two bands are digits and the third picks the multiplier: 4, 7, 0 is 47 x 1, while
    // 4, 7, 10 is 47 x 0.1 = 4.7, cut to 4.
    struct Case { u32 a, b, c; u64 ohms; };
    const Case cases[] = {
        {1, 0, 2, 1000},
        {4, 7, 0, 47},
        {0, 0, 0, 0},
        // The big multipliers keep 24 significant bits: the game shows these figures.
        {9, 9, 9, 99000000512ull},
        {4, 3, 8, 4300000256ull},
        // Gold and Silver give fractions, which lose their fractional part.
        {4, 7, 10, 4},
        {1, 0, 11, 0},
    };
    for (const Case &c : cases) {
        ResistorSlot s = withBands(c.a, c.b, c.c);
        EXPECT_EQ(resistorToOhms(s), c.ohms) << c.a << " " << c.b << " " << c.c;
        EXPECT_EQ(s.value, 0u) << "resistorToOhms stores nothing";
    }
    EXPECT_EQ(resistorMultipliers[10], 0.1f);
    EXPECT_EQ(resistorMultipliers[11], 0.01f);
}

TEST(ResistorSuffixString, UnitsAndScaledValues)
{
    // The scaled number drops its remainder, so 2200 gives 2 and 999999 gives 999 KOhm, not 1
    // MOhm.
    struct Case { u64 value; u64 scaled; const char *unit; };
    const Case cases[] = {
        {0, 0, "Ohm"},        {999, 999, "Ohm"},          {1000, 1, "KOhm"},
        {2200, 2, "KOhm"},    {999999, 999, "KOhm"},      {1000000, 1, "MOhm"},
        {99000000512ull, 99000, "MOhm"},
    };
    for (const Case &c : cases) {
        ResistorSlot s{};
        s.value = c.value;
        EXPECT_EQ(resistorSuffixString(s), c.scaled) << c.value;
        ASSERT_NE(s.unit, nullptr);
        EXPECT_STREQ(s.unit, c.unit) << c.value;
        EXPECT_EQ(s.value, c.value);
    }
}

TEST(SolutionTable, EveryRowsBandsGiveItsResistance)
{
    struct Row { const char *label; u64 ohms; };
    const Row rows[20] = {
        {"1 KOhm", 1000},     {"2.2 KOhm", 2200},    {"10 KOhm", 10000},   {"47 Ohm", 47},
        {"3.3 MOhm", 3300000}, {"720 Ohm", 720},      {"330 Ohm", 330},     {"220 Ohm", 220},
        {"22 Ohm", 22},       {"10 Ohm", 10},        {"15 KOhm", 15000},   {"1.5 KOhm", 1500},
        {"12 KOhm", 12000},   {"150 KOhm", 150000},  {"100 KOhm", 100000}, {"1 MOhm", 1000000},
        {"820 Ohm", 820},     {"750 Ohm", 750},      {"470 Ohm", 470},     {"4.7 KOhm", 4700},
    };
    for (int i = 0; i < 20; i++) {
        EXPECT_STREQ(sln[i].label, rows[i].label) << "row " << i;
        ResistorSlot s = withBands(sln[i].bands[0], sln[i].bands[1], sln[i].bands[2]);
        EXPECT_EQ(resistorToOhms(s), rows[i].ohms) << "row " << i;
        // The third band is the power of ten; the largest target, 3.3 MOhm, is 33 x 10^5 and needs
        // no more than 5.
        EXPECT_LE(sln[i].bands[2], 5u) << "row " << i;
    }
}

// The n-th number rand() gives after srand(seed), counting from 1.
int nth_draw(unsigned seed, int n)
{
    srand(seed);
    int v = 0;
    for (int i = 0; i < n; i++)
        v = rand();
    return v;
}

// Over many seeds: one to four resistors (each size met), twenty countdown steps each, one
// line each, every resistor whole on the bench and below the one before, a target from the
// table, the slot's own bands and value kept, the rest of the slots untouched; and the job
// takes one draw for its size and two per resistor, no more.
TEST(GenerateResistors, JobsStayOnTheBenchAndTakeTheirDraws)
{
    GSTEXTURE tex{};
    tex.Width = 100;
    tex.Height = 30;
    bool sizes_seen[RESISTOR_SLOTS + 1] = {};
    for (unsigned seed = 1; seed <= 200; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        ResistorSlot slots[RESISTOR_SLOTS];
        clearResistors(slots);
        for (ResistorSlot &slot : slots) {
            slot.bands[0] = 3;
            slot.bands[1] = 3;
            slot.bands[2] = 1;
            slot.value = 330;
        }
        u32 timeLeft = 0;
        srand(seed);
        std::string out = gamefix::capture_stdout([&] { generateResistors(slots, tex, timeLeft); });
        const int next = rand();

        int count = 0;
        while (count < RESISTOR_SLOTS && slots[count].active)
            count++;
        ASSERT_GE(count, 1);
        sizes_seen[count] = true;
        EXPECT_EQ(timeLeft, u32(20 * count));
        std::string lines;
        for (int i = 0; i < count; i++)
            lines += "Generating resistor " + std::to_string(i) + "\n";
        EXPECT_EQ(out, lines);
        for (int i = 0; i < count; i++) {
            SCOPED_TRACE("slot " + std::to_string(i));
            const ResistorSlot &slot = slots[i];
            EXPECT_EQ(slot.active, 1);
            EXPECT_EQ(slot.width, 100);
            EXPECT_EQ(slot.height, 30);
            // Within the bench's span of x and whole on the screen.
            EXPECT_GE(slot.x, 70.0f);
            EXPECT_LE(slot.x, 169.0f);
            EXPECT_GE(slot.y, 0.0f);
            EXPECT_LE(slot.y + float(slot.height), 448.0f);
            if (i > 0) {
                EXPECT_GE(slot.y, slots[i - 1].y + float(slots[i - 1].height)) << "overlaps";
            }
            EXPECT_GE(slot.target, sln);
            EXPECT_LT(slot.target, sln + 20);
            EXPECT_STREQ(slot.unit, "Ohm");
            EXPECT_EQ(slot.value, 330u);
            EXPECT_EQ(slot.bands[0], 3u);
            EXPECT_EQ(slot.bands[2], 1u);
        }
        for (int i = count; i < RESISTOR_SLOTS; i++) {
            EXPECT_EQ(slots[i].active, 0) << "slot " << i << " is not part of the job";
            EXPECT_EQ(slots[i].unit, nullptr) << "slot " << i << " is not part of the job";
        }
        EXPECT_EQ(next, nth_draw(seed, 1 + 2 * count + 1)) << "1 + 2 x count draws, no more";
    }
    for (int n = 1; n <= RESISTOR_SLOTS; n++)
        EXPECT_TRUE(sizes_seen[n]) << "no job of " << n;
}

TEST(ClearResistors, AllFourSlotsToZero)
{
    ResistorSlot slots[RESISTOR_SLOTS];
    // Fills the slots with non-zero bytes first, so that a byte left untouched shows up in the
    // comparison.
    memset(slots, 0x5a, sizeof slots);
    clearResistors(slots);
    ResistorSlot zero[RESISTOR_SLOTS];
    memset(zero, 0, sizeof zero);
    EXPECT_EQ(memcmp(slots, zero, sizeof slots), 0);
    EXPECT_EQ(slots[3].target, nullptr);
    EXPECT_EQ(slots[2].unit, nullptr);
}

}  // namespace
