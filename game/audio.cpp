// SPDX-License-Identifier: MIT
// The audio server's start-up, the fill-buffer callback and the six sound effects.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "console/sif.h"
#include "game/context.h"

s32 fillbuffer_sema;

// The I/O processor has 2 MB of memory and the sound chip 2 MB of sample memory: a file
// bigger than that cannot be a module or an effect, so it is refused before any allocation.
static const long MAX_MODULE_FILE = 2 * 1024 * 1024;
static const long MAX_SAMPLE_FILE = 2 * 1024 * 1024;

static const char *const sampleFiles[SFX_COUNT] = {
    "assets/adpcm/fall.sad",
    "assets/adpcm/throw.sad",
    "assets/adpcm/enemy.sad",
    "assets/adpcm/hit.sad",
    "assets/adpcm/ui.sad",
    "assets/adpcm/success.sad",
};

// Runs on the audio client's notification thread: it must not block, so it only signals.
// The semaphore's maximum of 1 folds a second request into the first if the music thread
// has not taken it yet.
int fillbuffer(void *arg)
{
    iSignalSema((s32)(intptr_t)arg);
    return 0;
}

// The size of an open file, or -1 when it cannot be told or exceeds `limit`.
static long fileSize(FILE *f, long limit)
{
    if (fseek(f, 0, SEEK_END) != 0)
        return -1;
    long size = ftell(f);
    if (fseek(f, 0, SEEK_SET) != 0 || size < 0 || size > limit)
        return -1;
    return size;
}

void loadSamples(audsrv_adpcm_t *samples)
{
    for (int i = 0; i < SFX_COUNT; i++) {
        const char *path = sampleFiles[i];
        FILE *f = fopen(path, "rb");
        if (f == NULL) {
            printf("Error opening %s\n", path);
            continue;
        }
        long size = fileSize(f, MAX_SAMPLE_FILE);
        // An empty file still goes to the server, which refuses it.
        void *data = size >= 0 ? malloc(size > 0 ? (size_t)size : 1) : NULL;
        if (data == NULL || fread(data, 1, (size_t)size, f) != (size_t)size) {
            // Unreadable, too big or no memory: the effect stays silent.
            printf("Error reading %s\n", path);
            free(data);
            fclose(f);
            continue;
        }
        printf("Loading %s\n", path);
        audsrv_load_adpcm(&samples[i], data, (int)size);
        free(data);
        fclose(f);
    }
}

// Loads the audio server's module image from the start-up directory. A file that cannot be
// read leaves the server unstarted, and audsrv_init then says so.
static void loadAudsrvModule()
{
    FILE *f = fopen("audsrv.irx", "rb");
    if (f == NULL) {
        puts("audsrv loadmodule: cannot open audsrv.irx");
        return;
    }
    long size = fileSize(f, MAX_MODULE_FILE);
    if (size <= 0) {
        puts("audsrv loadmodule: cannot read the size of audsrv.irx");
        fclose(f);
        return;
    }
    void *data = malloc((size_t)size);
    if (data == NULL) {
        printf("audsrv loadmodule: cannot allocate %ld bytes\n", size);
        fclose(f);
        return;
    }
    if (fread(data, 1, (size_t)size, f) != (size_t)size) {
        puts("audsrv loadmodule: cannot read audsrv.irx");
        free(data);
        fclose(f);
        return;
    }
    fclose(f);
    int startResult = 0;
    int ret = SifExecModuleBuffer(data, (u32)size, 0, NULL, &startResult);
    free(data);
    printf("audsrv loadmodule %d %d\n", ret, startResult);
}

int startAudio(audsrv_adpcm_t *samples)
{
    puts("Create sema");
    ee_sema_t sema;
    sema.init_count = 0;
    sema.max_count = 1;
    sema.option = 0;
    sema.attr = 0;
    sema.count = 0;
    sema.wait_threads = 0;
    fillbuffer_sema = CreateSema(&sema);

    puts("Audsrv init");
    int ret = SifLoadModule("rom0:LIBSD", 0, NULL);
    printf("libsd loadmodule %d\n", ret);

    loadAudsrvModule();

    ret = audsrv_init();
    if (ret != 0) {
        printf("sample: failed to initialize audsrv\n");
        printf("audsrv returned error string: %s\n", audsrv_get_error_string());
        return 1;
    }

    ret = audsrv_on_fillbuf(4096, fillbuffer, (void *)(intptr_t)fillbuffer_sema);
    if (ret != 0) {
        printf("audsrv on fillbuff %d\n", ret);
        return 1;
    }

    audsrv_fmt_t format;
    format.freq = 44100;
    format.bits = 16;
    format.channels = 2;
    ret = audsrv_set_format(&format);
    printf("set format returned %d\n", ret);

    audsrv_set_volume(75);

    puts("Audsrv adpcm");
    audsrv_adpcm_init();
    loadSamples(samples);
    puts("Audsrv init end");
    return 0;
}
