// SPDX-License-Identifier: MIT
// The rasterizer's lazy fills: per row, opaque spans that hold a known colour and depth only in principle.
#pragma once

#include "console/gs/kit.h"

namespace gs {

struct VectorRows;

// Whether [x0, x1) meets one of row y's pending spans.
inline bool overlaps_pending(const Kit &k, int y, int x0, int x1)
{
    const Kit::PendingSpans &r = k.row_pending[size_t(y)];
    bool overlap = false;
    for (int i = 0; i < r.n; i++) overlap |= r.lo[i] < x1 && x0 < r.hi[i];
    return overlap;
}

// Spans an update of a row's pending spans had no room for, to be written to memory.
struct Spill {
    int n = 0;
    u16 lo[2] = {}, hi[2] = {}, z[2] = {};
    u32 colour[2] = {};
    void add(int l, int h, u32 c, u16 d)
    {
        lo[n] = u16(l), hi[n] = u16(h), colour[n] = c, z[n] = d, n++;
    }
};

// Takes [x0, x1) out of row y's pending spans. What lies under it is written first when
// `write` is set (something is about to read it), and simply forgotten otherwise (an opaque
// fill that passes everywhere and writes depth is about to replace it). What is left of a
// span on either side stays pending; the one piece that may find the record full is written
// at once, or handed to `spill` when there is one.
void take_pending(Kit &k, int y, int x0, int x1, bool write, Spill *spill = nullptr);

// Writes all of row y's pending spans, through the vector rows `vec` when there are some, and
// leaves the row none.
void write_row(Kit &k, int y, const VectorRows *vec);

// Which spans the row owe_row last looked at held (its record's tag) and whether they met the
// columns: the rows of a command mostly hold the same spans, and then need no second look.
struct OweMemo {
    u64 tag = 0;          // tag 0 is only ever an empty record's (see write_row)
    bool meets = false;
};

// Anything but a flat fill reads what lies under it: when [x0, x1) meets one of row y's
// pending spans, they are written out whole, once, rather than piece by piece under each glyph.
// `memo` carries what was seen from one row of the command to the next (same x0 and x1).
inline void owe_row(Kit &k, int y, int x0, int x1, const VectorRows *vec, OweMemo &memo)
{
    const u64 tag = k.row_pending[size_t(y)].tag;
    if (tag != memo.tag) memo.tag = tag, memo.meets = overlaps_pending(k, y, x0, x1);
    if (memo.meets) write_row(k, y, vec);
}

// The last row a fill updated: its record's tag before, the record after, and what did not
// fit. The rows of a rectangle mostly hold the same spans, and then the same update applies.
struct FillMemo {
    bool valid = false;
    u64 in = 0;
    Kit::PendingSpans out;
    Spill spill;
};

// An opaque flat fill of [x0, x1) on row y that passes everywhere and writes its depth:
// it replaces what it covers as a pending span, or is written at once if the row's record
// has no room left. `memo` carries the update from one row of the fill to the next.
void pend_fill_row(Kit &k, int y, int x0, int x1, u32 colour, u16 z, FillMemo &memo);

// pend_fill_row, with the common case inline: the row holds what the one before held, and the
// same update fitted.
inline void pend_fill(Kit &k, int y, int x0, int x1, u32 colour, u16 z, FillMemo &memo)
{
    Kit::PendingSpans &r = k.row_pending[size_t(y)];
    if (memo.valid && r.tag == memo.in && memo.spill.n == 0) {
        r = memo.out;
        k.pending = true;
        return;
    }
    pend_fill_row(k, y, x0, x1, colour, z, memo);
}

// pend_fill over rows y0..y1-1, one memo carrying the update down them.
void pend_fill_rows(Kit &k, int y0, int y1, int x0, int x1, u32 colour, u16 z);

// Every row's pending spans as one each: the whole screen one colour at depth 0.
void pend_clear(Kit &k, u32 colour);

}  // namespace gs
