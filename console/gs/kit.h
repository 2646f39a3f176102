// SPDX-License-Identifier: MIT
// The graphics kit's private state, shared by its source files: queues, video memory, buffers.
#pragma once

#include <sys/mman.h>

#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "console/control/gs.h"
#include "console/control/memory.h"
#include "console/gs.h"

namespace gs {

// Room past the screen's width in the rasterizer's scratch rows, for whole blocks.
constexpr size_t ROW_PAD = 32;

// What a queued command asks the rasterizer to do.
enum class Op : u8 { clear, sprite, sprite_texture };

// Texels as the rasterizer reads them: 0xAABBGGRR words, row after row.
struct Texels {
    const u32 *data = nullptr;
    int width = 0;
    int height = 0;
    // The font's glyphs also come as their alpha alone, one byte a texel in the same layout,
    // with at least 32 readable bytes past the end of any row (null for other textures).
    const u8 *alpha = nullptr;
};

// One drawing command. It carries the drawing state that was current when it was queued,
// so a later change of blend mode cannot reach back into commands already in the queue.
struct Command {
    Op op = Op::sprite;
    u8 blend = 0;         // blend with `alpha` (PrimAlphaEnable at queue time)
    u8 per_pixel = 0;     // blend only pixels whose source alpha has bit 7 set
    u8 depth_test = 1;    // test depth >= stored (otherwise every pixel passes)
    u8 depth_write = 1;   // passing pixels store their depth (a depth buffer is in use)
    u8 glyph = 0;         // the texels are the font's: 128 in every colour channel
    u16 z = 0;
    u32 colour = 0;       // 0xAABBGGRR
    u64 alpha = 0;        // blend selectors and fixed alpha
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    float u1 = 0, v1 = 0, u2 = 0, v2 = 0;
    Texels tex;
};

}  // namespace gs

// A draw queue: a fixed pool of commands sized at creation. A full queue refuses.
struct GSQUEUE {
    std::vector<gs::Command> commands;   // reserved once, never grows past its capacity
    size_t capacity = 0;
    bool warned = false;
    const char *name = "";
};

namespace gs {

// Video memory is a mapping of its own: it starts on a page, so the rows of the buffers carved
// from it (at 256-byte offsets) start on a cache line and whole-vector stores do not straddle
// lines; and a kit freed at a later power-on hands its pages back at once, where 4 MiB in the
// heap would leave a hole that the next power-on's smaller blocks pin.
template <class T>
struct PageMapped {
    using value_type = T;
    PageMapped() = default;
    template <class U>
    PageMapped(const PageMapped<U> &) {}
    T *allocate(size_t n)
    {
        // In the machine's memory while the console runs (con::memory), else a mapping.
        void *p = con::memory::map(n * sizeof(T));
        if (!p)
            throw std::bad_alloc();
        return static_cast<T *>(p);
    }
    void deallocate(T *p, size_t n) { con::memory::unmap(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const PageMapped<U> &) const { return true; }
};

// Video memory and the buffers carved from it.
struct Kit {
    std::vector<u8, PageMapped<u8>> vram;   // con::VRAM_SIZE bytes; addresses are byte offsets
    GSQUEUE per_queue;
    GSQUEUE os_queue;
    bool screen = false;                  // gsKit_init_screen has run
    int width = 0, height = 0;
    u32 frame_addr[2] = {0, 0};
    u32 depth_addr = 0;
    int draw = 0;                         // the buffer drawing goes to
    int shown = 0;                        // the buffer the television shows
    bool depth_test = true;               // gsKit_set_test ZTEST_ON / ZTEST_OFF
    // Row scratch for the rasterizer, sized at init_screen.
    std::vector<u32> row_src, row_dst;   // width + ROW_PAD entries
    std::vector<u16> row_z;
    std::vector<u16> row_max;             // per screen row: no stored depth is greater
    // Opaque flat fills (a clear among them) are written lazily within one queue run: per
    // row, spans that hold a known colour and depth only in principle. A fill that passes the
    // depth test everywhere and writes depth replaces what it covers without touching memory;
    // whatever else draws first into a span writes it; the rest is written when the run ends.
    static constexpr int PENDING = 8;
    struct PendingSpans {
        // Which change made the record: every change takes a new tag (all the rows a clear
        // sets share one), so two records with the same tag hold the same spans.
        u64 tag = 0;
        u32 colour[PENDING] = {};
        u16 lo[PENDING] = {}, hi[PENDING] = {}, z[PENDING] = {};
        u8 n = 0;
    };
    std::vector<PendingSpans> row_pending;  // per screen row
    u64 next_tag = 1;
    bool pending = false;                   // some row may hold pending spans
    std::vector<int> col_u;
    // The texel columns of recent glyphs as byte shuffles of a texel row, by what they were
    // worked out for, in a small two-way table indexed by a hash of that: the glyphs of every
    // line of a text block sit at the same few dozen offsets from the pixel grid.
    struct ColumnsKey {
        double from_x1 = 0, width = 0;
        float u1 = 0, u2 = 0;
        int size = 0;
        u8 n = 0;
        u8 valid = 0;
    };
    static constexpr int COLUMN_SETS = 256, COLUMN_SET = 16;
    struct Columns {
        ColumnsKey key;
        alignas(16) u8 bytes[COLUMN_SET] = {};   // the n columns, then 0
        // When the n columns run on from `base` one a pixel, now and then skipping one (a
        // glyph's cell is a little narrower than its texels), `step` has 0xff from each skip
        // on: column i is base + i, plus 1 where step[i] is set. `stepped` says whether they do.
        alignas(16) u8 step[COLUMN_SET] = {};
        u8 base = 0;
        bool stepped = false;
    };
    std::array<Columns, COLUMN_SETS> col_sets;
    std::array<u8, COLUMN_SETS / 2> col_recent{};   // per pair: the way looked up last
    Columns col_scratch;                  // columns that are not kept
    // The columns of the 16-pixel pieces of the last lines of text, by their place across the
    // screen in steps of 8 pixels (glyphs are rarely closer; a piece further on is not kept):
    // the lines of a text block, and the blocks drawn each frame, put theirs in the same places.
    std::array<Columns, 128> line_cols{};
    // The texel row of each screen row of the last textured sprite, and what it was worked
    // out for: the glyphs of a line share theirs.
    struct RowsKey {
        bool valid = false;
        double from_y1 = 0, height = 0, v1 = 0, v2 = 0;
        int size = 0, rows = 0;
    } row_key;
    std::vector<int> row_v;               // height entries

