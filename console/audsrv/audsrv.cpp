// SPDX-License-Identifier: MIT
// The audio server stand-in and its client: module start, PCM queue, effect voices, volume.
#include "console/audsrv.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "console/audsrv/adpcm.h"
#include "console/audsrv/mixer.h"
#include "console/control/audsrv.h"
#include "console/control/memory.h"
#include "console/control/sif.h"
#include "console/machine.h"
#include "console/sif.h"

namespace {

using namespace con::audsrv_detail;

// The server's PCM buffer: a few blocks, so the game can stay ahead of the output by one
// block while it renders the next. It never grows; what does not fit is refused.
constexpr size_t QUEUE_BLOCKS = 4;
constexpr size_t QUEUE_FRAMES = QUEUE_BLOCKS * BLOCK_FRAMES;
// Samples the server can hold at once (the game loads six).
constexpr size_t MAX_SAMPLES = 32;
constexpr size_t MAX_REQUESTS = 4096;
// The client's notification thread runs above every game thread, so a request for more
// music reaches the game before anything else it might be doing.
constexpr s32 NOTIFY_PRIORITY = 1;
constexpr s32 NOTIFY_STACK = 0x2000;

struct LoadedSample {
    const audsrv_adpcm_t *record = nullptr;   // the sample is known by its record's address
    std::vector<int16_t> pcm;
    Sample sample;
};

struct Server {
    // Brought up by the module's start routine; belongs to the power-on that started it.
    bool up = false;
    bool initialised = false;
    int error = AUDSRV_ERR_NOERROR;
    int volume = MAX_VOLUME;
    uint64_t effects_started = 0;
    uint64_t notifications = 0;
    uint64_t underruns = 0;
    uint64_t frames_mixed = 0;

    // Console time of tick 0 and the number of ticks played; every tick time is computed
    // from these so the stream never drifts from 44100 Hz.
    con::Time t0 = 0;
    uint64_t ticks = 0;
    unsigned generation = 0;   // a tick set by an earlier start of the server is dropped
    bool streaming = false;    // PCM has arrived since init: a gap is now an underrun

    std::array<int16_t, QUEUE_FRAMES * 2> queue{};
    size_t head = 0;    // first queued frame
    size_t queued = 0;  // frames queued

    int amount = 0;     // bytes of room that make a notification
    audsrv_callback_t callback = nullptr;
    void *callback_arg = nullptr;
    s32 notify_thread = -1;
    s32 notify_sema = -1;
    bool notifying = false;

