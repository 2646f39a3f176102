// SPDX-License-Identifier: MIT
// Synthesises the six sound effects and writes them in the audio server's ADPCM sample format.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "console/audsrv/adpcm.h"
#include "tools/tool_io.h"

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr int RATE = 22050;

// Our own noise source: the game's random draws come from rand(), which a tool has no
// business touching, and the output must be the same on every build.
struct Noise {
    uint32_t s = 0x9E3779B9u;
    double next()
    {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return (s / 4294967295.0) * 2 - 1;
    }
};

struct Sound {
    std::vector<double> x;
    explicit Sound(double seconds) : x(size_t(seconds * RATE)) {}
    double t(size_t i) const { return double(i) / RATE; }
};

// Fades in over 2 ms and out over the last 10 ms, so no effect starts or stops with a click,
// then scales the peak to `peak` of full scale.
std::vector<int16_t> finish(Sound &s, double peak)
{
    const size_t n = s.x.size();
    const size_t in = RATE / 500, out = RATE / 100;
    for (size_t i = 0; i < n && i < in; i++) s.x[i] *= double(i) / in;
    for (size_t i = 0; i < n && i < out; i++) s.x[n - 1 - i] *= double(i) / out;
    double m = 1e-9;
    for (double v : s.x) m = std::max(m, std::fabs(v));
    std::vector<int16_t> pcm(n);
    for (size_t i = 0; i < n; i++) pcm[i] = int16_t(std::lround(s.x[i] / m * peak * 32767));
    return pcm;
}

// A one-pole low-pass, cut-off in Hz.
struct LowPass {
    double y = 0, k;
    explicit LowPass(double hz) : k(1 - std::exp(-2 * PI * hz / RATE)) {}
    double operator()(double v) { return y += k * (v - y); }
};

// The ship tumbles: a whine that falls away while an explosion rumbles under it, its roar
// darkening as it dies down.
std::vector<int16_t> fall()
{
    Sound s(1.0);
    Noise nz;
    double ph = 0, thud = 0, y1 = 0, y2 = 0;
    for (size_t i = 0; i < s.x.size(); i++) {
        double t = s.t(i);
        double f = 1400 * std::pow(120.0 / 1400, t);            // 1400 Hz down to 120 Hz
        ph += 2 * PI * f / RATE;
        double wobble = 0.6 + 0.4 * std::sin(2 * PI * 7 * t);   // the tumble
        double whine = (std::sin(ph) + 0.3 * std::sin(2 * ph)) * wobble * (1 - 0.6 * t);
        const double cut = 120 + 2200 * std::exp(-t * 5);
        const double k = 1 - std::exp(-2 * PI * cut / RATE);
        y1 += k * (nz.next() - y1);
        y2 += k * (y1 - y2);
        thud += 2 * PI * (90 * std::exp(-t * 3) + 35) / RATE;
        double boom = (y2 * 3.0 + 0.8 * std::sin(thud)) * std::exp(-t * 3.2) * std::min(1.0, t * 200);
        s.x[i] = 0.5 * whine + boom;
    }
    return finish(s, 0.85);
}

// A bullet leaves: a quick falling zap.
std::vector<int16_t> throw_zap()
{
    Sound s(0.15);
    double ph = 0;
    for (size_t i = 0; i < s.x.size(); i++) {
        double t = s.t(i);
        double f = 1900 * std::pow(280.0 / 1900, t / 0.15);
        ph += 2 * PI * f / RATE;
        // A square softened by a sine: bright but not harsh.
        double sq = std::tanh(4 * std::sin(ph));
        s.x[i] = (0.6 * sq + 0.4 * std::sin(ph)) * std::exp(-t * 18);
    }
    return finish(s, 0.7);
}

// A gear appears: a ratchet of clicks over a rising mechanical hum.
std::vector<int16_t> enemy()
{
    Sound s(0.3);
    Noise nz;
    LowPass lp(2500);
    double ph = 0;
    for (size_t i = 0; i < s.x.size(); i++) {
        double t = s.t(i);
        double f = 180 + 260 * (t / 0.3);
        ph += 2 * PI * f / RATE;
        double saw = 2 * (ph / (2 * PI) - std::floor(ph / (2 * PI) + 0.5));
        double tick = std::fmod(t, 1.0 / 32);                   // 32 teeth a second
        double click = lp(nz.next()) * std::exp(-tick * 600) * 2.5;
        double env = std::sin(PI * t / 0.3);
        s.x[i] = (0.35 * saw * (0.6 + 0.4 * std::exp(-tick * 120)) + click) * env;
    }
    return finish(s, 0.6);
}

// A gear is destroyed: a crunchy burst on a falling thump.
std::vector<int16_t> hit()
{
    Sound s(0.3);
    Noise nz;
    LowPass lp(3500);
    double ph = 0, held = 0;
    for (size_t i = 0; i < s.x.size(); i++) {
        double t = s.t(i);
        ph += 2 * PI * (160 * std::pow(45.0 / 160, t / 0.3)) / RATE;
        if (i % 3 == 0) held = nz.next();                        // a coarse, crunchy noise
        double crunch = std::round(lp(held) * 6) / 6;            // and a few levels only
        s.x[i] = crunch * std::exp(-t * 14) + 0.9 * std::sin(ph) * std::exp(-t * 9);
    }
    return finish(s, 0.85);
}

// A selection: a short two-step blip.
std::vector<int16_t> ui()
{
    Sound s(0.1);
    double ph = 0;
    for (size_t i = 0; i < s.x.size(); i++) {
        double t = s.t(i);
        double f = t < 0.04 ? 880 : 1320;
        ph += 2 * PI * f / RATE;
        double tri = 2 / PI * std::asin(std::sin(ph));
        s.x[i] = tri * std::exp(-t * 22);
    }
    return finish(s, 0.6);
}

// The repair is done: a rising bell arpeggio, C E G C.
std::vector<int16_t> success()
{
    Sound s(0.8);
    const double notes[4] = {523.25, 659.25, 783.99, 1046.5};
    for (int k = 0; k < 4; k++) {
        const double start = 0.11 * k;
        const double decay = k == 3 ? 4.5 : 9;
        for (size_t i = size_t(start * RATE); i < s.x.size(); i++) {
            double t = s.t(i) - start;
            double ph = 2 * PI * notes[k] * t;
            double bell = std::sin(ph + 0.8 * std::sin(2 * ph) * std::exp(-t * 6));
            s.x[i] += bell * std::exp(-t * decay) * std::min(1.0, t * 400);
        }
    }
    return finish(s, 0.8);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: make_sounds OUTPUT_DIR\n");
        return 2;
    }
    struct Effect {
        const char *name;
        std::vector<int16_t> (*make)();
    };
    const Effect effects[] = {{"fall", fall}, {"throw", throw_zap}, {"enemy", enemy},
                              {"hit", hit},   {"ui", ui},           {"success", success}};
    const std::string dir = argv[1];
    bool ok = true;
    for (const Effect &e : effects) {
        std::vector<int16_t> pcm = e.make();
        std::vector<uint8_t> file = adpcm::encode(pcm.data(), uint32_t(pcm.size()), 1, RATE);
        if (file.empty()) {
            std::fprintf(stderr, "make_sounds: cannot encode %s\n", e.name);
            ok = false;
            continue;
        }
        ok = tools::write_file(dir + "/" + e.name + ".sad", file) && ok;
    }
    return ok ? 0 : 1;
}
