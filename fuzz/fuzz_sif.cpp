// SPDX-License-Identifier: MIT
// Fuzzes the I/O processor's module-image reader behind SifExecModuleBuffer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "console/control/sif.h"
#include "console/sif.h"

namespace {

// Stands in for the audio server's start routine: it reads every byte it is handed, so a
// payload that runs past the image shows up under the address sanitizer.
int touch_payload(const unsigned char *payload, size_t size)
{
    unsigned sum = 0;
    for (size_t i = 0; i < size; i++)
        sum += payload[i];
    return int(sum & 1);
}

struct Registrar {
    Registrar() { con::register_module("audsrv", touch_payload); }
} registrar;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The reader gets its own copy of exactly `size` bytes, as the game hands it a heap block.
    std::vector<unsigned char> copy(data, data + size);
    int start = -1;
    SifExecModuleBuffer(copy.empty() ? nullptr : copy.data(), u32(size), 0, nullptr, &start);
    return 0;
}
