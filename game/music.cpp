// The music thread: renders the XM module with libxmp and streams it to the audio server.
#include <cstdio>

#include "game/context.h"

volatile int audsrv_play;

void audioThread(void *arg)
{
    (void)arg;
}

void initAudioThread()
{
}

void stopAudioThread()
{
}
