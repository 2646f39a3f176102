// SPDX-License-Identifier: MIT
// The repair scene: legend, blown resistors with their bands, band editing, the check, the clock.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "console/lesson.h"
#include "game/context.h"

// The text buffers keep their prefixes ("Value: ", "Time Left: "); the scene writes behind them.
constexpr int VALUE_PREFIX = 7;
constexpr int TIME_PREFIX = 11;
constexpr size_t VALUE_TEXT_SIZE = sizeof(GameContext::valueText);
constexpr size_t TIME_TEXT_SIZE = sizeof(GameContext::timeText);

constexpr float TEXT_SCALE = 0.6f;

// The countdown steps when these bits of the frame counter are all 0: every 64th frame, or
// every 128th in a relaxed practice.
u8 countdownMask = 63;

static const char instructions[] = "Use the cursor to select\nresistors and the X button\n"
                                   "to select a value.\nPress start when finished.";

// One row of the colour-code legend. The texts are 25 characters wide so the figures line up
// in the monospaced font; the rows do not follow the screen height and end at 502.
struct LegendRow {
    float top, bottom;
    u64 Palette::*rowColour;
    u64 Palette::*textColour;
    float textY;
    const char *text;
};

static const LegendRow legend[12] = {
    {26, 64, &Palette::colBlack, &Palette::colWhite, 38, "      0, 0          1 Ohm"},
    {64, 102, &Palette::colBrown, &Palette::colBlack, 76, "      1, 1         10 Ohm"},
    {104, 142, &Palette::colRed, &Palette::colBlack, 116, "      2, 2        100 Ohm"},
    {144, 182, &Palette::colOrange, &Palette::colBlack, 156, "      3, 3         1 KOhm"},
    {184, 222, &Palette::colYellow, &Palette::colBlack, 196, "      4, 4        10 KOhm"},
    {224, 262, &Palette::colGreen, &Palette::colBlack, 236, "      5, 5       100 KOhm"},
    {264, 302, &Palette::colBlue, &Palette::colBlack, 276, "      6, 6         1 MOhm"},
    {304, 342, &Palette::colViolet, &Palette::colBlack, 316, "      7, 7        10 MOhm"},
    {344, 382, &Palette::colGrey, &Palette::colBlack, 356, "      8, 8       100 MOhm"},
    {384, 422, &Palette::colWhite, &Palette::colBlack, 396, "      9, 9         1 GOhm"},
    {424, 462, &Palette::colGold, &Palette::colBlack, 436, "                  0.1 Ohm"},
    {464, 502, &Palette::colSilver, &Palette::colBlack, 476, "                 0.01 Ohm"},
};
static const char legendHeader[] = "Bands 1, 2   *   3rd Band";

// Panels, legend rows and stripes carry alpha 128, which blend mode 1 would make invisible:
// they are drawn with the output taken straight from the source.
static void opaqueState(GSGLOBAL *gsGlobal)
{
    gsKit_set_test(gsGlobal, GS_ATEST_OFF);
    gsKit_set_primalpha(gsGlobal, 42, 0);
}

// Textures store inverted alpha, so mode 1 shows opaque texels and lets the rest through.
static void blendedState(GSGLOBAL *gsGlobal)
{
    gsKit_set_test(gsGlobal, GS_ATEST_ON);
    gsKit_set_primalpha(gsGlobal, 1, 0);
}

// The job is slot 0 onward up to the first inactive slot.
static int jobLength(const ResistorSlot *resistors)
{
    int n = 0;
    while (n < RESISTOR_SLOTS && resistors[n].active != 0)
        n++;
    return n;
}

void editSelectedResistor(ResistorSlot *selected, u32 pressed)
{
    if (selected == nullptr)
        return;
    ResistorSlot &r = *selected;
    if ((pressed & BTN_LEFT) && r.selectedBand > 0)
        r.selectedBand--;
    if ((pressed & BTN_RIGHT) && r.selectedBand < 2)
        r.selectedBand++;
    // Down raises and Up lowers the band picked above; bands stay within the digits 0..9, so
    // Gold and Silver cannot be set.
    u32 &band = r.bands[r.selectedBand < 3 ? r.selectedBand : 0];
    if ((pressed & BTN_DOWN) && band < 9) {
        band = band + 1;
        r.value = resistorToOhms(r);
    }
    if ((pressed & BTN_UP) && band != 0) {
        band = band - 1;
        r.value = resistorToOhms(r);
    }
}

