// SPDX-License-Identifier: MIT
// Helpers for the audio tests: the server's module image, a test tone, bringing the server up.
#pragma once

#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "console/audsrv/adpcm.h"
#include "console/audsrv.h"
#include "console/sif.h"

namespace audsrv_test {

inline void put32(std::string &b, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b.push_back(char((v >> (8 * i)) & 0xFF));
}

// A module image the console's loader accepts, naming the service `name`.
inline std::string module_image(const std::string &name = "audsrv",
                                const std::string &payload = "voltwing audio server test")
{
    std::string b("VWIRX\x1a\0\0", 8);
    put32(b, 1);
    put32(b, uint32_t(name.size()));
    b += name;
    put32(b, uint32_t(payload.size()));
    b += payload;
    put32(b, uint32_t(crc32(0L, reinterpret_cast<const Bytef *>(b.data()), uInt(b.size()))));
    return b;
}

// Loads rom0:LIBSD and starts the server from its image; returns the module's start result.
inline int start_module(bool libsd = true)
{
    if (libsd)
        SifLoadModule("rom0:LIBSD", 0, nullptr);
    std::string image = module_image();
    int start = 0;
    SifExecModuleBuffer(image.data(), u32(image.size()), 0, nullptr, &start);
    return start;
}

// A sine tone as interleaved 16-bit PCM.
inline std::vector<int16_t> tone(uint32_t frames, double amplitude, double hz, uint32_t rate,
                                 uint32_t channels = 1)
{
    std::vector<int16_t> pcm(size_t(frames) * channels);
    for (uint32_t i = 0; i < frames; i++)
        for (uint32_t c = 0; c < channels; c++)
            pcm[size_t(i) * channels + c] =
                int16_t(std::lround(amplitude * std::sin(6.283185307179586 * hz * i / rate)));
    return pcm;
}

inline std::vector<uint8_t> encoded_tone(uint32_t frames, double amplitude, uint32_t rate,
                                         uint32_t channels = 1)
{
    std::vector<int16_t> pcm = tone(frames, amplitude, 440.0, rate, channels);
    return adpcm::encode(pcm.data(), frames, channels, rate);
}

// Console time of the middle of output block k (1-based) after the server's init at t0;
// waiting until then never races a tick.
constexpr int64_t block_ns(double blocks) { return int64_t(blocks * 1024.0 * 1e9 / 44100.0); }

}  // namespace audsrv_test