    Mixer mixer;
    std::array<LoadedSample, MAX_SAMPLES> samples;
    std::array<int16_t, BLOCK_FRAMES * 2> music{};
    std::array<int16_t, BLOCK_FRAMES * 2> out{};
};

Server g;
// The host's music switch (con::audsrv_set_music); not the game's, so a power-on keeps it.
bool music_on CON_HOST_STATIC = true;
// Whether anyone hears the output (con::audsrv_set_heard); the host's too.
bool heard CON_HOST_STATIC = true;
// The request log lives outside the server: effects asked for without a server are logged too.
std::array<const audsrv_adpcm_t *, MAX_REQUESTS> requests{};
size_t request_count = 0;
alignas(16) unsigned char notify_stack[NOTIFY_STACK];

// Back to the state of a server not yet started. Nothing of an earlier power-on is touched:
// its threads, semaphores and events are gone with it.
void reset_server()
{
    const unsigned generation = g.generation + 1;
    for (LoadedSample &s : g.samples) {
        s.record = nullptr;
        std::vector<int16_t>().swap(s.pcm);
        s.sample = Sample{};
    }
    g.up = false;
    g.initialised = false;
    g.error = AUDSRV_ERR_NOERROR;
    g.volume = MAX_VOLUME;
    g.effects_started = g.notifications = g.underruns = g.frames_mixed = 0;
    g.t0 = 0;
    g.ticks = 0;
    g.generation = generation;
    g.streaming = false;
    g.head = g.queued = 0;
    g.amount = 0;
    g.callback = nullptr;
    g.callback_arg = nullptr;
    g.notify_thread = g.notify_sema = -1;
    g.notifying = false;
    g.mixer.reset();
}

// A console powered on again starts without the server and with an empty request log.
void power_on(void *)
{
    reset_server();
    request_count = 0;
}

bool server_running() { return g.up; }

int fail(int code)
{
    g.error = code;
    return code;
}

bool ready()
{
    if (!server_running() || !g.initialised) {
        g.error = AUDSRV_ERR_NOT_INITIALIZED;
        return false;
    }
    return true;
}

int start_server(const unsigned char *payload, size_t size)
{
    (void)payload;
    (void)size;
    // The server drives the sound chip through the ROM's sound library; without it the
    // module refuses to stay.
    if (!con::module_loaded("rom0:LIBSD")) {
        fprintf(stderr, "audsrv: rom0:LIBSD is not loaded; the audio server cannot start\n");
        reset_server();
        return -1;
    }
    reset_server();
    g.up = true;
    return 0;
}

// The linker keeps this object because the game calls the client functions defined here.
struct Registrar {
    Registrar()
    {
        con::register_module("audsrv", start_server);
        con::on_power_on(power_on, nullptr);
    }
} registrar;

// The client's notification thread: one call of the game's callback per request the server
// makes. It belongs to one start of the output (`arg` carries which) and ends with it.
void notify_main(void *arg)
{
    const unsigned generation = unsigned(uintptr_t(arg));
    for (;;) {
        if (WaitSema(g.notify_sema) < 0)
            return;
        if (generation != g.generation || !g.notifying)
            return;
        if (g.callback)
            g.callback(g.callback_arg);
    }
}

size_t room_bytes() { return (QUEUE_FRAMES - g.queued) * 4; }

// Takes up to `frames` frames from the queue into `dst`, silence for the rest.
size_t take_music(int16_t *dst, size_t frames)
{
    size_t n = frames < g.queued ? frames : g.queued;
    // The queue is a ring: at most two runs, up to its end and on from its start.
    const size_t first = std::min(n, QUEUE_FRAMES - g.head);
    memcpy(dst, g.queue.data() + g.head * 2, first * 4);
    memcpy(dst + first * 2, g.queue.data(), (n - first) * 4);
    memset(dst + n * 2, 0, (frames - n) * 4);
    g.head = (g.head + n) % QUEUE_FRAMES;
    g.queued -= n;
    return n;
}

con::Time tick_time(uint64_t k)
{
    return g.t0 + con::Time((k * BLOCK_FRAMES * 1000000000ull) / OUTPUT_RATE);
}

void schedule_tick();

// One block of output: the queued music, the voices over it, the volume, to the host.
void tick(void *ctx)
{
    if (unsigned(uintptr_t(ctx)) != g.generation || !g.initialised)
        return;
    const size_t got = take_music(g.music.data(), BLOCK_FRAMES);
    if (got < BLOCK_FRAMES && g.streaming)
        g.underruns++;
    if (heard) {
        g.mixer.mix(music_on ? g.music.data() : nullptr, BLOCK_FRAMES, g.volume, g.out.data());
        con::host().audio(g.out.data(), BLOCK_FRAMES);
    } else {
        g.mixer.skip(BLOCK_FRAMES);
    }
    g.frames_mixed += BLOCK_FRAMES;
    g.ticks++;
    schedule_tick();
    // A block has gone out: if the game's amount fits now, tell it. The notification thread
    // signals once per block played, whether or not the game took the last one.
    if (g.notifying && room_bytes() >= size_t(g.amount)) {
        g.notifications++;
        iSignalSema(g.notify_sema);
    }
}

void schedule_tick()
{
    con::at(tick_time(g.ticks + 1), tick, (void *)uintptr_t(g.generation));
}

LoadedSample *find_sample(const audsrv_adpcm_t *record)
{
    for (LoadedSample &s : g.samples)
        if (s.record == record && record != nullptr)
            return &s;
    return nullptr;
}

}  // namespace

int audsrv_init(void)
{
    if (!server_running())
        return fail(AUDSRV_ERR_NOT_INITIALIZED);
    if (g.initialised)
        return 0;
    g.initialised = true;
    g.error = AUDSRV_ERR_NOERROR;
    // The output runs from now on, music or not, so effects play even without a stream.
    g.t0 = con::now();
    g.ticks = 0;
    schedule_tick();
    return 0;
}

int audsrv_quit(void)
{
    if (!server_running() || !g.initialised)
        return 0;
    // No notifications from here on; the notification thread ends at its next wake-up.
    g.notifying = false;
    g.callback = nullptr;
    if (g.notify_sema >= 0)
        SignalSema(g.notify_sema);
    g.notify_thread = g.notify_sema = -1;
    // The tick still set finds the server stopped and ends the output.
    g.initialised = false;
    g.generation++;
    g.mixer.reset();
    g.head = g.queued = 0;
    return 0;
}

