// Fuzzes the music path into libxmp from memory: load the module, start the player, render a little.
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
            // The music thread's block size; a handful of blocks keeps each input quick.
            static int16_t block[2048];
            for (int i = 0; i < 4; i++)
                if (xmp_play_buffer(ctx, block, sizeof block, 0) != 0)
                    break;
            xmp_end_player(ctx);
        }
        xmp_release_module(ctx);
    }
    xmp_free_context(ctx);
    return 0;
}