// Only the bands count: equal resistance with other bands is a wrong repair.
static int matchesTarget(const ResistorSlot &slot)
{
    if (slot.target == nullptr)
        return 0;
    for (int k = 0; k < 3; k++) {
        if (slot.bands[k] != slot.target->bands[k])
            return 0;
    }
    return 1;
}

// What a check found, for the lesson service: each resistor of a good repair, or how many
// were wrong.
static void reportCheck(const ResistorSlot *resistors, int n, int wrong)
{
    LessonEvent event = {};
    if (wrong > 0) {
        event.kind = LESSON_BUZZ;
        event.count = (u32)wrong;
        lessonReport(&event);
        return;
    }
    for (int i = 0; i < n; i++) {
        event.kind = LESSON_FIXED;
        for (int k = 0; k < 3; k++)
            event.bands[k] = resistors[i].bands[k];
        event.label = resistors[i].target != nullptr ? resistors[i].target->label : nullptr;
        lessonReport(&event);
    }
    event = LessonEvent{};
    event.kind = LESSON_REPAIRED;
    event.count = (u32)n;
    lessonReport(&event);
}

void handleRepairPad(u32 pressed, Player &player, ResistorSlot *resistors,
                     ResistorSlot *&selectedResistor, Bullet *bullets, audsrv_adpcm_t *samples)
{
    if (pressed & BTN_CROSS) {
        if (selectedResistor != nullptr) {
            // Deselecting ends the frame's handling: Triangle and Start are not looked at.
            selectedResistor = nullptr;
            return;
        }
        // The cursor picks with the top-left quarter of its sprite.
        float halfW = (float)(player.width / 2);
        float halfH = (float)(player.height / 2);
        int n = jobLength(resistors);
        for (int i = 0; i < n; i++) {
            ResistorSlot &s = resistors[i];
            if (s.x < player.x + halfW && player.x < s.x + (float)s.width &&
                s.y < player.y + halfH && player.y < s.y + (float)s.height) {
                audsrv_ch_play_adpcm(-1, &samples[SFX_UI]);
                selectedResistor = &s;
                s.selectedBand = 0;
                break;
            }
        }
    }

    if (pressed & BTN_TRIANGLE)
        selectedResistor = nullptr;

    if (pressed & BTN_START) {
        int count = 0;
        int matching = 0;
        int n = jobLength(resistors);
        for (int i = 0; i < n; i++) {
            count++;
            matching += matchesTarget(resistors[i]);
        }
        reportCheck(resistors, n, count - matching);
        if (matching == count) {
            selectedResistor = nullptr;
            scn = SCENE_FLIGHT;
            clearResistors(resistors);
            memset(bullets, 0, sizeof(Bullet) * BULLET_SLOTS);
            audsrv_ch_play_adpcm(-1, &samples[SFX_SUCCESS]);
        } else {
            audsrv_ch_play_adpcm(-1, &samples[SFX_UI]);
        }
    }
}

static void drawLegend(GSGLOBAL *gsGlobal, GSFONTM *romFont, const Palette &palette)
{
    float left = (float)(gsGlobal->Width / 2 + 12);
    float right = (float)(gsGlobal->Width - 12);
    for (const LegendRow &row : legend)
        gsKit_prim_sprite(gsGlobal, left, row.top, right, row.bottom, 1, palette.*row.rowColour);

    blendedState(gsGlobal);

    gsKit_fontm_print_scaled(gsGlobal, romFont, left, 15.0f, 2, TEXT_SCALE, palette.colWhite,
                             legendHeader);
    for (const LegendRow &row : legend)
        gsKit_fontm_print_scaled(gsGlobal, romFont, left, row.textY, 2, TEXT_SCALE,
                                 palette.*row.textColour, row.text);
}

static void drawMessage(GSGLOBAL *gsGlobal, GSFONTM *romFont, const Palette &palette,
                        ResistorSlot *selected, char *valueText)
{
    const char *message = instructions;
    if (selected != nullptr) {
        ResistorSlot &r = *selected;
        u64 scaled = resistorSuffixString(r);
        snprintf(&valueText[VALUE_PREFIX], VALUE_TEXT_SIZE - VALUE_PREFIX,
                 "%" PRIu64 " %s\n(%" PRIu64 " Ohm)\n%s %s %s", scaled, r.unit, r.value,
                 bandToString(r.bands[0]), bandToString(r.bands[1]), bandToString(r.bands[2]));
        message = valueText;
    }
    gsKit_fontm_print_scaled(gsGlobal, romFont, 22.0f, 15.0f, 1, TEXT_SCALE, palette.colWhite,
                             message);
}