int audsrv_get_error(void) { return g.error; }

const char *audsrv_get_error_string(void)
{
    switch (g.error) {
    case AUDSRV_ERR_NOERROR: return "no error";
    case AUDSRV_ERR_NOT_INITIALIZED:
        return g.up ? "audio server not initialized" : "audio server module not loaded";
    case AUDSRV_ERR_OUT_OF_MEMORY: return "out of memory";
    case AUDSRV_ERR_RPC_FAILED: return "remote procedure call failed";
    case AUDSRV_ERR_FORMAT_NOT_SUPPORTED: return "format not supported";
    case AUDSRV_ERR_ARGS: return "invalid arguments";
    case AUDSRV_ERR_NO_MORE_CHANNELS: return "no more channels";
    default: return "unknown error";
    }
}

int audsrv_on_fillbuf(int amount, audsrv_callback_t callback, void *arg)
{
    if (!ready())
        return AUDSRV_ERR_NOT_INITIALIZED;
    if (amount <= 0 || size_t(amount) > QUEUE_FRAMES * 4 || callback == nullptr)
        return fail(AUDSRV_ERR_ARGS);
    if (g.notify_thread < 0) {
        ee_sema_t sema{};
        sema.init_count = 0;
        sema.max_count = 1 << 30;
        g.notify_sema = CreateSema(&sema);
        if (g.notify_sema < 0)
            return fail(AUDSRV_ERR_OUT_OF_MEMORY);
        ee_thread_t thread{};
        thread.func = notify_main;
        thread.stack = notify_stack;
        thread.stack_size = NOTIFY_STACK;
        thread.gp_reg = &_gp;
        thread.initial_priority = NOTIFY_PRIORITY;
        g.notify_thread = CreateThread(&thread);
        if (g.notify_thread < 0 || StartThread(g.notify_thread, (void *)uintptr_t(g.generation)) < 0) {
            g.notify_thread = -1;
            return fail(AUDSRV_ERR_OUT_OF_MEMORY);
        }
    }
    g.amount = amount;
    g.callback = callback;
    g.callback_arg = arg;
    g.notifying = true;
    // The buffer has room already: the first request goes out at once.
    if (room_bytes() >= size_t(amount)) {
        g.notifications++;
        SignalSema(g.notify_sema);
    }
    return 0;
}

int audsrv_set_format(audsrv_fmt_t *fmt)
{
    if (!ready())
        return AUDSRV_ERR_NOT_INITIALIZED;
    if (fmt == nullptr)
        return fail(AUDSRV_ERR_ARGS);
    // The output runs at 44100 Hz, 16-bit stereo and the stream is not converted.
    if (fmt->freq != OUTPUT_RATE || fmt->bits != 16 || fmt->channels != 2)
        return fail(AUDSRV_ERR_FORMAT_NOT_SUPPORTED);
    return 0;
}

int audsrv_set_volume(int volume)
{
    if (volume < 0)
        volume = 0;
    if (volume > MAX_VOLUME)
        volume = MAX_VOLUME;
    server_running();
    g.volume = volume;
    return 0;
}

int audsrv_play_audio(const char *chunk, int bytes)
{
    if (!ready())
        return -AUDSRV_ERR_NOT_INITIALIZED;
    if (chunk == nullptr || bytes < 0) {
        g.error = AUDSRV_ERR_ARGS;
        return -AUDSRV_ERR_ARGS;
    }
    // Whole stereo frames only, and no more than the buffer has room for.
    size_t frames = size_t(bytes) / 4;
    if (frames > QUEUE_FRAMES - g.queued)
        frames = QUEUE_FRAMES - g.queued;
    const size_t tail = (g.head + g.queued) % QUEUE_FRAMES;
    const size_t first = std::min(frames, QUEUE_FRAMES - tail);
    memcpy(g.queue.data() + tail * 2, chunk, first * 4);
    memcpy(g.queue.data(), chunk + first * 4, (frames - first) * 4);
    g.queued += frames;
    if (frames > 0)
        g.streaming = true;
    return int(frames * 4);
}

int audsrv_wait_audio(int bytes)
{
    if (!ready())
        return -AUDSRV_ERR_NOT_INITIALIZED;
    if (bytes < 0 || size_t(bytes) > QUEUE_FRAMES * 4)
        return -AUDSRV_ERR_ARGS;
    // Room appears one block per tick; sleep on console time until it is there.
    const con::Time block_ns = con::Time(BLOCK_FRAMES * 1000000000ull / OUTPUT_RATE);
    while (g.initialised && room_bytes() < size_t(bytes))
        con::delay(block_ns);
    return 0;
}

