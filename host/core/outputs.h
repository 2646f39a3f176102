// SPDX-License-Identifier: MIT
// The outputs of a run: the check that none lands on an input or another, and completing them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace host {

struct Options;

// Refuses outputs (--record, --wav, the shot directory and each shot) that name the --input
// script or one another, or, in the second form, a file of the game's data.
bool check_outputs(const Options &options, std::string &error);
bool check_outputs_against_data(const Options &options, const std::string &data,
                                std::string &error);

// A host with files to complete before the process ends (host::finish calls this).
struct Finishing {
    virtual ~Finishing() = default;
    virtual void finish() = 0;
    // After finish(): false when an output could not be written in full (it said why).
    virtual bool succeeded() const { return true; }
};

// Says on standard error which of the shots asked for (sorted) the run ended before reaching,
// so a shot past the end is not mistaken for one that was written.
inline void report_shots_not_reached(const std::vector<uint64_t> &shots, uint64_t last_frame)
{
    const auto first = std::upper_bound(shots.begin(), shots.end(), last_frame);
    if (first == shots.end())
        return;
    fprintf(stderr, "voltwing: %zu shot(s) not taken, from frame %llu on: the run ended at frame %llu\n",
            size_t(shots.end() - first), (unsigned long long)*first, (unsigned long long)last_frame);
}

}  // namespace host
