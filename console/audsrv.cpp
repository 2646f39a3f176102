// The audio server stand-in and its client: module start, PCM queue, effect voices, volume.
#include "console/audsrv.h"

#include <array>
#include <cstring>

#include "console/machine.h"
#include "console/sif.h"

namespace {

// Answers the audio client's calls without producing sound, so callers can run and be checked
// afterwards. The setters and the effect calls write to one shared State, and the functions in con
// read it back as counters and a list of requested effects. PCM, callbacks and sample data are
// accepted and dropped. No call checks that audsrv_init came first, so order does not matter here.
constexpr size_t MAX_REQUESTS = 4096;

struct State {
    bool initialised = false;
    int error = AUDSRV_ERR_NOERROR;
    int volume = MAX_VOLUME;
    uint64_t effects_started = 0;
    uint64_t notifications = 0;
    uint64_t underruns = 0;
    uint64_t frames_mixed = 0;
    std::array<const audsrv_adpcm_t *, MAX_REQUESTS> requests{};
    size_t request_count = 0;
};

State g;

}  // namespace

int audsrv_init(void)
{
    g.initialised = true;
    g.error = AUDSRV_ERR_NOERROR;
    return 0;
}

int audsrv_quit(void)
{
    g.initialised = false;
    return 0;
}

int audsrv_get_error(void) { return g.error; }

const char *audsrv_get_error_string(void)
{
    switch (g.error) {
    case AUDSRV_ERR_NOERROR: return "no error";
    case AUDSRV_ERR_NOT_INITIALIZED: return "audio server module not loaded";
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
    (void)amount;
    (void)callback;
    (void)arg;
    return 0;
}

int audsrv_set_format(audsrv_fmt_t *fmt)
{
    (void)fmt;
    return 0;
}

int audsrv_set_volume(int volume)
{
    // Out-of-range volumes are pulled to the nearest end instead of refused: -5 is stored as 0 and
    // 130 as 100, and both return 0.
    if (volume < 0)
        volume = 0;
    if (volume > MAX_VOLUME)
        volume = MAX_VOLUME;
    g.volume = volume;
    return 0;
}

int audsrv_play_audio(const char *chunk, int bytes)
{
    (void)chunk;
    // The whole chunk is reported as taken, so a caller advancing by the result never sees a full
    // buffer.
    return bytes;
}

int audsrv_wait_audio(int bytes)
{
    (void)bytes;
    return 0;
}

int audsrv_stop_audio(void) { return 0; }

int audsrv_adpcm_init(void) { return 0; }

int audsrv_load_adpcm(audsrv_adpcm_t *adpcm, void *buffer, int size)
{
    (void)adpcm;
    (void)buffer;
    (void)size;
    return 0;
}

int audsrv_ch_play_adpcm(int ch, audsrv_adpcm_t *adpcm)
{
    // The log stops at MAX_REQUESTS while effects_started below goes on counting, so the two can
    // differ after a long run.
    if (g.request_count < MAX_REQUESTS)
        g.requests[g.request_count++] = adpcm;
    g.effects_started++;
    // A negative ch asks for a free voice and gets 0; other channels come back unchanged.
    return ch < 0 ? 0 : ch;
}

namespace con {

AudsrvStats audsrv_stats()
{
    return AudsrvStats{g.volume, g.effects_started, g.notifications, g.underruns, g.frames_mixed};
}

size_t audsrv_requests(const audsrv_adpcm_t **out, size_t max)
{
    // At most max entries are copied, but the full logged count is returned, so a result above max
    // tells the caller its list is cut short.
    size_t n = g.request_count < max ? g.request_count : max;
    for (size_t i = 0; i < n; i++)
        out[i] = g.requests[i];
    return g.request_count;
}

void audsrv_clear_requests() { g.request_count = 0; }

}  // namespace con
