// SPDX-License-Identifier: MIT
// The graphics kit stand-in: display context, draw queues, video memory and the buffer flip.
#include "console/control/gs.h"
#include "console/control/memory.h"
#include "console/gs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "console/gs/kit.h"
#include "console/machine.h"

// The DMA controller needs no setting up here: the queues are handed to the rasterizer directly.
void dmaKit_init(u32, u32, u32, u32, u32, u32) {}
int dmaKit_chan_init(u32) { return 0; }

namespace {

void make_queue(GSQUEUE &q, int pool_bytes, const char *name)
{
    // The console carves a queue from a pool of bytes; here a command is one fixed-size record.
    size_t bytes = pool_bytes > 0 ? size_t(pool_bytes) : 0;
    q.capacity = bytes / sizeof(gs::Command);
    q.commands.clear();
    q.commands.reserve(q.capacity);
    q.warned = false;
    q.name = name;
}

const uint32_t *shown_picture(void *ctx)
{
    gs::Kit *k = static_cast<gs::Kit *>(ctx);
    return k && k->screen ? k->frame(k->shown) : nullptr;
}

}  // namespace

namespace gs {

unsigned long exec_count = 0;

void refuse(GSGLOBAL *g)
{
    if (!g || !g->CurQueue) return;
    GSQUEUE &q = *g->CurQueue;
    if (!q.warned) {
        fprintf(stderr, "gsKit: %s draw queue full (%zu commands); further drawing dropped\n",
                q.name, q.capacity);
        q.warned = true;
    }
}

bool vram_alloc(GSGLOBAL *g, u32 size, u32 &addr)
{
    u64 start = (u64(g->CurrentPointer) + 255u) & ~u64(255);
    if (start + size > con::VRAM_SIZE) return false;
    addr = u32(start);
    g->CurrentPointer = u32(start + size);
    return true;
}

}  // namespace gs

namespace {

// The kits the game made while the console was on. The game never frees its kit (the real
// console's memory goes with the power), so a power-on drops those of the one before: no
// thread of it runs again. A host that powers on again and again (a frontend's reset and
// state loads) would otherwise keep every one's video memory and buffers.
std::vector<GSGLOBAL *> &kits_of_power_on()
{
    static auto *kits = new std::vector<GSGLOBAL *>;
    return *kits;
}

void drop_earlier_kits(void *)
{
    for (GSGLOBAL *g : kits_of_power_on()) {
        delete gs::kit(g);
        delete g;
    }
    kits_of_power_on().clear();
}

}  // namespace

GSGLOBAL *gsKit_init_global_custom(int os_queue_size, int per_queue_size)
{
    GSGLOBAL *g = new GSGLOBAL{};
    gs::Kit *k = new gs::Kit{};
    k->vram.assign(con::VRAM_SIZE, 0);
    make_queue(k->os_queue, os_queue_size, "one-shot");
    make_queue(k->per_queue, per_queue_size, "persistent");

    const con::VideoMode &mode = con::video();
    g->Mode = mode.region == con::Region::pal ? 3 : 2;
    g->Width = mode.width;
    g->Height = mode.height;
    g->DoubleBuffering = GS_SETTING_ON;
    g->ZBuffering = GS_SETTING_ON;
    g->PSM = GS_PSM_CT32;
    g->PSMZ = GS_PSMZ_16S;
    g->PrimAlphaEnable = GS_SETTING_OFF;
    g->PrimAlpha = GS_BLEND_BACK2FRONT;
    g->PABE = 0;
    g->Test = GS_ATEST_OFF;
    g->Per_Queue = &k->per_queue;
    g->Os_Queue = &k->os_queue;
    g->CurQueue = &k->os_queue;   // the kit starts in one-shot mode
    g->CurrentPointer = 0;
    g->Kit = k;
    if (con::powered()) {
        static const bool registered = (con::on_power_on(drop_earlier_kits, nullptr), true);
        (void)registered;
        kits_of_power_on().push_back(g);
    }
    return g;
}

