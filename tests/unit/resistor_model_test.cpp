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

struct Job {
    int r;
    int rx[4];
    int rt[4];
    int next;   // the draw after the job's own
};

// Replays the job's draws from the same seed.
Job replay(unsigned seed)
{
    srand(seed);
    Job j{};
    j.r = rand();
    // The first draw decides the count, 1 to 4, which keeps i inside both arrays. Position comes
    // before target for each resistor; swapping the two draws would exchange their values.
    for (int i = 0; i < j.r % 4 + 1; i++) {
        j.rx[i] = rand();
        j.rt[i] = rand();
    }
    j.next = rand();
    return j;
}

TEST(GenerateResistors, JobSizePositionsTargetsAndLines)
{
    GSTEXTURE tex{};
    tex.Width = 100;
    tex.Height = 30;
    // The smallest and the largest job: one resistor and four.
    for (int want : {0, 3}) {
        SCOPED_TRACE("r % 4 = " + std::to_string(want));
        unsigned seed = gamefix::seedWhere([want] { return rand() % 4 == want; });
        Job j = replay(seed);
        int count = want + 1;

        ResistorSlot slots[RESISTOR_SLOTS];
        clearResistors(slots);
        // Bands and value are the slot's own: a new job leaves them as they were.
        slots[0].bands[0] = 3;
        slots[0].bands[1] = 3;
        slots[0].bands[2] = 1;
        slots[0].value = 330;
        u32 timeLeft = 0;
        // The replay has used up draws, so the generator goes back to the start of the same
        // sequence.
        srand(seed);
        std::string out = gamefix::capture_stdout([&] { generateResistors(slots, tex, timeLeft); });

        EXPECT_EQ(timeLeft, u32(20 * count));
        std::string lines;
        for (int i = 0; i < count; i++)
            lines += "Generating resistor " + std::to_string(i) + "\n";
        EXPECT_EQ(out, lines);
        for (int i = 0; i < count; i++) {
            const ResistorSlot &s = slots[i];
            EXPECT_EQ(s.active, 1);
            // Rows are 70 apart from 130 down: 130, 200, 270, 340.
            EXPECT_EQ(s.y, float(130 + 70 * i));
            EXPECT_EQ(s.x, float(j.rx[i] % 100 + 70));
            EXPECT_GE(s.x, 70.0f);
            EXPECT_LE(s.x, 169.0f);
            EXPECT_EQ(s.width, 100);
            EXPECT_EQ(s.height, 30);
            EXPECT_EQ(s.target, &sln[j.rt[i] % 20]);
            ASSERT_NE(s.unit, nullptr);
        }
        // The unit follows from the 330 already in the slot, not from the new target.
        EXPECT_STREQ(slots[0].unit, "Ohm");
        EXPECT_EQ(slots[0].value, 330u);
        EXPECT_EQ(slots[0].bands[0], 3u);
        EXPECT_EQ(slots[0].bands[2], 1u);
        for (int i = count; i < RESISTOR_SLOTS; i++)
            EXPECT_EQ(slots[i].active, 0) << "slot " << i << " is not part of the job";
        // 1 + 2 x count draws, no more.
        EXPECT_EQ(rand(), j.next);
    }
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
