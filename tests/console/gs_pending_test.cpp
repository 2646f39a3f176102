// SPDX-License-Identifier: MIT
// The rasterizer's pending spans: taking a piece out of a row's spans, and opaque fills kept pending.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/gs.h"
#include "console/gs/kit.h"
#include "console/raster/pending.h"

namespace {

constexpr u32 MEMORY = 0x11111111u;   // what the frame holds before any span is written
constexpr u16 MEMORY_Z = 7;

// One screen row as it stands: per pixel, the pending colour (0 for none) and the memory.
struct Row {
    std::vector<u32> pending, memory;
    std::vector<u16> pending_z, memory_z;
};

struct Screen {
    GSGLOBAL *g;
    gs::Kit *k;
    Screen()
    {
        g = gsKit_init_global_custom(0x1000, 0x1000);
        g->ZBuffering = GS_SETTING_ON;
        gsKit_init_screen(g);
        k = gs::kit(g);
        u32 *f = k->frame(k->draw);
        u16 *d = k->depth();
        for (int i = 0; i < k->width * k->height; i++) f[i] = MEMORY, d[i] = MEMORY_Z;
    }
    ~Screen() { con::gs_shutdown(g); }

    // Sets row y's spans to `spans`, each {lo, hi, colour}, at depth lo.
    void set(int y, const std::vector<std::vector<u32>> &spans)
    {
        gs::Kit::PendingSpans &r = k->row_pending[size_t(y)];
        r.n = 0;
        for (const auto &s : spans) {
            r.lo[r.n] = u16(s[0]), r.hi[r.n] = u16(s[1]), r.colour[r.n] = s[2], r.z[r.n] = u16(s[0]);
            r.n++;
        }
        r.tag = k->next_tag++;
        k->pending = true;
    }

