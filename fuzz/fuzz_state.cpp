// SPDX-License-Identifier: MIT
// Fuzzes the libretro core's state reader, and checks that an accepted state writes back the same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

#include "host/libretro/retro_state.h"

namespace {

void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace host::retro;
    // Half the inputs as they come (the magic, the build and the checksum must be found); the
    // other half with those made right, so the checks behind the checksum are reached too.
    std::vector<uint8_t> in(data, data + size);
    if (size >= STATE_HEADER_BYTES && (data[0] & 1)) {
        memcpy(in.data(), "VWST", 4);
        put32(in.data() + 4, 1);
        put32(in.data() + 8, build_id());
        put32(in.data() + 36, 0);
        put32(in.data() + 44, 0);
        uint32_t changes = uint32_t(in[32]) | uint32_t(in[33]) << 8;   // at most 65,535
        in[34] = in[35] = 0;
        if (STATE_HEADER_BYTES + size_t(changes) * 8 > size)
            changes = uint32_t((size - STATE_HEADER_BYTES) / 8);
        put32(in.data() + 32, changes);
        uLong c = crc32(0, in.data(), 40);
        c = crc32(c, in.data() + STATE_HEADER_BYTES, uInt(changes * 8));
        put32(in.data() + 40, uint32_t(c));
    }
    State state;
    std::string error;
    if (!read_state(in.data(), in.size(), state, error)) {
        if (error.empty()) {
            fprintf(stderr, "a refusal without a reason\n");
            abort();
        }
        return 0;
    }
    // What was accepted is a state a run could make, and it writes back to the same state.
    if (state.frames > STATE_MAX_FRAMES || state.record.size() > STATE_MAX_CHANGES) {
        fprintf(stderr, "accepted a state past the limits\n");
        abort();
    }
    std::vector<uint8_t> out(STATE_BYTES);
    State again;
    if (!write_state(state, out.data(), out.size()) ||
        !read_state(out.data(), out.size(), again, error) || again.clock != state.clock ||
        again.region != state.region || again.frames != state.frames ||
        again.record.size() != state.record.size()) {
        fprintf(stderr, "an accepted state does not write back: %s\n", error.c_str());
        abort();
    }
    for (size_t i = 0; i < state.record.size(); ++i)
        if (again.record[i].frame != state.record[i].frame ||
            !host::same_pad(again.record[i].pad, state.record[i].pad)) {
            fprintf(stderr, "change %zu does not write back\n", i);
            abort();
        }
    return 0;
}