    u32 *frame(int i) { return reinterpret_cast<u32 *>(vram.data() + frame_addr[i]); }
    u16 *depth() { return reinterpret_cast<u16 *>(vram.data() + depth_addr); }
};

// How many times the queues have run (any context): what was queued before the latest run
// has been drawn and no longer refers to anything.
extern unsigned long exec_count;

inline Kit *kit(const GSGLOBAL *g) { return g ? static_cast<Kit *>(g->Kit) : nullptr; }

// The rasterizer's row paths, each a superset of the one before: the portable rows alone, with
// the 128-bit SSE2 rows, with the AVX2 rows.
enum class RowPath : u8 { portable, sse2, avx2 };
// The widest path the rasterizer may take where the build and the machine have it (avx2 by
// default); tests and the benchmarks lower it to draw the same frames through the others.
extern RowPath row_path;
// The widest path this build has and this machine runs.
RowPath best_row_path();
// Whether opaque flat fills may be kept pending (on by default); off, each is written at once.
extern bool lazy_fills;

// What is done with a command the queue cannot take: no context or queue, or a full queue,
// which says so once.
void refuse(GSGLOBAL *g);
// How many more commands the current queue (the one drawing calls go to) has room for: 0
// with no context or queue.
inline size_t queue_room(const GSGLOBAL *g)
{
    const GSQUEUE *q = g ? g->CurQueue : nullptr;
    return q && q->commands.size() < q->capacity ? q->capacity - q->commands.size() : 0;
}
// Rasterizes one command into the draw buffer.
void rasterize(Kit &k, const Command &c);
// Rasterizes a queue's commands in order, as rasterize would one by one; consecutive glyphs
// of a line of text may be drawn together.
void rasterize_queue(Kit &k, const std::vector<Command> &queue);
// Writes what the rasterizer still owes the draw buffer (a lazy clear); the queue run ends
// with it, so nothing outside the rasterizer ever sees the difference.
void settle(Kit &k);
// The blend mode's output for one source and destination pixel (for tests of the rule and the
// rasterizer's constant-colour shortcut).
u32 blend_pixel(u64 alpha, bool per_pixel, u32 src, u32 dst);
// Allocates `size` bytes of video memory (256-byte aligned); false when it does not fit.
bool vram_alloc(GSGLOBAL *g, u32 size, u32 &addr);

}  // namespace gs