    Row row(int y) const
    {
        Row out;
        size_t w = size_t(k->width), at = size_t(y) * w;
        out.pending.assign(w, 0);
        out.pending_z.assign(w, 0);
        const gs::Kit::PendingSpans &r = k->row_pending[size_t(y)];
        for (int i = 0; i < r.n; i++) {
            EXPECT_LT(r.lo[i], r.hi[i]) << "an empty span is kept";
            for (int x = r.lo[i]; x < r.hi[i]; x++) {
                EXPECT_EQ(out.pending[size_t(x)], 0u) << "spans overlap at " << x;
                out.pending[size_t(x)] = r.colour[i], out.pending_z[size_t(x)] = r.z[i];
            }
        }
        out.memory.assign(k->frame(k->draw) + at, k->frame(k->draw) + at + w);
        out.memory_z.assign(k->depth() + at, k->depth() + at + w);
        return out;
    }
};

// What a row must look like: from `before`, [x0, x1) taken, written to memory when `write`.
Row taken(const Row &before, int x0, int x1, bool write)
{
    Row want = before;
    for (int x = x0; x < x1; x++) {
        if (!before.pending[size_t(x)]) continue;
        if (write) want.memory[size_t(x)] = before.pending[size_t(x)], want.memory_z[size_t(x)] = before.pending_z[size_t(x)];
        want.pending[size_t(x)] = 0, want.pending_z[size_t(x)] = 0;
    }
    return want;
}

void expect_row(const Row &got, const Row &want, const std::string &what)
{
    for (size_t x = 0; x < got.memory.size(); x++) {
        ASSERT_EQ(got.pending[x], want.pending[x]) << what << ": pending colour at " << x;
        ASSERT_EQ(got.pending_z[x], want.pending_z[x]) << what << ": pending depth at " << x;
        ASSERT_EQ(got.memory[x], want.memory[x]) << what << ": memory at " << x;
        ASSERT_EQ(got.memory_z[x], want.memory_z[x]) << what << ": memory depth at " << x;
    }
}

const std::vector<std::vector<u32>> TWO = {{10, 50, 0xaa0000aau}, {60, 100, 0xbb0000bbu}};

// Eight spans of 10 pixels, 20 apart: a record with no room left.
std::vector<std::vector<u32>> full()
{
    std::vector<std::vector<u32>> spans;
    for (u32 i = 0; i < u32(gs::Kit::PENDING); i++) spans.push_back({20 * i, 20 * i + 10, 0xcc000001u + i});
    return spans;
}

TEST(GsPending, TakingLeavesThePiecesOnEitherSideAndWritesOnlyWhatItTakes)
{
    struct Case {
        const char *what;
        int x0, x1;
    } cases[] = {
        {"inside one span, cutting it in two", 20, 30},
        {"over a span's left edge", 0, 20},
        {"over a span's right edge", 40, 55},
        {"a whole span exactly", 10, 50},
        {"across both spans", 30, 80},
        {"between the spans", 50, 60},
        {"past the end of the row", 90, 640},
        {"the whole row", 0, 640},
    };
    for (const Case &c : cases) {
        for (bool write : {true, false}) {
            Screen s;
            s.set(3, TWO);
            Row before = s.row(3);
            gs::take_pending(*s.k, 3, c.x0, c.x1, write);
            std::string what = std::string(c.what) + (write ? ", written" : ", forgotten");
            expect_row(s.row(3), taken(before, c.x0, c.x1, write), what);
            Row other = s.row(4);
            for (size_t x = 0; x < other.memory.size(); x++)
                ASSERT_EQ(other.memory[x], MEMORY) << what << ": another row written at " << x;
        }
    }
}

TEST(GsPending, ACutInAFullRecordWritesItsRightPieceOrSpillsIt)
{
    Screen s;
    s.set(5, full());
    Row before = s.row(5);
    // Cut the second span (20..30) in two: its right piece, 25..30, finds no slot free.
    gs::take_pending(*s.k, 5, 23, 25, false);
    Row want = taken(before, 23, 30, true);
    for (int x = 23; x < 25; x++) want.memory[size_t(x)] = MEMORY, want.memory_z[size_t(x)] = MEMORY_Z;
    expect_row(s.row(5), want, "no spill: the piece is written at once");

    Screen t;
    t.set(5, full());
    gs::Spill spill;
    gs::take_pending(*t.k, 5, 23, 25, false, &spill);
    ASSERT_EQ(spill.n, 1);
    EXPECT_EQ(spill.lo[0], 25);
    EXPECT_EQ(spill.hi[0], 30);
    EXPECT_EQ(spill.colour[0], 0xcc000002u);
    EXPECT_EQ(spill.z[0], 20);
    Row spilled = taken(before, 23, 30, false);
    expect_row(t.row(5), spilled, "spilled: nothing written, the piece handed over");
}

TEST(GsPending, AFillReplacesWhatItCoversWithoutWritingIt)
{
    Screen s;
    s.set(4, TWO);
    s.set(5, TWO);
    s.set(6, full());
    Row before = s.row(4), before_full = s.row(6);
    gs::FillMemo memo;
    for (int y = 4; y <= 6; y++) gs::pend_fill(*s.k, y, 30, 70, 0xdd0000ddu, 9, memo);
    Row want = taken(before, 30, 70, false);
    for (int x = 30; x < 70; x++) want.pending[size_t(x)] = 0xdd0000ddu, want.pending_z[size_t(x)] = 9;
    expect_row(s.row(4), want, "the first row");
    // The next row held the same spans: the memo's update gives it the same result.
    expect_row(s.row(5), want, "the row the memo updated");
    // Two spans covered whole: the fill takes their place.
    Row covered = taken(before_full, 30, 70, false);
    for (int x = 30; x < 70; x++) covered.pending[size_t(x)] = 0xdd0000ddu, covered.pending_z[size_t(x)] = 9;
    expect_row(s.row(6), covered, "a full record with two spans covered");
}

TEST(GsPending, AFillThatFindsNoRoomIsWrittenAtOnce)
{
    Screen s;
    s.set(6, full());
    s.k->row_pending[7] = s.k->row_pending[6];   // the same record, tag and all
    Row before = s.row(6);
    // Cutting 20..30 in two leaves eight spans and a right piece: that piece and the fill
    // have no slot, and both go to memory.
    gs::FillMemo memo;
    gs::pend_fill(*s.k, 6, 23, 25, 0xdd0000ddu, 9, memo);
    gs::pend_fill(*s.k, 7, 23, 25, 0xdd0000ddu, 9, memo);
    Row want = taken(before, 20, 30, false);
    for (int x = 20; x < 23; x++) want.pending[size_t(x)] = before.pending[size_t(x)], want.pending_z[size_t(x)] = 20;
    for (int x = 23; x < 25; x++) want.memory[size_t(x)] = 0xdd0000ddu, want.memory_z[size_t(x)] = 9;
    for (int x = 25; x < 30; x++) want.memory[size_t(x)] = before.pending[size_t(x)], want.memory_z[size_t(x)] = 20;
    expect_row(s.row(6), want, "full record");
    // The memo repeats the update on a row that held the same record, what went to memory
    // included.
    expect_row(s.row(7), want, "the row the memo updated");
}

TEST(GsPending, SettleWritesEverySpanAndLeavesNone)
{
    Screen s;
    s.set(0, TWO);
    s.set(447, full());
    Row a = s.row(0), b = s.row(447);
    gs::settle(*s.k);
    expect_row(s.row(0), taken(a, 0, 640, true), "first row");
    expect_row(s.row(447), taken(b, 0, 640, true), "last row");
    EXPECT_FALSE(s.k->pending);
}

}  // namespace
