// SPDX-License-Identifier: MIT
// Soak: the real binary on seeded random controller input, run after run until the frames are covered.
//
// Each run checks that the game did not crash or hang, that standard output holds only lines
// the game prints, and (with the allocation-hook build) that no heap call happened after
// frame 1000 and that resident memory stayed flat from then on. VOLTWING_SOAK_FRAMES sets the
// total (the long soak is 1000000); VOLTWING_SOAK_SEED the first seed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "e2e/soak_driver.h"
#include "support/test_support.h"

using namespace testsupport;

namespace {

uint64_t env_u64(const char *name, uint64_t fallback)
{
    const char *v = getenv(name);
    if (!v || !*v)
        return fallback;
    char *end = nullptr;
    unsigned long long n = strtoull(v, &end, 10);
    return (end && *end == 0 && n > 0) ? n : fallback;
}

std::string binary()
{
#ifdef VOLTWING_ALLOC_BINARY
    return VOLTWING_ALLOC_BINARY;
#else
    return VOLTWING_BINARY;
#endif
}

// Sanitizer builds of the game run many times slower (the thread sanitizer most): shorter
// defaults and longer limits there, so a slow run is not taken for a hang.
#if defined(__SANITIZE_THREAD__)
constexpr uint64_t kSanitizedFrames = 1500;
constexpr double kFramesPerSecond = 10;
#elif defined(__SANITIZE_ADDRESS__)
constexpr uint64_t kSanitizedFrames = 8000;
constexpr double kFramesPerSecond = 40;
#else
constexpr uint64_t kSanitizedFrames = 8000;
constexpr double kFramesPerSecond = 200;
#endif

struct Figures {
    bool present = false;
    unsigned long long frames = 0, allocations = 0, from = 0;
    long rss_settle = 0, rss_max = 0, rss_peak = 0;
};

Figures parse_figures(const std::string &err)
{
    Figures f;
    size_t at = err.find("alloc-count: ");
    if (at == std::string::npos)
        return f;
    f.present = sscanf(err.c_str() + at,
                       "alloc-count: frames %llu, loop allocations %llu (counted from frame %llu), "
                       "rss at frame 1000 %ld kB, max rss after %ld kB, peak rss %ld kB",
                       &f.frames, &f.allocations, &f.from, &f.rss_settle, &f.rss_max,
                       &f.rss_peak) == 6;
    return f;
}

// Resident memory may move by a page or two as the allocator settles; growth with play
// would show as far more over a run of many thousand frames.
constexpr long kRssSlackKb = 1024;

}  // namespace

TEST(Soak, RandomPlayRunsCleanWithFlatMemoryAndNoLoopAllocations)
{
    const bool counted = binary() != std::string(VOLTWING_BINARY);
    // A sanitizer build has no allocation hook and runs many times slower: a shorter default.
    const uint64_t total = env_u64("VOLTWING_SOAK_FRAMES", counted ? 36000 : kSanitizedFrames);
    const uint64_t per_run = std::min<uint64_t>(total, total < 100000 ? 12000 : 100000);
    const uint64_t first_seed = env_u64("VOLTWING_SOAK_SEED", 1);
    std::string dir = temp_dir("soak");

    uint64_t covered = 0, runs = 0, quits = 0, crashes = 0, repairs = 0;
    unsigned long long allocations = 0;
    long peak_kb = 0, worst_growth_kb = 0;
    for (uint64_t seed = first_seed; covered < total; ++seed, ++runs) {
        soak::ScriptShape shape;
        shape.frames = per_run;
        // Every other run a player who hardly fires: enemies escape, the score falls below -4
        // and game over (and so the quit) comes sooner.
        if (seed % 2 == 0)
            shape.fire_per_1000 = 20;
        // A long soak opens with one player who never quits, so one process lives through a
        // whole run's frames.
        if (seed == first_seed && total >= 100000)
            shape.triangle_per_1000 = 0;
        std::string script = dir + "/seed-" + std::to_string(seed) + ".txt";
        write_file(script, soak::random_script(seed, shape));
        const uint64_t frames = std::min(per_run, total - covered);
        soak::Run r = soak::run_bounded(
            binary(),
            {"--headless", "--clock", std::to_string(1700000000 + seed), "--data", VOLTWING_DATA,
             "--input", script, "--frames", std::to_string(frames)},
            60.0 + double(frames) / kFramesPerSecond);
        SCOPED_TRACE("seed " + std::to_string(seed) + ", script " + script);
        ASSERT_FALSE(r.timed_out) << "hung\n" << r.err;
        ASSERT_EQ(r.signal, 0) << "killed by signal " << r.signal << "\n" << r.err;
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_FALSE(soak::runtime_complained(r.err)) << r.err;
        bool foreign = false;
        std::string line = soak::foreign_line(r.out, &foreign);
        ASSERT_FALSE(foreign) << "not a console line: \"" << line << "\"";

        const bool stopped = r.err.find("stopped after") != std::string::npos;
        Figures f = parse_figures(r.err);
        uint64_t ran = frames;
        if (counted) {
            ASSERT_TRUE(f.present) << r.err;
            ran = stopped ? frames : f.frames;
        } else if (!stopped) {
            ran = frames / 2;   // quit early; the plain binary does not say when
        }
        quits += stopped ? 0 : 1;
        for (size_t at = 0; (at = r.out.find("RIP Player", at)) != std::string::npos; ++at)
            crashes++;
        for (size_t at = 0; (at = r.out.find("Generating resistor 0", at)) != std::string::npos; ++at)
            repairs++;
        covered += ran < 1 ? 1 : ran;

        if (counted && f.frames > 1000 + 100) {
            EXPECT_EQ(f.allocations, 0u) << "heap calls in the frame loop";
            allocations += f.allocations;
            long growth = f.rss_max - f.rss_settle;
            worst_growth_kb = std::max(worst_growth_kb, growth);
            EXPECT_LE(growth, kRssSlackKb) << "resident memory grew after frame 1000: "
                                           << f.rss_settle << " -> " << f.rss_max << " kB";
            peak_kb = std::max(peak_kb, f.rss_peak);
        }
    }
    printf("soak: %llu frames in %llu runs, %llu quits, %llu crashes, %llu repair jobs, "
           "loop allocations %llu, peak rss %ld kB, worst rss growth after frame 1000 %ld kB%s\n",
           (unsigned long long)covered, (unsigned long long)runs, (unsigned long long)quits,
           (unsigned long long)crashes, (unsigned long long)repairs, allocations, peak_kb,
           worst_growth_kb, counted ? "" : " (no allocation hook in this build)");
    // Random play must reach the crash, the repair job and, over enough frames, game over
    // and the quit (a sanitizer build's short soak may end before its first game over).
    EXPECT_GT(crashes, 0u);
    EXPECT_GT(repairs, 0u);
    if (covered >= 30000) {
        EXPECT_GT(quits, 0u) << "no run reached game over and quit";
    }
}
