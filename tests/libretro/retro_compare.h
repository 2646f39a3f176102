// SPDX-License-Identifier: MIT
// What the core's tests compare against: the headless host's WAV and PNG of the same run.
#pragma once

#include <png.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs the program with these arguments (null-terminated), its standard output to /dev/null;
// its exit status, or -1.
static inline int run_program(char *const argv[])
{
    pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        FILE *null = freopen("/dev/null", "w", stdout);
        (void)null;
        execv(argv[0], argv);
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// The samples of a 44-byte-header WAV file as the headless host writes it; frames in *frames.
static inline int16_t *read_wav_samples(const char *path, size_t *frames)
{
    FILE *f = fopen(path, "rb");
    if (!f)
        return NULL;
    uint8_t header[44];
    int16_t *samples = NULL;
    if (fread(header, 1, 44, f) == 44 && memcmp(header + 36, "data", 4) == 0) {
        uint32_t bytes = (uint32_t)header[40] | (uint32_t)header[41] << 8 |
                         (uint32_t)header[42] << 16 | (uint32_t)header[43] << 24;
        samples = (int16_t *)malloc(bytes ? bytes : 1);
        if (samples && fread(samples, 1, bytes, f) == bytes) {
            *frames = bytes / 4;
        } else {
            free(samples);
            samples = NULL;
        }
    }
    fclose(f);
    return samples;
}

// A PNG as 0x00RRGGBB words, the core's picture format; null when it cannot be read.
static inline uint32_t *read_png_xrgb(const char *path, unsigned *width, unsigned *height)
{
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path))
        return NULL;
    image.format = PNG_FORMAT_BGRA;   // B, G, R, A in memory: 0xAARRGGBB as a word
    uint32_t *pixels = (uint32_t *)malloc(PNG_IMAGE_SIZE(image));
    if (!pixels || !png_image_finish_read(&image, NULL, pixels, 0, NULL)) {
        free(pixels);
        png_image_free(&image);
        return NULL;
    }
    *width = image.width;
    *height = image.height;
    for (size_t i = 0; i < (size_t)image.width * image.height; ++i)
        pixels[i] &= 0x00FFFFFFu;
    return pixels;
}
