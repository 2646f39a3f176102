// SPDX-License-Identifier: MIT
// Taking, filling and writing out the rasterizer's pending spans.
#include "console/raster/pending.h"

#include <algorithm>

#include "console/raster/rows.h"
#include "console/raster/vector_rows.h"

namespace gs {

namespace {

void write_pending(Kit &k, int y, int lo, int hi, u32 colour, u16 z)
{
    size_t at = size_t(y) * size_t(k.width);
    write_span(k.frame(k.draw) + at, k.depth() + at, lo, hi, colour, z);
}

// The portable rows' take on VectorRows::write_spans.
void write_spans(u32 *frame, u16 *depth, int count, const u16 *lo, const u16 *hi,
                 const u32 *colour, const u16 *z)
{
    for (int i = 0; i < count; i++) write_span(frame, depth, lo[i], hi[i], colour[i], z[i]);
}

}  // namespace

void write_row(Kit &k, int y, const VectorRows *vec)
{
    Kit::PendingSpans &r = k.row_pending[size_t(y)];
    size_t at = size_t(y) * size_t(k.width);
    // One call either way, so the row's loop stays out of this function, which every row
    // written early or at the end passes through.
    const auto write = vec ? vec->write_spans : write_spans;
    write(k.frame(k.draw) + at, k.depth() + at, r.n, r.lo, r.hi, r.colour, r.z);
    // Every empty record holds the same (no) spans, so they all share tag 0, the one records
    // start with: a fill over rows written out this way finds them alike, and updates them
    // with one memo rather than one a row.
    r.n = 0;
    r.tag = 0;
}

void take_pending(Kit &k, int y, int x0, int x1, bool write, Spill *spill)
{
    Kit::PendingSpans &r = k.row_pending[size_t(y)];
    if (write && x0 <= 0 && x1 >= k.width) {
        // The whole row: every span is written and none is left.
        write_row(k, y, vector_rows());
        return;
    }
    // In place: each span leaves at most one piece in its own slot or an earlier one, and the
    // one span that [x0, x1) may cut in two leaves its right piece for the end.
    int w = 0;
    bool extra = false;
    u16 extra_lo = 0, extra_hi = 0, extra_z = 0;
    u32 extra_colour = 0;
    auto put = [&](int lo, int hi, u32 colour, u16 z) {
        r.lo[w] = u16(lo), r.hi[w] = u16(hi), r.colour[w] = colour, r.z[w] = z, w++;
    };
    const int n = r.n;
    for (int i = 0; i < n; i++) {
        const int lo = r.lo[i], hi = r.hi[i];
        const u32 colour = r.colour[i];
        const u16 z = r.z[i];
        int a = std::max(lo, x0), b = std::min(hi, x1);
        if (a >= b) {
            put(lo, hi, colour, z);
            continue;
        }
        if (write) write_pending(k, y, a, b, colour, z);
        if (lo < a && b < hi) {
            put(lo, a, colour, z);
            extra = true, extra_lo = u16(b), extra_hi = u16(hi), extra_colour = colour, extra_z = z;
        } else if (lo < a) {
            put(lo, a, colour, z);
        } else if (b < hi) {
            put(b, hi, colour, z);
        }
    }
    if (extra) {
        if (w < Kit::PENDING) put(extra_lo, extra_hi, extra_colour, extra_z);
        else if (spill) spill->add(extra_lo, extra_hi, extra_colour, extra_z);
        else write_pending(k, y, extra_lo, extra_hi, extra_colour, extra_z);
    }
    r.n = u8(w);
    r.tag = k.next_tag++;
}

void pend_fill_row(Kit &k, int y, int x0, int x1, u32 colour, u16 z, FillMemo &memo)
{
    Kit::PendingSpans &r = k.row_pending[size_t(y)];
    k.pending = true;
    if (memo.valid && r.tag == memo.in) {
        r = memo.out;
    } else {
        memo.in = r.tag;
        memo.spill.n = 0;
        if (r.n) take_pending(k, y, x0, x1, false, &memo.spill);
        if (r.n < Kit::PENDING) {
            r.lo[r.n] = u16(x0), r.hi[r.n] = u16(x1), r.colour[r.n] = colour, r.z[r.n] = z, r.n++;
        } else {
            memo.spill.add(x0, x1, colour, z);
        }
        r.tag = k.next_tag++;
        memo.out = r;
        memo.valid = true;
    }
    for (int i = 0; i < memo.spill.n; i++)
        write_pending(k, y, memo.spill.lo[i], memo.spill.hi[i], memo.spill.colour[i], memo.spill.z[i]);
}

void pend_fill_rows(Kit &k, int y0, int y1, int x0, int x1, u32 colour, u16 z)
{
    FillMemo memo;
    Kit::PendingSpans *rows = k.row_pending.data();
    for (int y = y0; y < y1;) {
        pend_fill_row(k, y++, x0, x1, colour, z, memo);
        if (memo.spill.n) continue;
        // The rows below that held what this one held take the same record. From copies the
        // compiler keeps in registers: a record's bytes may alias the memo's.
        const u64 in = memo.in;
        const Kit::PendingSpans out = memo.out;
        for (; y < y1 && rows[y].tag == in; y++) rows[y] = out;
    }
}

void pend_clear(Kit &k, u32 colour)
{
    // All the rows share one tag: they hold the same spans.
    const u64 tag = k.next_tag++;
    for (int y = 0; y < k.height; y++) {
        Kit::PendingSpans &r = k.row_pending[size_t(y)];
        r.tag = tag;
        r.n = 1, r.lo[0] = 0, r.hi[0] = u16(k.width), r.colour[0] = colour, r.z[0] = 0;
    }
    k.pending = true;
}

void settle(Kit &k)
{
    if (!k.pending) return;
    const VectorRows *vec = vector_rows();
    Kit::PendingSpans *rows = k.row_pending.data();
    for (int y = 0; y < k.height; y++)
        if (rows[y].n) write_row(k, y, vec);
    k.pending = false;
}

}  // namespace gs