static void drawResistor(GSGLOBAL *gsGlobal, GSFONTM *romFont, const Palette &palette,
                         const u64 *const *bandColours, const ResistorSlot &s,
                         const GSTEXTURE &resistorTexture)
{
    float w = (float)s.width;
    float h = (float)s.height;
    gsKit_prim_sprite_texture_3d(gsGlobal, &resistorTexture, s.x, s.y, 1, 0.0f, 0.0f, s.x + w,
                                 s.y + h, 1, w, h, palette.colNeutral);

    opaqueState(gsGlobal);
    for (int j = 0; j < 3; j++) {
        // The editor keeps bands within 0..9; a value past the table is drawn black.
        u32 band = s.bands[j] < 12 ? s.bands[j] : 0;
        float x = s.x + 36.0f + 8.0f * (float)j;
        gsKit_prim_sprite(gsGlobal, x, s.y + 5.0f, x + 4.0f, s.y + h - 4.0f, 1,
                          *bandColours[band]);
    }
    blendedState(gsGlobal);

    if (s.target != nullptr)
        gsKit_fontm_print_scaled(gsGlobal, romFont, s.x + 15.0f, s.y - 14.0f, 1, TEXT_SCALE,
                                 palette.colWhite, s.target->label);
}

void renderRepairScene(GSGLOBAL *gsGlobal, GSFONTM *romFont, const Palette &palette,
                       const u64 *const *bandColours, ResistorSlot *resistors,
                       ResistorSlot *&selectedResistor, const GSTEXTURE &resistorTexture,
                       const GSTEXTURE &cursorTexture, Player &player, char *valueText,
                       char *timeText, u32 &timeLeft, u8 frameCounter)
{
    const int W = gsGlobal->Width;
    const int H = gsGlobal->Height;

    opaqueState(gsGlobal);
    gsKit_clear(gsGlobal, palette.colBackground);
    gsKit_prim_sprite(gsGlobal, 10.0f, 10.0f, (float)(W / 2), (float)(H - 10), 0, palette.colPanel);
    gsKit_prim_sprite(gsGlobal, (float)(W / 2 + 10), 10.0f, (float)(W - 10), (float)(H - 10), 0,
                      palette.colBlack);

    drawLegend(gsGlobal, romFont, palette);

    drawMessage(gsGlobal, romFont, palette, selectedResistor, valueText);

    int n = jobLength(resistors);
    for (int i = 0; i < n; i++)
        drawResistor(gsGlobal, romFont, palette, bandColours, resistors[i], resistorTexture);

    // Drawn before this frame's decrement, so the last number shown is 1.
    gsKit_fontm_print_scaled(gsGlobal, romFont, 22.0f, (float)(H - 30), 1, TEXT_SCALE,
                             palette.colWhite, timeText);

    if (selectedResistor == nullptr) {
        float cw = (float)cursorTexture.Width;
        float ch = (float)cursorTexture.Height;
        gsKit_prim_sprite_texture_3d(gsGlobal, &cursorTexture, player.x, player.y, 4, 0.0f, 0.0f,
                                     player.x + cw, player.y + ch, 4, cw, ch, palette.colNeutral);
    }

    // One countdown step every 64 frames (128 relaxed). A clock already at 0 must not wrap round to a
    // countdown of four billion steps.
    if ((frameCounter & countdownMask) == 0 && timeLeft > 0) {
        timeLeft = timeLeft - 1;
        snprintf(&timeText[TIME_PREFIX], TIME_TEXT_SIZE - TIME_PREFIX, "%u", timeLeft);
    }

    if (timeLeft == 0) {
        scn = SCENE_GAME_OVER;
        selectedResistor = nullptr;
        // The next job must start from cleared slots, as it does after a good repair: left
        // alone, the old bands would carry over and slots beyond the new job's size would
        // stay in it, shown and checked, with no time allowed for them.
        clearResistors(resistors);
    }
}
