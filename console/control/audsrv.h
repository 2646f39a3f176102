// SPDX-License-Identifier: MIT
// What tests and benchmarks read of the audio server: its counters and the effect requests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/audsrv.h"

namespace con {

struct AudsrvStats {
    int volume;                 // current master volume
    uint64_t effects_started;   // voices started by audsrv_ch_play_adpcm
    uint64_t notifications;     // fill-buffer notifications sent
    uint64_t underruns;         // blocks the server had to play without PCM from the game
    uint64_t frames_mixed;
};
AudsrvStats audsrv_stats();
// Every effect request, in order: the record asked for (whether or not it is loaded).
size_t audsrv_requests(const audsrv_adpcm_t **out, size_t max);
void audsrv_clear_requests();

// The host's music switch, kept across power-ons (on until switched off): off, the server
// mixes the effects over silence. The game still streams its music and is told of every
// block as before, so it runs exactly as with the music on.
void audsrv_set_music(bool on);

}  // namespace con
