// SPDX-License-Identifier: MIT
// A saved state of the core: the power-on clock and region and the controller's record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "console/machine.h"
#include "host/core/script.h"

namespace host::retro {

// The game is a pure function of its power-on clock, its region and what the controller did,
// so that is all a state holds; loading one replays it on virtual time.
struct State {
    int64_t clock = 0;                 // the console's clock at power-on, seconds since 1970
    con::Region region = con::Region::ntsc;
    uint64_t frames = 0;               // vertical syncs run since power-on
    std::vector<ScriptEntry> record;   // the controller's changes, frames increasing, <= frames
    // The record stops short: the controller changed more often than a state holds (a noisy
    // stick), so the record was not kept past its room. Such a state cannot be replayed; it is
    // put back only by the process that saved it, from the machine's own pages.
    bool cut = false;
};

// Every state takes this many bytes (the frontend's rewind buffer wants one size): a header
// and 8 bytes per change of the controller, so about 131,000 changes fit.
constexpr size_t STATE_BYTES = 1u << 20;
constexpr size_t STATE_HEADER_BYTES = 48;
constexpr size_t STATE_MAX_CHANGES = (STATE_BYTES - STATE_HEADER_BYTES) / 8;
// A state further from power-on than this is refused: replaying it would hold the frontend
// for minutes (a day of play on NTSC).
constexpr uint64_t STATE_MAX_FRAMES = 24ull * 3600 * 60;

// The build a state was made by; a state of another build is refused, since another build may
// draw other pictures or random numbers from the same inputs.
uint32_t build_id();

// Writes `state` into out[0..STATE_BYTES); false when its record does not fit.
bool write_state(const State &state, uint8_t *out, size_t size);
// Reads a state, refusing (with the reason) anything damaged, foreign, of another build, or
// not one a run could have made.
bool read_state(const uint8_t *in, size_t size, State &out, std::string &error);

}  // namespace host::retro
