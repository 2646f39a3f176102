// SPDX-License-Identifier: MIT
// The audio server's client (audsrv) as the game calls it: PCM streaming, ADPCM effects, volume.
#pragma once

#include "console/kernel.h"

#define MAX_VOLUME 100

// Error codes of audsrv_get_error.
enum {
    AUDSRV_ERR_NOERROR = 0,
    AUDSRV_ERR_NOT_INITIALIZED = 1,
    AUDSRV_ERR_OUT_OF_MEMORY = 2,
    AUDSRV_ERR_RPC_FAILED = 3,
    AUDSRV_ERR_FORMAT_NOT_SUPPORTED = 4,
    AUDSRV_ERR_ARGS = 5,
    AUDSRV_ERR_NO_MORE_CHANNELS = 6,
};

struct audsrv_fmt_t {
    int freq;       // 44100
    int bits;       // 16
    int channels;   // 2
};

// A loaded effect. The server identifies a sample by the address of its record.
struct audsrv_adpcm_t {
    int pitch;      // the three values of the server's reply
    int loop;
    int channels;
    void *buffer;   // the server's copy of the data
    int size;
};

typedef int (*audsrv_callback_t)(void *arg);

int audsrv_init(void);
int audsrv_quit(void);
int audsrv_get_error(void);
const char *audsrv_get_error_string(void);
// Calls callback(arg) on the client's notification thread each time the server can take
// another `amount` bytes of PCM.
int audsrv_on_fillbuf(int amount, audsrv_callback_t callback, void *arg);
int audsrv_set_format(audsrv_fmt_t *fmt);
int audsrv_set_volume(int volume);          // 0..MAX_VOLUME, music and effects
int audsrv_play_audio(const char *chunk, int bytes);
int audsrv_wait_audio(int bytes);
int audsrv_stop_audio(void);
int audsrv_adpcm_init(void);
int audsrv_load_adpcm(audsrv_adpcm_t *adpcm, void *buffer, int size);
// Plays a loaded effect on channel ch, or on a free voice for ch = -1; returns the voice.
int audsrv_ch_play_adpcm(int ch, audsrv_adpcm_t *adpcm);
