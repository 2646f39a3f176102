// SPDX-License-Identifier: MIT
// The rasterizer's switches and its choice of vector rows by what the build has and the machine runs.
#include "console/gs/kit.h"
#include "console/raster/vector_rows.h"

namespace gs {

RowPath row_path = RowPath::avx2;
bool lazy_fills = true;

namespace {

// The rows of each path, where this build and machine have them; a path that is missing
// falls back to the one below. GS_AVX2_ROWS and GS_SSE2_ROWS are set by the build when it
// compiles those rows. The CPU check runs here, in code built for the baseline machine, never
// in the rows themselves.
struct Paths {
    const VectorRows *rows[3] = {nullptr, nullptr, nullptr};
    RowPath best = RowPath::portable;
    Paths()
    {
#if GS_SSE2_ROWS
        rows[1] = rows[2] = &SSE2_ROWS;
        best = RowPath::sse2;
#endif
#if GS_AVX2_ROWS
        if (__builtin_cpu_supports("avx2")) {
            rows[2] = &AVX2_ROWS;
            best = RowPath::avx2;
        }
#endif
    }
};

const Paths &paths()
{
    static const Paths p;
    return p;
}

}  // namespace

RowPath best_row_path() { return paths().best; }

const VectorRows *vector_rows() { return paths().rows[int(row_path)]; }

}  // namespace gs
