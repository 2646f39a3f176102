// SPDX-License-Identifier: MIT
// Composes "faraway", the background tune, and writes it as a FastTracker 2 XM module.
//
// Nine channels: a soft lead and its echo, a plucked arpeggio, a three-voice pad, a bass,
// drums and hats, over about a minute before the order list starts again. Every instrument is
// synthesised here. The tune uses no vibrato or tremolo (and so no random waveform): the
// music player would otherwise call rand(), which the game keeps for its own draws.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/tool_io.h"

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr int CHANNELS = 9;
constexpr int ROWS = 64;
constexpr int SPEED = 6;      // ticks per row
constexpr int BPM = 96;       // so one row is 0.156 s and one pattern 10 s
// A sample played at C-4 with relative note +24 runs at 4 x 8363 Hz.
constexpr double SAMPLE_RATE = 8363.0 * 4;
constexpr int REL_NOTE = 24;
constexpr int KEY_OFF = 97;

enum Channel { CH_LEAD, CH_ARP, CH_PAD1, CH_PAD2, CH_PAD3, CH_BASS, CH_DRUM, CH_HAT, CH_ECHO };
enum Ins { INS_LEAD = 1, INS_PLUCK, INS_PAD, INS_BASS, INS_KICK, INS_SNARE, INS_HAT };

// ---- instruments -------------------------------------------------------------------------

struct EnvPoint {
    uint16_t x, y;
};

struct Instrument {
    std::string name;
    std::vector<int16_t> data;
    uint32_t loop_start = 0, loop_len = 0;   // in samples; loop_len 0: no loop
    uint8_t volume = 64;
    int8_t finetune = 0;
    std::vector<EnvPoint> env;               // empty: no volume envelope
    int sustain = -1;
    uint16_t fadeout = 0;
};

struct Lcg {
    uint32_t s;
    double next()
    {
        s = s * 1664525u + 1013904223u;
        return (s >> 8) / double(1 << 24) * 2 - 1;
    }
};

std::vector<int16_t> to_pcm(const std::vector<double> &x, double peak)
{
    double m = 1e-9;
    for (double v : x) m = std::max(m, std::fabs(v));
    std::vector<int16_t> out(x.size());
    for (size_t i = 0; i < x.size(); i++) out[i] = int16_t(std::lround(x[i] / m * peak * 32767));
    return out;
}

// A loop of `len` samples built from partials that each make a whole number of cycles in
// it, so the loop joins without a click. `cycles` are the fundamentals (several of them
// detune against each other for a slow chorus), amp(h) the strength of harmonic h.
std::vector<int16_t> additive_loop(int len, const std::vector<int> &cycles, double max_hz,
                                   double (*amp)(int), uint32_t seed)
{
    std::vector<double> x(len, 0.0);
    Lcg rnd{seed};
    for (int k : cycles)
        for (int h = 1;; h++) {
            const double hz = double(h) * k * SAMPLE_RATE / len;
            if (hz > max_hz) break;
            const double a = amp(h);
            const double phase = rnd.next() * PI;
            for (int i = 0; i < len; i++) x[i] += a * std::sin(2 * PI * double(h) * k * i / len + phase);
        }
    return to_pcm(x, 0.9);
}

double pad_amp(int h) { return 1.0 / h / (1 + (h / 5.0) * (h / 5.0)); }
double lead_amp(int h) { return h == 1 ? 1 : h == 2 ? 0.22 : h == 3 ? 0.14 : h == 4 ? 0.04 : 0; }
double pluck_amp(int h) { return h == 1 ? 1 : h == 2 ? 0.35 : h == 3 ? 0.1 : h == 4 ? 0.18 : 0; }
double bass_amp(int h) { return 1.0 / std::pow(h, 1.6) * (h % 2 ? 1 : 0.6); }

// Loops are 128 samples per cycle of C-4; that tunes them 2 cents flat, which the fine
// tune of +2/128 of a semitone puts right.
constexpr int CYCLE = 128;
constexpr int8_t TUNE = 2;

