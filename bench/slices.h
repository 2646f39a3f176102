// SPDX-License-Identifier: MIT
// The benchmarks' timing: the mean time of one run over a slice of runs, and the median of slices.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

namespace bench {

// Nanoseconds per call of f, over reps calls in a row.
template <class F>
double slice_ns(int reps, F &&f)
{
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < reps; i++) f();
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now() - t0)
                      .count()) /
           reps;
}

// The upper median: a slice that a context switch or a page fault slowed does not move it.
inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace bench
