// SPDX-License-Identifier: MIT
// Fuzzes the music path into libxmp from memory: load the module, start the player, render a little.
//
// Rendering goes frame by frame: libxmp 4.5's xmp_play_buffer never returns for a module
// whose frames render no bytes (a known fault, kept as a disabled regression test in
// tests/e2e/badfiles_table_test.cpp), and one such input would stop every run as a timeout.
#include <xmp.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    xmp_context ctx = xmp_create_context();
    if (!ctx)
        return 0;
    if (xmp_load_module_from_memory(ctx, const_cast<uint8_t *>(data), long(size)) == 0) {
        if (xmp_start_player(ctx, 44100, 0) == 0) {
            for (int i = 0; i < 8; i++)
                if (xmp_play_frame(ctx) != 0)
                    break;
            xmp_end_player(ctx);
        }
        xmp_release_module(ctx);
    }
    xmp_free_context(ctx);
    return 0;
}