std::vector<int16_t> kick()
{
    std::vector<double> x(size_t(0.42 * SAMPLE_RATE));
    double ph = 0;
    for (size_t i = 0; i < x.size(); i++) {
        double t = i / SAMPLE_RATE;
        ph += 2 * PI * (44 + 120 * std::exp(-t * 28)) / SAMPLE_RATE;
        x[i] = std::sin(ph) * std::exp(-t * 6.5) * std::min(1.0, t * 3000);
    }
    return to_pcm(x, 0.95);
}

std::vector<int16_t> snare()
{
    std::vector<double> x(size_t(0.28 * SAMPLE_RATE));
    Lcg rnd{12345};
    double lp = 0, ph = 0;
    for (size_t i = 0; i < x.size(); i++) {
        double t = i / SAMPLE_RATE;
        lp += 0.35 * (rnd.next() - lp);
        ph += 2 * PI * 190 / SAMPLE_RATE;
        x[i] = (lp * 1.4 * std::exp(-t * 15) + 0.6 * std::sin(ph) * std::exp(-t * 28)) * std::min(1.0, t * 4000);
    }
    return to_pcm(x, 0.9);
}

std::vector<int16_t> hat()
{
    std::vector<double> x(size_t(0.07 * SAMPLE_RATE));
    Lcg rnd{777};
    double lp = 0;
    for (size_t i = 0; i < x.size(); i++) {
        double t = i / SAMPLE_RATE;
        double n = rnd.next();
        lp += 0.5 * (n - lp);
        x[i] = (n - lp) * std::exp(-t * 90);
    }
    return to_pcm(x, 0.8);
}

std::vector<Instrument> instruments()
{
    std::vector<Instrument> v(7);
    v[0] = {"soft lead", additive_loop(CYCLE * 256, {256, 257}, 6000, lead_amp, 1), 0, CYCLE * 256, 46, TUNE,
            {{0, 0}, {3, 64}, {14, 46}, {40, 40}}, 3, 900};
    v[1] = {"pluck", additive_loop(CYCLE * 2, {2}, 8000, pluck_amp, 2), 0, CYCLE * 2, 30, TUNE,
            {{0, 64}, {4, 34}, {18, 14}, {60, 0}}, -1, 0};
    v[2] = {"pad", additive_loop(CYCLE * 128, {127, 128, 129}, 5000, pad_amp, 3), 0, CYCLE * 128, 30, TUNE,
            {{0, 0}, {20, 44}, {48, 56}}, 2, 400};
    v[3] = {"bass", additive_loop(CYCLE, {1}, 4000, bass_amp, 4), 0, CYCLE, 54, TUNE,
            {{0, 64}, {6, 46}, {30, 38}}, 2, 1500};
    v[4] = {"kick", kick(), 0, 0, 58, 0, {}, -1, 0};
    v[5] = {"snare", snare(), 0, 0, 40, 0, {}, -1, 0};
    v[6] = {"hat", hat(), 0, 0, 16, 0, {}, -1, 0};
    return v;
}

// ---- the score -----------------------------------------------------------------------

struct Cell {
    uint8_t note = 0, ins = 0, vol = 0, fx = 0, param = 0;
};
using Pattern = std::vector<Cell>;   // ROWS x CHANNELS

// "C-4" style names: A4, C#5, Bb3. Returns the XM note number (C-0 = 1), 0 when malformed.
int note_of(const std::string &s)
{
    static const int base[7] = {9, 11, 0, 2, 4, 5, 7};   // A B C D E F G
    if (s.size() < 2 || s[0] < 'A' || s[0] > 'G') return 0;
    int n = base[s[0] - 'A'];
    size_t i = 1;
    if (s[i] == '#') n++, i++;
    else if (s[i] == 'b') n--, i++;
    if (i + 1 != s.size() || s[i] < '0' || s[i] > '8') return 0;
    return (s[i] - '0') * 12 + n + 1;
}

