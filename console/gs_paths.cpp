// SPDX-License-Identifier: MIT
// The rasterizer's switches and its choice of vector rows by what the build has and the machine runs.
#include "console/gs_kit.h"
#include "console/gs_vector_rows.h"

namespace gs {

bool vector_paths = true;
bool lazy_fills = true;

namespace {

// GS_AVX2_ROWS is set by the build when it compiles the AVX2 rows. The CPU check runs here,
// in code built for the baseline machine, never in the rows themselves.
const VectorRows *machine_rows()
{
#if GS_AVX2_ROWS
    if (__builtin_cpu_supports("avx2")) return &AVX2_ROWS;
#endif
    return nullptr;
}

}  // namespace

const VectorRows *vector_rows()
{
    static const VectorRows *const best = machine_rows();
    return vector_paths ? best : nullptr;
}

}  // namespace gs
