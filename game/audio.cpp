// The audio server's start-up, the fill-buffer callback and the six sound effects.
#include <cstdint>
#include <cstdio>

#include "console/sif.h"
#include "game/context.h"

s32 fillbuffer_sema;

int fillbuffer(void *arg)
{
    iSignalSema((s32)(intptr_t)arg);
    return 0;
}

void loadSamples(audsrv_adpcm_t *samples)
{
    (void)samples;
}

int startAudio(audsrv_adpcm_t *samples)
{
    (void)samples;
    return 0;
}