int audsrv_stop_audio(void)
{
    if (!ready())
        return AUDSRV_ERR_NOT_INITIALIZED;
    g.head = g.queued = 0;
    g.streaming = false;
    return 0;
}

int audsrv_adpcm_init(void)
{
    if (!ready())
        return AUDSRV_ERR_NOT_INITIALIZED;
    g.mixer.reset();
    return 0;
}

int audsrv_load_adpcm(audsrv_adpcm_t *adpcm, void *buffer, int size)
{
    if (!ready())
        return AUDSRV_ERR_NOT_INITIALIZED;
    if (adpcm == nullptr || buffer == nullptr || size < 0)
        return fail(AUDSRV_ERR_ARGS);
    if (size == 0) {
        // An empty effect file reaches the server like any other; say why it stays silent.
        fprintf(stderr, "audsrv: sample refused: empty (0 bytes)\n");
        return fail(AUDSRV_ERR_ARGS);
    }
    adpcm::Header header;
    if (const char *why = adpcm::parse_header(buffer, size_t(size), header)) {
        fprintf(stderr, "audsrv: sample refused: %s\n", why);
        return fail(AUDSRV_ERR_ARGS);
    }
    LoadedSample *slot = find_sample(adpcm);
    if (slot == nullptr) {
        for (LoadedSample &s : g.samples)
            if (s.record == nullptr) {
                slot = &s;
                break;
            }
    }
    if (slot == nullptr)
        return fail(AUDSRV_ERR_OUT_OF_MEMORY);
    // The header's count is bounded by the codec, so this allocation is too.
    const size_t count = size_t(header.sample_count) * header.channels;
    std::vector<int16_t> pcm;
    try {
        pcm.resize(count);
    } catch (const std::bad_alloc &) {
        return fail(AUDSRV_ERR_OUT_OF_MEMORY);
    }
    if (const char *why = adpcm::decode(buffer, size_t(size), pcm.data(), pcm.size())) {
        fprintf(stderr, "audsrv: sample refused: %s\n", why);
        return fail(AUDSRV_ERR_ARGS);
    }
    // A voice still playing the old data of this record stops before the data goes.
    g.mixer.stop_sample(&slot->sample);
    slot->record = adpcm;
    slot->pcm.swap(pcm);
    slot->sample.pcm = slot->pcm.data();
    slot->sample.frames = header.sample_count;
    slot->sample.channels = header.channels;
    slot->sample.rate = header.sample_rate;
    slot->sample.loop = header.loop;
    slot->sample.loop_start = header.loop_start;
    // The sound chip's pitch word: 0x1000 plays at 48000 Hz.
    adpcm->pitch = int((uint64_t(header.sample_rate) * 4096 + 24000) / 48000);
    adpcm->loop = header.loop ? 1 : 0;
    adpcm->channels = int(header.channels);
    adpcm->buffer = slot->pcm.data();
    adpcm->size = int(count * sizeof(int16_t));
    return 0;
}

int audsrv_ch_play_adpcm(int ch, audsrv_adpcm_t *adpcm)
{
    if (request_count < MAX_REQUESTS)
        requests[request_count++] = adpcm;
    if (!ready())
        return -AUDSRV_ERR_NOT_INITIALIZED;
    LoadedSample *s = find_sample(adpcm);
    if (s == nullptr) {
        g.error = AUDSRV_ERR_ARGS;
        return -AUDSRV_ERR_ARGS;
    }
    const int voice = g.mixer.start(&s->sample, ch);
    if (voice < 0) {
        g.error = AUDSRV_ERR_NO_MORE_CHANNELS;
        return -AUDSRV_ERR_NO_MORE_CHANNELS;
    }
    g.effects_started++;
    return voice;
}

namespace con {

AudsrvStats audsrv_stats()
{
    return AudsrvStats{g.volume, g.effects_started, g.notifications, g.underruns, g.frames_mixed};
}

size_t audsrv_requests(const audsrv_adpcm_t **out, size_t max)
{
    size_t n = request_count < max ? request_count : max;
    for (size_t i = 0; i < n; i++)
        out[i] = requests[i];
    return request_count;
}

void audsrv_set_music(bool on) { music_on = on; }

void audsrv_set_heard(bool on) { heard = on; }

bool audsrv_heard() { return heard; }

void audsrv_clear_requests() { request_count = 0; }

}  // namespace con