struct Chord {
    const char *pad[3];
    const char *bass;
    const char *arp[4];
};
const Chord AM = {{"A3", "C4", "E4"}, "A2", {"A4", "C5", "E5", "A5"}};
const Chord F = {{"A3", "C4", "F4"}, "F2", {"F4", "A4", "C5", "F5"}};
const Chord C = {{"G3", "C4", "E4"}, "C3", {"E4", "G4", "C5", "E5"}};
const Chord G = {{"G3", "B3", "D4"}, "G2", {"D4", "G4", "B4", "D5"}};
const Chord DM = {{"A3", "D4", "F4"}, "D3", {"D4", "F4", "A4", "D5"}};
const Chord E = {{"G#3", "B3", "E4"}, "E2", {"E4", "G#4", "B4", "E5"}};

struct Section {
    const Chord *chords[4];
    const char *lead[4];       // one bar of 16 rows each: note names, "." or "==" (release)
    bool drums, arp, groove, snare;
};

const char *const REST = ". . . . . . . . . . . . . . . .";

const Section SONG[] = {
    // Intro: the pad and the bass alone, the arpeggio fading in.
    {{&AM, &F, &C, &G}, {REST, REST, REST, REST}, false, true, false, false},
    {{&AM, &F, &C, &G}, {REST, REST, REST, REST}, true, true, true, true},
    {{&AM, &F, &C, &G},
     {"A4 . . . . . . . C5 . . . E5 . . .", "F5 . . . E5 . . . C5 . . . A4 . . .",
      "G4 . . . C5 . . . E5 . . . D5 . C5 .", "D5 . . . . . . . B4 . . . G4 . . ."},
     true, true, true, true},
    {{&DM, &AM, &F, &E},
     {"F5 . . . . . . . E5 . . . D5 . . .", "C5 . . . . . . . E5 . . . A4 . . .",
      "A4 . . . C5 . . . F5 . . . E5 . . .", "E5 . . . . . . . . . . . G#4 . B4 ."},
     true, true, true, true},
    {{&AM, &F, &C, &G},
     {"A4 . . . . . . . C5 . . . E5 . A5 .", "G5 . . . F5 . . . E5 . . . C5 . . .",
      "E5 . . . D5 . . . C5 . . . D5 . E5 .", "D5 . . . . . . . . . . . == . . ."},
     true, true, true, true},
    // Outro: thinning out towards the intro again.
    {{&F, &G, &AM, &AM},
     {"C5 . . . . . . . A4 . . . . . . .", "B4 . . . . . . . D5 . . . . . . .",
      "E5 . . . . . . . . . . . . . . .", ". . . . . . . . == . . . . . . ."},
     true, true, true, false},
};
constexpr int SECTIONS = int(sizeof SONG / sizeof SONG[0]);

