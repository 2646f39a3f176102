// SPDX-License-Identifier: MIT
// What tests, benchmarks and hosts use of the audio server: its counters, the effect requests
// and the host's switches.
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

// Off, nobody hears the output: the server mixes nothing and hands its host no sound, while
// its voices move on exactly as if mixed and the game is asked for music as before. A host
// replaying to a point whose sound nobody hears turns it off until a little before that
// point; libxmp built into the libretro core then mixes only what its click removal keeps.
// On by default, kept across power-ons.
void audsrv_set_heard(bool on);
bool audsrv_heard();

}  // namespace con