void gsKit_init_screen(GSGLOBAL *g)
{
    gs::Kit *k = gs::kit(g);
    if (!k) return;
    if (k->screen) {
        fprintf(stderr, "gsKit: the screen is already initialised\n");
        return;
    }
    int w = g->Width, h = g->Height;
    if (w <= 0 || h <= 0 || w > 2048 || h > 2048) {
        fprintf(stderr, "gsKit: refusing a %dx%d screen\n", w, h);
        return;
    }
    // Frame buffers start on the chip's 8 KiB page boundaries.
    auto page = [g]() { g->CurrentPointer = (g->CurrentPointer + 8191u) & ~8191u; };
    u32 frame_bytes = u32(w) * u32(h) * 4u, depth_bytes = u32(w) * u32(h) * 2u;
    bool ok = true;
    page();
    ok = ok && gs::vram_alloc(g, frame_bytes, k->frame_addr[0]);
    if (g->DoubleBuffering == GS_SETTING_ON) {
        page();
        ok = ok && gs::vram_alloc(g, frame_bytes, k->frame_addr[1]);
    } else {
        k->frame_addr[1] = k->frame_addr[0];
    }
    page();
    ok = ok && gs::vram_alloc(g, depth_bytes, k->depth_addr);
    if (!ok) {
        fprintf(stderr, "gsKit: a %dx%d screen does not fit in video memory\n", w, h);
        return;
    }
    k->width = w;
    k->height = h;
    k->draw = 0;
    k->shown = g->DoubleBuffering == GS_SETTING_ON ? 1 : 0;
    std::memset(k->vram.data() + k->frame_addr[0], 0, frame_bytes);
    std::memset(k->vram.data() + k->frame_addr[1], 0, frame_bytes);
    std::memset(k->vram.data() + k->depth_addr, 0, depth_bytes);
    k->row_src.assign(size_t(w) + gs::ROW_PAD, 0);
    k->row_dst.assign(size_t(w) + gs::ROW_PAD, 0);
    k->row_z.assign(size_t(w) + gs::ROW_PAD, 0);
    k->col_u.assign(size_t(w) + gs::ROW_PAD, 0);
    k->row_v.assign(size_t(h), 0);
    k->row_key = gs::Kit::RowsKey{};
    k->row_max.assign(size_t(h), 0);
    k->row_pending.assign(size_t(h), gs::Kit::PendingSpans{});
    k->pending = false;
    k->screen = true;
    con::set_picture_source(shown_picture, k);
}

void gsKit_mode_switch(GSGLOBAL *g, u8 mode)
{
    gs::Kit *k = gs::kit(g);
    if (!k) return;
    g->CurQueue = mode == GS_PERSISTENT ? &k->per_queue : &k->os_queue;
}

void gsKit_set_test(GSGLOBAL *g, u8 preset)
{
    gs::Kit *k = gs::kit(g);
    if (!k) return;
    switch (preset) {
    // The alpha test's comparison stays at "always", so switching it changes no pixel.
    case GS_ATEST_OFF:
    case GS_ATEST_ON: g->Test = preset; break;
    case GS_ZTEST_OFF: k->depth_test = false; break;
    case GS_ZTEST_ON: k->depth_test = true; break;
    default: break;
    }
}

void gsKit_set_primalpha(GSGLOBAL *g, u64 alpha, u8 per_pixel)
{
    if (!g) return;
    g->PrimAlpha = alpha;
    g->PABE = per_pixel ? 1 : 0;
}

namespace {

bool drawing CON_HOST_STATIC = true;   // con::gs_set_drawing: the host's, kept over power-ons

}  // namespace

void gsKit_queue_exec(GSGLOBAL *g)
{
    gs::Kit *k = gs::kit(g);
    if (!k) return;
    if (k->screen && drawing) {
        gs::rasterize_queue(*k, k->per_queue.commands);
        gs::rasterize_queue(*k, k->os_queue.commands);
        gs::settle(*k);
    }
    k->os_queue.commands.clear();
    gs::exec_count++;
}

void gsKit_queue_reset(GSQUEUE *queue)
{
    if (queue) queue->commands.clear();
}

void gsKit_sync_flip(GSGLOBAL *g)
{
    gs::Kit *k = gs::kit(g);
    if (!k || !k->screen) {
        con::wait_vsync();
        return;
    }
    // The picture is read at the vertical sync, so the frame just drawn is what shows from
    // that sync on; drawing then moves to the other buffer, which still holds its old frame.
    k->shown = k->draw;
    con::wait_vsync();
    if (g->DoubleBuffering == GS_SETTING_ON && k->frame_addr[0] != k->frame_addr[1])
        k->draw ^= 1;
}

namespace con {

void gs_set_drawing(bool on) { drawing = on; }

const u32 *gs_draw_buffer(const GSGLOBAL *g)
{
    gs::Kit *k = gs::kit(g);
    return k && k->screen ? k->frame(k->draw) : nullptr;
}

const u32 *gs_shown_buffer(const GSGLOBAL *g)
{
    gs::Kit *k = gs::kit(g);
    return k && k->screen ? k->frame(k->shown) : nullptr;
}

const u16 *gs_depth_buffer(const GSGLOBAL *g)
{
    gs::Kit *k = gs::kit(g);
    return k && k->screen ? k->depth() : nullptr;
}

void gs_shutdown(GSGLOBAL *g)
{
    gs::Kit *k = gs::kit(g);
    if (!g) return;
    // Nothing is shown any more: the picture source answers "no picture" from now on.
    if (k && k->screen) con::set_picture_source(shown_picture, nullptr);
    auto &kits = kits_of_power_on();
    kits.erase(std::remove(kits.begin(), kits.end(), g), kits.end());
    delete k;
    delete g;
}

}  // namespace con
