// SPDX-License-Identifier: MIT
// Fuzzes the audio server's sample-format reader: the header check, then decoding what it accepts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "console/audsrv/adpcm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    adpcm::Header header;
    if (adpcm::parse_header(data, size, header) != nullptr)
        return 0;
    // A header that passes must describe a file of exactly this size and bounded samples.
    if (adpcm::file_size(header.channels, header.sample_count) != size ||
        header.sample_count > adpcm::MAX_SAMPLES || header.channels < 1 ||
        header.channels > adpcm::MAX_CHANNELS) {
        fprintf(stderr, "accepted header disagrees with the file\n");
        abort();
    }
    std::vector<int16_t> pcm(size_t(header.sample_count) * header.channels);
    adpcm::decode(data, size, pcm.data(), pcm.size());
    // Too small an output must be refused, never overrun.
    if (!pcm.empty()) {
        std::vector<int16_t> small(pcm.size() - 1);
        if (adpcm::decode(data, size, small.data(), small.size()) == nullptr) {
            fprintf(stderr, "decode wrote past a short output\n");
            abort();
        }
    }
    return 0;
}