bool fill_pattern(const Section &s, int index, Pattern &p)
{
    p.assign(ROWS * CHANNELS, Cell{});
    auto at = [&](int row, int ch) -> Cell & { return p[size_t(row) * CHANNELS + ch]; };
    auto put = [&](int row, int ch, const char *name, int ins, int vol, int shift = 0) {
        int n = note_of(name);
        if (n == 0) return false;
        Cell &c = at(row, ch);
        c.note = uint8_t(n + shift);
        c.ins = uint8_t(ins);
        c.vol = uint8_t(0x10 + vol);
        return true;
    };
    bool ok = true;
    for (int bar = 0; bar < 4; bar++) {
        const Chord &ch = *s.chords[bar];
        const int r0 = bar * 16;
        // A pad voice that keeps its note into the next chord is held, not struck again, so
        // the pad swells only where the harmony moves (each pattern strikes its first chord).
        for (int v = 0; v < 3; v++) {
            if (bar == 0 || std::strcmp(s.chords[bar - 1]->pad[v], ch.pad[v]) != 0)
                ok = put(r0, CH_PAD1 + v, ch.pad[v], INS_PAD, 64) && ok;
        }
        if (s.groove) {
            ok = put(r0, CH_BASS, ch.bass, INS_BASS, 64) && ok;
            ok = put(r0 + 6, CH_BASS, ch.bass, INS_BASS, 40) && ok;
            ok = put(r0 + 8, CH_BASS, ch.bass, INS_BASS, 52, 12) && ok;
            ok = put(r0 + 12, CH_BASS, ch.bass, INS_BASS, 46, 7) && ok;
        } else {
            ok = put(r0, CH_BASS, ch.bass, INS_BASS, 56) && ok;
        }
        if (s.arp) {
            static const int order[8] = {0, 1, 2, 3, 2, 1, 2, 3};
            // The intro brings the arpeggio in bar by bar.
            const int vol = s.drums ? 40 : 10 + 10 * bar;
            for (int k = 0; k < 8; k++) ok = put(r0 + 2 * k, CH_ARP, ch.arp[order[k]], INS_PLUCK, k % 2 ? vol - 8 : vol) && ok;
        }
        if (s.drums) {
            at(r0, CH_DRUM) = {uint8_t(note_of("C4")), INS_KICK, 0x10 + 64, 0, 0};
            at(r0 + 8, CH_DRUM) = {uint8_t(note_of("C4")), INS_KICK, 0x10 + 56, 0, 0};
            if (bar == 3) at(r0 + 10, CH_DRUM) = {uint8_t(note_of("C4")), INS_KICK, 0x10 + 40, 0, 0};
            if (s.snare) {
                at(r0 + 4, CH_DRUM) = {uint8_t(note_of("C4")), INS_SNARE, 0x10 + 60, 0, 0};
                at(r0 + 12, CH_DRUM) = {uint8_t(note_of("C4")), INS_SNARE, 0x10 + 60, 0, 0};
            }
        }
        for (int k = 0; k < 8; k++) {
            if (!s.drums && k % 2) continue;
            const int vol = k % 2 == 0 ? (s.drums ? 48 : 24) : 30;
            at(r0 + 2 * k, CH_HAT) = {uint8_t(note_of("C4")), INS_HAT, uint8_t(0x10 + vol), 0, 0};
        }
        // The lead line: one token per row.
        const char *line = s.lead[bar];
        int row = 0;
        for (const char *t = line; *t && row < 16;) {
            while (*t == ' ') t++;
            const char *e = t;
            while (*e && *e != ' ') e++;
            std::string tok(t, e);
            if (tok == "==") {
                at(r0 + row, CH_LEAD).note = KEY_OFF;
            } else if (tok != "." && !tok.empty()) {
                ok = put(r0 + row, CH_LEAD, tok.c_str(), INS_LEAD, 64) && ok;
            }
            if (!tok.empty()) row++;
            t = e;
        }
        if (row != 16) {
            std::fprintf(stderr, "make_music: section %d bar %d has %d rows, not 16\n", index, bar, row);
            ok = false;
        }
    }
    // Spread the voices across the stereo field: set panning on the first row (8xx).
    static const uint8_t pan[CHANNELS] = {0x70, 0xB8, 0x50, 0x80, 0xB0, 0x80, 0x80, 0xA0, 0xD0};
    for (int c = 0; c < CHANNELS; c++) {
        at(0, c).fx = 0x08;
        at(0, c).param = pan[c];
    }
    if (!ok) std::fprintf(stderr, "make_music: bad note in section %d\n", index);
    return ok;
}

// The lead again, a dotted eighth later, quieter and to the right: the tracker's way of
// giving a tune some distance. It runs over the whole song, so the end echoes into the start.
void add_echo(std::vector<Pattern> &patterns)
{
    constexpr int DELAY = 3;
    const int total = int(patterns.size()) * ROWS;
    auto cell = [&](int g, int ch) -> Cell & { return patterns[size_t(g / ROWS)][size_t(g % ROWS) * CHANNELS + ch]; };
    for (int g = 0; g < total; g++) {
        const Cell &lead = cell(g, CH_LEAD);
        if (!lead.note) continue;
        Cell &e = cell((g + DELAY) % total, CH_ECHO);
        e.note = lead.note;
        if (lead.note != KEY_OFF) {
            e.ins = INS_LEAD;
            e.vol = 0x10 + 22;
        }
    }
}

// ---- the XM file ---------------------------------------------------------------------

struct Out {
    std::vector<uint8_t> b;
    void u8(unsigned v) { b.push_back(uint8_t(v)); }
    void u16(unsigned v) { u8(v & 0xFF), u8(v >> 8); }
    void u32(uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); }
    void text(const char *s, size_t n)
    {
        size_t l = std::strlen(s);
        for (size_t i = 0; i < n; i++) u8(i < l ? uint8_t(s[i]) : 0);
    }
    void zeros(size_t n) { b.insert(b.end(), n, 0); }
};

