// SPDX-License-Identifier: MIT
// Soak and stress helpers: a bounded runner for the binary, seeded random controller scripts, the log's line patterns.
#pragma once

#include <cstdint>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace soak {

using Run = testsupport::RunResult;

// Runs `binary` with `args` (no shell), killing it after `timeout_s` seconds: a hang is a
// fault to report, never a test that waits for ever.
inline Run run_bounded(const std::string &binary, const std::vector<std::string> &args,
                       double timeout_s)
{
    return testsupport::run_program(binary, args, "", timeout_s);
}

// How much longer than a plain build a sanitizer build of the game may take for the same
// frames; time limits are scaled by it, so a slow run is not taken for a hang.
constexpr double time_scale()
{
#if defined(__SANITIZE_THREAD__)
    return 20;
#elif defined(__SANITIZE_ADDRESS__)
    return 5;
#else
    return 1;
#endif
}

// A small, fixed generator, so a seed names the same script on every machine.
struct Rng {
    uint64_t s;
    explicit Rng(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint64_t next()
    {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
    unsigned below(unsigned n) { return unsigned(next() % n); }
    bool chance(unsigned per_thousand) { return below(1000) < per_thousand; }
};

struct ScriptShape {
    uint64_t frames = 20000;          // the script covers this many frames
    unsigned triangle_per_1000 = 30;  // how often a line holds Triangle (quits on game over)
    unsigned start_per_1000 = 60;     // Start leaves the explanation and game over
    unsigned unplug_per_1000 = 4;     // short stretches with no controller
    unsigned fire_per_1000 = 400;     // Cross: a player who fires little lets enemies escape
};

// A random controller: every button pressed, held and released, the stick moved, Start
// often, Triangle rarely, now and then unplugged for a moment.
inline std::string random_script(uint64_t seed, const ScriptShape &shape = {})
{
    static const char *const kButtons[] = {"select", "up",     "right", "down", "left",
                                           "circle", "cross",  "square", "l1",  "l2",
                                           "r1",     "r2",     "l3",    "r3"};
    Rng rng(seed);
    std::string text = "# soak seed " + std::to_string(seed) + "\n";
    uint64_t frame = 1;
    while (frame < shape.frames) {
        std::string line = std::to_string(frame);
        if (rng.chance(shape.unplug_per_1000)) {
            text += line + " unplugged\n";
            frame += 1 + rng.below(90);
            continue;
        }
        for (const char *b : kButtons)
            if (rng.chance(std::string(b) == "cross" ? shape.fire_per_1000 : 120))
                line += std::string(" ") + b;
        if (rng.chance(shape.start_per_1000))
            line += " start";
        if (rng.chance(shape.triangle_per_1000))
            line += " triangle";
        if (rng.chance(500))
            line += " lx=" + std::to_string(rng.below(256)) + " ly=" + std::to_string(rng.below(256));
        text += line + "\n";
        // Mostly quick changes, sometimes a long hold.
        frame += rng.chance(100) ? 30 + rng.below(200) : 1 + rng.below(12);
    }
    return text;
}

// Every line the game can print on standard output, and nothing else. "Unknown scene in
// getpad" is left out on purpose: the game prints it only when its scene number is broken.
inline const std::vector<std::regex> &console_lines()
{
    static const std::vector<std::regex> patterns = [] {
        const char *const texts[] = {
            "", "Init RPC", "PortMax: -?\\d+", "SlotMax: -?\\d+",
            "sifLoadModule (sio|pad) failed: -?\\d+", "padOpenPort failed: -?\\d+",
            "Please wait, pad\\(\\d+,\\d+\\) is in state [A-Z0-9_]+", "Pad OK!",
            "The device has -?\\d+ modes", "(\\( (-?\\d+ )*\\))?It is currently using mode -?\\d+",
            "This is a digital controller\\?", "This is no Dual Shock controller(\\?\\?)?",
            "Enabling dual shock functions", "infoPressMode: -?\\d+", "enterPressMode: -?\\d+",
            "# of actuators: -?\\d+", "padSetActAlign: -?\\d+", "Did not find any actuators\\.",
            "Loading sprites", "load for (assets/gear/\\d+\\.png|cursor\\.png|ship\\.png|resistor\\.png) ret -?\\d+",
            "(Texture \\d+|Cursor|Ship|resistor) VRAM Range = 0x[0-9A-F]+ - 0x[0-9A-F]+ Size = -?\\d+",
            "Create sema", "Audsrv init", "libsd loadmodule -?\\d+",
            "audsrv loadmodule -?\\d+ -?\\d+", "audsrv loadmodule: cannot (open|read) audsrv\\.irx",
            "audsrv loadmodule: cannot read the size of audsrv\\.irx",
            "audsrv loadmodule: cannot allocate -?\\d+ bytes",
            "sample: failed to initialize audsrv", "audsrv returned error string: .*",
            "audsrv on fillbuff -?\\d+", "set format returned -?\\d+", "Audsrv adpcm",
            "Error (opening|reading) assets/adpcm/\\w+\\.sad", "Loading assets/adpcm/\\w+\\.sad",
            "Audsrv init end", "Starting Audio Thread", "Hello from audio thread", "Past init",
            "Loading assets/modules/faraway\\.xm into memory",
            "error opening assets/modules/faraway\\.xm",
            "error reading assets/modules/faraway\\.xm(: bad size -?\\d+)?",
            "error allocating -?\\d+ bytes for assets/modules/faraway\\.xm", "Size \\d+",
            "Malloc returned (0x[0-9a-f]+|\\(nil\\))", "error loading assets/modules/faraway\\.xm: -?\\d+",
            "Past load module", "Error initialising audio", "Something happened -?\\d+",
            "Thread stack malloc error\\. Something went really wrong\\.", "RIP Player",
            "Generating resistor [0-3]",
        };
        std::vector<std::regex> out;
        for (const char *t : texts)
            out.emplace_back(t);
        return out;
    }();
    return patterns;
}

// The first line of `out` that the game could not have printed; empty when all could.
inline std::string foreign_line(const std::string &out, bool *found)
{
    *found = false;
    for (const std::string &line : testsupport::split_lines(out)) {
        bool ok = false;
        for (const auto &re : console_lines())
            if (std::regex_match(line, re)) {
                ok = true;
                break;
            }
        if (!ok) {
            *found = true;
            return line;
        }
    }
    return "";
}

// Whether a sanitizer or the C++ runtime complained on standard error.
inline bool runtime_complained(const std::string &err)
{
    for (const char *w : {"ERROR: AddressSanitizer", "WARNING: ThreadSanitizer", "runtime error:",
                          "ERROR: LeakSanitizer", "terminate called"})
        if (err.find(w) != std::string::npos)
            return true;
    return false;
}

}  // namespace soak
