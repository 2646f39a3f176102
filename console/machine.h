// SPDX-License-Identifier: MIT
// The stand-in console's own plumbing: console time, timed events, vertical sync and the
// link to the host. The game never includes this; the other services and the hosts do.
#pragma once

#include <cstddef>
#include <cstdint>

namespace con {

// Console time in nanoseconds since power-on. In the headless host it is virtual: it only
// moves when every console thread is waiting, straight to the next event.
using Time = int64_t;

enum class Region { ntsc, pal };

struct VideoMode {
    Region region;
    int width;            // 640
    int height;           // 448 (NTSC) or 512 (PAL)
    Time hsync_ns;        // one horizontal-sync period: 63556 (NTSC) or 64000 (PAL)
};
const VideoMode &video();
// The console time of vertical sync number n (n = 1 is the first after power-on).
Time vsync_time(uint64_t n);

// What the host gives the console. Every call is made by the console's scheduler with no
// console thread running, on the host's own thread (the one that called run()).
struct HostLink {
    virtual ~HostLink() = default;
    // Return when console time t may happen: at once on virtual time, when the wall clock
    // reaches it on real time (pumping window events meanwhile). Returns false when the host
    // wants the console powered off (window closed, a fatal host error).
    virtual bool wait_until(Time t) = 0;
    // Vertical sync number `frame` has happened; `rgba` is the picture now shown
    // (width x height, 0xAABBGGRR in memory order R,G,B,A, alpha 0..128 as the console has it).
    // Return false to power off after this sync (the --frames limit).
    virtual bool vsync(uint64_t frame, const uint32_t *rgba, int width, int height) = 0;
    // Whether the host wants this frame's picture at all (a shot, a window); when false the
    // console may pass a null picture to vsync().
    virtual bool wants_picture(uint64_t frame) = 0;
    // The controller in port 0 as it stands now (read at most once per call of padRead or
    // padGetState): whether one is plugged in, its held buttons as the game's button bits
    // (active high, 0x0001 Select ... 0x8000 Square), and the left stick (128 at rest).
    struct Pad {
        bool connected = true;
        uint16_t buttons = 0;
        uint8_t lx = 128, ly = 128;
    };
    virtual Pad pad(uint64_t frame) = 0;
    // The console's sound output, 44,100 Hz interleaved stereo, in console-time order.
    virtual void audio(const int16_t *stereo, size_t frames) = 0;
    // The console's clock at power-on, seconds since 1970 (what time(0) reads).
    virtual int64_t clock() = 0;
};

struct PowerOn {
    Region region = Region::ntsc;
    HostLink *host = nullptr;
    const char *without[8] = {};   // ROM modules that fail to load (rom0:PADMAN ...)
    // What the host sets on the fresh machine before it starts (the controller's kind), called
    // by every power-on before the services' power-on hooks; a stepped power-on has put the
    // machine's memory back as a fresh process has it first.
    void (*prepare)(void *ctx) = nullptr;
    void *prepare_ctx = nullptr;
};

// Powers the console on, runs the game's main on the console's main thread and returns its
// result when it returns. Returns -1 if the host asked for power-off first (the threads still
// blocked never run again; their fibers are freed, host threads stay parked).
int run(const PowerOn &settings, int (*game_main)());

// The console stepped by its host, one vertical sync at a time: power_on() makes the machine
// fresh (con::memory::power_on where the machine's memory is on) and readies the console on a
// context of its own, where con::run (settings.prepare first) starts at the first step; each
// step() runs it until it has handed its next vertical sync to the host (HostLink::vsync) and
// returns. Pausing is not stepping. The console's time is the host's to pace between steps;
// HostLink::wait_until is still asked before each of the console's events.
enum class Step {
    vsync,   // a vertical sync was handed to the host; the console waits for the next step
    ended,   // the game's main returned (result() has its value): the console is off
    off,     // the console is not on (never powered, powered off, or it could not start)
};
// False when the console could not be given a context.
bool power_on(const PowerOn &settings, int (*game_main)());
Step step();
// Powers off at once, wherever the console is (it runs only the kernel's own end of the
// power-on, no console thread); a no-op when it is off.
void power_off();
// Powered on through power_on() and neither ended nor powered off.
bool stepping();
// The game's result once step() said ended; -1 before that and after a power-off.
int result();

// True from power-on until run() returns.
bool powered();

// True while the calling code runs in interrupt context (an alarm or a device event).
bool in_interrupt();

// Console time now.
Time now();

// Timed events for the stand-in's devices: fn(ctx) runs in interrupt context at console time
// t (never earlier; events at the same time run in the order they were set). Returns an id.
using EventFn = void (*)(void *ctx);
int at(Time t, EventFn fn, void *ctx);
void cancel(int event_id);

// Called in interrupt context at every vertical sync, before the threads waiting for it are
// woken, in the order registered. The picture shown is taken from the provider below.
using VsyncFn = void (*)(uint64_t frame, void *ctx);
void on_vsync(VsyncFn fn, void *ctx);
// Called at every power-on, before the game's main starts, in the order registered: what a
// service resets so that a fresh machine starts without what an earlier power-on left. A
// service registers once per process (these, unlike the vsync hooks, outlive a power-on).
using PowerOnFn = void (*)(void *ctx);
void on_power_on(PowerOnFn fn, void *ctx);
// The graphics kit registers where the picture shown comes from.
using PictureFn = const uint32_t *(*)(void *ctx);
void set_picture_source(PictureFn fn, void *ctx);

// Block the calling console thread until the next vertical sync; returns its number.
uint64_t wait_vsync();
// Vertical syncs since power-on.
uint64_t frame();

// Block the calling console thread for d nanoseconds of console time. Device stand-ins use it
// where the real device would take time (a controller poll), so a thread that polls in a loop
// lets time move on.
void delay(Time d);

// The host link of the running console (for the controller and the audio server).
HostLink &host();

// Whether a ROM module was named as failing at power-on.
bool module_disabled(const char *name);

}  // namespace con
