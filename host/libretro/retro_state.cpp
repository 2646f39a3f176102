// SPDX-License-Identifier: MIT
// The byte layout of a saved state, and the checks a state read from the frontend must pass.
#include "host/libretro/retro_state.h"

#include <zlib.h>

#include <cstring>

namespace host::retro {

namespace {

// Little-endian, whatever the machine: a state may be carried to another.
// 0  "VWST"   4  layout (1)   8  build id   12  region (0 NTSC, 1 PAL)
// 16 clock (64 bits)          24 frames (64 bits)   32 changes   36 flags (bit 0: cut short)
// 40 CRC-32 of bytes 0..40 and the changes, then 4 bytes of 0, then the changes:
// frame (31 bits; bit 31: unplugged), buttons (16 bits), lx, ly. The rest is zero.
constexpr char MAGIC[4] = {'V', 'W', 'S', 'T'};
constexpr uint32_t LAYOUT = 1;

// The shifts fix the byte order, so 0x01020304 is stored as 04 03 02 01 on any machine.
void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
void put64(uint8_t *p, uint64_t v)
{
    put32(p, uint32_t(v));
    put32(p + 4, uint32_t(v >> 32));
}
// Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would not fit
// once shifted by 24.
uint32_t get32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint64_t get64(const uint8_t *p) { return get32(p) | uint64_t(get32(p + 4)) << 32; }

// Chains two CRC runs and skips bytes 40 to 47, where the sum itself is stored. It reads changes *
// 8 bytes past the header, so the caller must have bounded the count first.
uint32_t checksum(const uint8_t *state, uint32_t changes)
{
    uLong c = crc32(0, state, 40);
    return uint32_t(crc32(c, state + STATE_HEADER_BYTES, uInt(changes * 8)));
}

// Always returns false, so a failed check can set its reason and leave in one statement.
bool refuse(std::string &error, const char *why)
{
    error = why;
    return false;
}

}  // namespace

// A CRC-32 of the version text, so the id changes when that text does.
uint32_t build_id()
{
    const char *v = VOLTWING_VERSION;
    return uint32_t(crc32(0, reinterpret_cast<const Bytef *>(v), uInt(strlen(v))));
}

bool write_state(const State &state, uint8_t *out, size_t size)
{
    // Checked before the first write, so a false return leaves the buffer untouched.
    if (size < STATE_BYTES || state.record.size() > STATE_MAX_CHANGES)
        return false;
    // Clears the word at 44, which read_state wants as 0, and the unused tail after the last
    // change.
    memset(out, 0, STATE_BYTES);
    memcpy(out, MAGIC, 4);
    put32(out + 4, LAYOUT);
    put32(out + 8, build_id());
    put32(out + 12, state.region == con::Region::pal ? 1 : 0);
    put64(out + 16, uint64_t(state.clock));
    put64(out + 24, state.frames);
    put32(out + 32, uint32_t(state.record.size()));
    put32(out + 36, state.cut ? 1 : 0);
    uint8_t *p = out + STATE_HEADER_BYTES;
    for (const ScriptEntry &e : state.record) {
        // An unplugged pad at frame 120 is stored as 0x80000078.
        put32(p, uint32_t(e.frame) | (e.pad.connected ? 0 : 0x80000000u));
        p[4] = uint8_t(e.pad.buttons);
        p[5] = uint8_t(e.pad.buttons >> 8);
        p[6] = e.pad.lx;
        p[7] = e.pad.ly;
        p += 8;
    }
    // Goes last, because the sum covers the header fields and changes written above.
    put32(out + 40, checksum(out, uint32_t(state.record.size())));
    return true;
}

bool read_state(const uint8_t *in, size_t size, State &out, std::string &error)
{
    if (!in || size < STATE_HEADER_BYTES)
        return refuse(error, "the state is too short to be one of this core's");
    if (memcmp(in, MAGIC, 4) != 0)
        return refuse(error, "the data is not a state of this core");
    if (get32(in + 4) != LAYOUT || get32(in + 8) != build_id())
        return refuse(error, "the state was saved by another version of the core");
    const uint32_t changes = get32(in + 32);
    // The count is capped before it is multiplied, and both tests come before checksum() walks
    // that many entries.
    if (changes > STATE_MAX_CHANGES || STATE_HEADER_BYTES + size_t(changes) * 8 > size)
        return refuse(error, "the state is damaged: its record runs past its end");
    if (get32(in + 40) != checksum(in, changes) || get32(in + 36) > 1 || get32(in + 44) != 0)
        return refuse(error, "the state is damaged: its checksum does not match");
    const uint32_t region = get32(in + 12);
    const uint64_t frames = get64(in + 24);
    const uint64_t clock = get64(in + 16);
    // The limit on the clock also keeps the signed conversion below from turning negative.
    if (region > 1 || frames > STATE_MAX_FRAMES || clock > (uint64_t(1) << 40))
        return refuse(error, "the state holds values no run makes");
    State s;
    s.region = region ? con::Region::pal : con::Region::ntsc;
    s.clock = int64_t(clock);
    s.frames = frames;
    s.cut = get32(in + 36) & 1;
    s.record.reserve(changes);
    const uint8_t *p = in + STATE_HEADER_BYTES;
    for (uint32_t i = 0; i < changes; ++i, p += 8) {
        const uint32_t word = get32(p);
        ScriptEntry e;
        e.frame = word & 0x7fffffffu;
        e.pad.connected = !(word & 0x80000000u);
        e.pad.buttons = uint16_t(p[4] | p[5] << 8);
        e.pad.lx = p[6];
        e.pad.ly = p[7];
        // An unplugged pad must be at rest: no buttons, both axes at 128.
        if (!e.pad.connected && (e.pad.buttons || e.pad.lx != 128 || e.pad.ly != 128))
            return refuse(error, "the state holds values no run makes");
        // Frames must strictly increase, so 10 followed by 10 is refused, while a change at
        // exactly `frames` passes.
        if (e.frame > frames || (!s.record.empty() && e.frame <= s.record.back().frame))
            return refuse(error, "the state's record is out of order");
        s.record.push_back(e);
    }
    // Assigned only after every check, so a refused state leaves the caller's `out` as it was.
    out = std::move(s);
    return true;
}

}  // namespace host::retro
