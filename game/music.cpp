// SPDX-License-Identifier: MIT
// The music thread: renders the XM module with libxmp and streams it to the audio server.
#include <cstdio>
#include <cstdlib>

#include <xmp.h>

#include "game/context.h"

volatile int audsrv_play;
s32 audioThreadID;

// Kept for the whole run: the quit releases the stack block it names.
static ee_thread_t threadAttr;

static const char *const modulePath = "assets/modules/faraway.xm";
// Far more than any module the game would ship, and still a sane single allocation.
static const long MAX_MODULE_SIZE = 16 * 1024 * 1024;

// The whole module file in one heap block, or NULL after printing why not.
static void *readModule(long *sizeOut)
{
    FILE *f = fopen(modulePath, "rb");
    if (f == NULL) {
        printf("error opening %s\n", modulePath);
        return NULL;
    }
    long size = -1;
    if (fseek(f, 0, SEEK_END) == 0) {
        size = ftell(f);
        if (fseek(f, 0, SEEK_SET) != 0)
            size = -1;
    }
    if (size < 0 || size > MAX_MODULE_SIZE) {
        printf("error reading %s: bad size %ld\n", modulePath, size);
        fclose(f);
        return NULL;
    }
    printf("Size %u\n", (unsigned)size);
    void *data = malloc(size > 0 ? (size_t)size : 1);
    printf("Malloc returned %p\n", data);
    if (data == NULL) {
        printf("error allocating %ld bytes for %s\n", size, modulePath);
        fclose(f);
        return NULL;
    }
    if (fread(data, 1, (size_t)size, f) != (size_t)size) {
        printf("error reading %s\n", modulePath);
        free(data);
        fclose(f);
        return NULL;
    }
    fclose(f);
    *sizeOut = size;
    return data;
}

// A damaged module can load and start yet give frames of no sound at all; libxmp then never
// fills a block and the thread would spin inside xmp_play_buffer for ever. One frame tells:
// such a module is refused like one whose player does not start, and the player is started
// again so the music begins at its first frame.
static int rendersSound(xmp_context context)
{
    xmp_frame_info info;
    if (xmp_play_frame(context) != 0)
        return 0;
    xmp_get_frame_info(context, &info);
    xmp_end_player(context);
    if (info.buffer_size <= 0)
        return 0;
    return xmp_start_player(context, 44100, 0) == 0;
}

void audioThread(void *arg)
{
    (void)arg;
    puts("Hello from audio thread");
    puts("Past init");

    xmp_context context = xmp_create_context();

    printf("Loading %s into memory\n", modulePath);
    long size = 0;
    void *data = readModule(&size);
    if (data == NULL) {
        xmp_free_context(context);
        return;
    }

    int ret = xmp_load_module_from_memory(context, data, size);
    if (ret < 0) {
        printf("error loading %s: %d\n", modulePath, ret);
        free(data);
        xmp_free_context(context);
        return;
    }
    free(data);
    puts("Past load module");

    if (xmp_start_player(context, 44100, 0) != 0 || !rendersSound(context)) {
        puts("Error initialising audio");
        xmp_release_module(context);
        xmp_free_context(context);
        return;
    }

    // Render first, then wait: the block is ready the moment the server asks for it.
    char block[4096];
    while (audsrv_play) {
        ret = xmp_play_buffer(context, block, sizeof(block), 0);
        if (ret != 0) {
            printf("Something happened %d\n", ret);
            continue;
        }
        WaitSema(fillbuffer_sema);
        audsrv_play_audio(block, sizeof(block));
    }

    xmp_end_player(context);
    xmp_release_module(context);
    printf("\n");
    xmp_free_context(context);
}

void initAudioThread()
{
    threadAttr.func = audioThread;
    threadAttr.stack = malloc(0x4000);
    if (threadAttr.stack == NULL) {
        puts("Thread stack malloc error. Something went really wrong.\n");
        // A thread without a stack cannot run: the game goes on without music.
        return;
    }
    threadAttr.stack_size = 0x4000;
    threadAttr.gp_reg = &_gp;
    threadAttr.initial_priority = 23;
    audioThreadID = CreateThread(&threadAttr);
    if (audioThreadID < 0) {
        free(threadAttr.stack);
        threadAttr.stack = NULL;
        return;
    }
    StartThread(audioThreadID, NULL);
}

static void stopWakeup(s32 alarm_id, u16 time, void *common)
{
    (void)alarm_id;
    (void)time;
    iWakeupThread(*(s32 *)common);
    EE_SYNC();
    EIntr();
}

void stopAudioThread()
{
    if (threadAttr.stack == NULL)
        return;
    // Let the thread leave its loop: clear the flag and wake the wait it is normally in
    // (audsrv_quit has stopped the server's requests, so nothing else would).
    audsrv_play = 0;
    SignalSema(fillbuffer_sema);
    static s32 selfId;
    selfId = GetThreadId();
    // The music thread runs below the main thread's priority, so it only gets to finish
    // while the main thread sleeps: sleep in alarm-sized steps until it is dormant.
    ee_thread_t info;
    int tries = 0;
    for (;;) {
        s32 status = ReferThreadStatus(audioThreadID, &info);
        if (status < 0 || status == THS_DORMANT)
            break;
        if (++tries > 500) {
            // It never finished: its stack must stay, since the thread could still use it.
            return;
        }
        SetAlarm(150, stopWakeup, &selfId);
        SleepThread();
    }
    DeleteThread(audioThreadID);
    free(threadAttr.stack);
    threadAttr.stack = NULL;
}