void write_pattern(Out &o, const Pattern &p)
{
    Out data;
    for (const Cell &c : p) {
        // Packed cell: a mask byte saying which of the five fields follow.
        unsigned mask = 0x80 | (c.note ? 1 : 0) | (c.ins ? 2 : 0) | (c.vol ? 4 : 0) | (c.fx ? 8 : 0) |
                        (c.param ? 16 : 0);
        data.u8(mask);
        if (c.note) data.u8(c.note);
        if (c.ins) data.u8(c.ins);
        if (c.vol) data.u8(c.vol);
        if (c.fx) data.u8(c.fx);
        if (c.param) data.u8(c.param);
    }
    o.u32(9);                 // pattern header length
    o.u8(0);                  // packing type
    o.u16(ROWS);
    o.u16(unsigned(data.b.size()));
    o.b.insert(o.b.end(), data.b.begin(), data.b.end());
}

void write_instrument(Out &o, const Instrument &in)
{
    o.u32(263);
    o.text(in.name.c_str(), 22);
    o.u8(0);
    o.u16(1);                 // one sample
    o.u32(40);                // sample header size
    o.zeros(96);              // every note plays sample 0
    for (int i = 0; i < 12; i++) {
        EnvPoint pt = i < int(in.env.size()) ? in.env[i] : EnvPoint{0, 0};
        o.u16(pt.x), o.u16(pt.y);
    }
    o.zeros(48);              // no panning envelope
    o.u8(unsigned(in.env.size()));
    o.u8(0);
    o.u8(in.sustain < 0 ? 0 : unsigned(in.sustain));
    o.u8(0), o.u8(0);         // volume loop
    o.u8(0), o.u8(0), o.u8(0);
    o.u8(in.env.empty() ? 0 : (in.sustain >= 0 ? 3 : 1));
    o.u8(0);
    o.u8(0), o.u8(0), o.u8(0), o.u8(0);   // no auto-vibrato
    o.u16(in.fadeout);
    o.zeros(22);
    // Sample header: sizes are in bytes for 16-bit data.
    o.u32(uint32_t(in.data.size() * 2));
    o.u32(in.loop_start * 2);
    o.u32(in.loop_len * 2);
    o.u8(in.volume);
    o.u8(uint8_t(in.finetune));
    o.u8((in.loop_len ? 1 : 0) | 0x10);
    o.u8(0x80);
    o.u8(uint8_t(int8_t(REL_NOTE)));
    o.u8(0);
    o.text(in.name.c_str(), 22);
    // Sample data: deltas of successive samples.
    int16_t prev = 0;
    for (int16_t s : in.data) {
        o.u16(uint16_t(int16_t(s - prev)));
        prev = s;
    }
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: make_music OUTPUT.xm\n");
        return 2;
    }
    std::vector<Pattern> patterns(SECTIONS);
    for (int i = 0; i < SECTIONS; i++)
        if (!fill_pattern(SONG[i], i, patterns[i])) return 1;
    add_echo(patterns);
    const std::vector<Instrument> ins = instruments();

    Out o;
    o.text("Extended Module: ", 17);
    o.text("faraway", 20);
    o.u8(0x1A);
    o.text("voltwing make_music", 20);
    o.u16(0x0104);
    o.u32(276);               // header size, counted from this field
    o.u16(SECTIONS);          // song length (orders)
    o.u16(0);                 // restart position: the tune starts over from the intro
    o.u16(CHANNELS);
    o.u16(SECTIONS);          // patterns
    o.u16(unsigned(ins.size()));
    o.u16(1);                 // linear frequency table
    o.u16(SPEED);
    o.u16(BPM);
    for (int i = 0; i < 256; i++) o.u8(i < SECTIONS ? unsigned(i) : 0);
    for (const Pattern &p : patterns) write_pattern(o, p);
    for (const Instrument &in : ins) write_instrument(o, in);
    return tools::write_file(argv[1], o.b) ? 0 : 1;
}
