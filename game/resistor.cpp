// SPDX-License-Identifier: MIT
// The resistor model: band names and multipliers, the conversions, the target table, new jobs.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/context.h"

// Single precision on purpose: the big multipliers keep only 24 significant bits, which is
// the resistance the game shows and checks against.
const float resistorMultipliers[12] = {
    1.0f,          10.0f,          100.0f,          1000.0f,
    10000.0f,      100000.0f,      1000000.0f,      10000000.0f,
    100000000.0f,  1000000000.0f,  0.1f,            0.01f,
};

// The twenty targets a job draws from; every label agrees with its bands.
const SolutionEntry sln[20] = {
    {"1 KOhm", {1, 0, 2}},   {"2.2 KOhm", {2, 2, 2}}, {"10 KOhm", {1, 0, 3}},
    {"47 Ohm", {4, 7, 0}},   {"3.3 MOhm", {3, 3, 5}}, {"720 Ohm", {7, 2, 1}},
    {"330 Ohm", {3, 3, 1}},  {"220 Ohm", {2, 2, 1}},  {"22 Ohm", {2, 2, 0}},
    {"10 Ohm", {1, 0, 0}},   {"15 KOhm", {1, 5, 3}},  {"1.5 KOhm", {1, 5, 2}},
    {"12 KOhm", {1, 2, 3}},  {"150 KOhm", {1, 5, 4}}, {"100 KOhm", {1, 0, 4}},
    {"1 MOhm", {1, 0, 5}},   {"820 Ohm", {8, 2, 1}},  {"750 Ohm", {7, 5, 1}},
    {"470 Ohm", {4, 7, 1}},  {"4.7 KOhm", {4, 7, 2}},
};

static const char *const bandNames[12] = {
    "Black", "Brown", "Red",   "Orange", "Yellow", "Green",
    "Blue",  "Violet", "Grey", "White",  "Gold",   "Silver",
};

const char *bandToString(u32 band)
{
    if (band >= 12)
        return "ERROR";
    return bandNames[band];
}

u64 resistorToOhms(const ResistorSlot &slot)
{
    u32 n = slot.bands[0] * 10 + slot.bands[1];
    // The band editor keeps the multiplier within 0..9; refuse to read past the table anyway.
    u32 m = slot.bands[2] < 12 ? slot.bands[2] : 0;
    float p = (float)n * resistorMultipliers[m];
    return (u64)p;
}

u64 resistorSuffixString(ResistorSlot &slot)
{
    u64 v = slot.value;
    if (v >= 1000000) {
        slot.unit = "MOhm";
        return v / 1000000;
    }
    if (v < 1000) {
        slot.unit = "Ohm";
        return v;
    }
    slot.unit = "KOhm";
    return v / 1000;
}

void generateResistors(ResistorSlot *resistors, const GSTEXTURE &resistorTexture, u32 &timeLeft)
{
    int r = rand();
    int count = r % 4 + 1;
    // Twenty countdown steps per resistor, set before any slot is written.
    timeLeft = (u32)((r % 4) * 20 + 20);
    for (int i = 0; i < count; i++) {
        ResistorSlot &slot = resistors[i];
        int rx = rand();
        printf("Generating resistor %d\n", i);
        slot.active = 1;
        slot.y = (float)(130 + 70 * i);
        slot.width = (s32)resistorTexture.Width;
        slot.height = (s32)resistorTexture.Height;
        slot.x = (float)(rx % 100 + 70);
        // Only the unit is refreshed: bands and value stay as the slot held them.
        resistorSuffixString(slot);
        int rt = rand();
        slot.target = &sln[rt % 20];
    }
}

void clearResistors(ResistorSlot *resistors)
{
    for (int i = 0; i < RESISTOR_SLOTS; i++)
        memset(&resistors[i], 0, sizeof(resistors[i]));
}
