// SPDX-License-Identifier: MIT
// The SDL host's audio device: the console's mix played with as little queued ahead as works.
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/sdl/audio.h"

namespace host::sdl {

namespace {

// The device asks for this many frames at a time (about 11.6 ms).
constexpr int DEVICE_FRAMES = 512;
// The console mixes 1024 frames (about 23 ms) per block and the device takes 512 at a time,
// so just after a block arrives up to one block and a half wait. Beyond that, no more than
// one device buffer of slack is kept for long: an effect is heard some 25 to 35 ms after
// the console mixed it, and the slack absorbs the jitter between the two clocks.
constexpr size_t MAX_SLACK = DEVICE_FRAMES;

// The ALSA library prints its own lines on standard error when a device it is configured for
// is not there (eight of them on a machine without a sound card), before SDL moves on to the
// next driver and the host says in one line that the game runs silently. They are kept off
// unless VOLTWING_SOUND_DEBUG is set. The library is whatever SDL loads: it is looked up in
// the process, never required, so a build without it loses nothing.
void quiet_alsa(const char *, int, const char *, int, const char *, ...) {}

void keep_alsa_quiet()
{
    const char *debug = std::getenv("VOLTWING_SOUND_DEBUG");
    if (debug && *debug && std::strcmp(debug, "0") != 0)
        return;
    void *alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!alsa)
        return;
    using Handler = void (*)(const char *, int, const char *, int, const char *, ...);
    using SetHandler = int (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
        set(&quiet_alsa);
    // Left open: the handler must stay in place for as long as SDL may call the library.
}

}  // namespace

Audio::Audio() : ring_(MAX_SLACK) {}

Audio::~Audio()
{
    close();
}

void Audio::close()
{
    if (device_ != 0)
        SDL_CloseAudioDevice(device_);
    device_ = 0;
}

bool Audio::open()
{
    keep_alsa_quiet();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "voltwing: no audio device (%s); the game runs silently\n",
                     SDL_GetError());
        return false;
    }
    const char *driver = SDL_GetCurrentAudioDriver();
    // The dummy driver swallows the sound and plays nothing; say so rather than pretend.
    if (driver && std::strcmp(driver, "dummy") == 0) {
        std::fprintf(stderr, "voltwing: the audio driver 'dummy' plays nothing; the game runs "
                             "silently\n");
        return false;
    }
    SDL_AudioSpec want{};
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = DEVICE_FRAMES;
    want.callback = &Audio::callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts if the device wants another format.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        std::fprintf(stderr, "voltwing: cannot open the audio device (%s); the game runs "
                             "silently\n", SDL_GetError());
        return false;
    }
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void Audio::push(const int16_t *stereo, size_t frames)
{
    if (device_ == 0)
        return;
    // The first second is the game loading, when the device starts against a queue that the
    // ring then trims; what it says of the latency starts after it.
    if (pushed_ >= STATS_FROM_FRAMES) {
        const size_t ahead = ring_.queued();
        ++pushes_;
        ahead_sum_ += ahead;
        ahead_max_ = std::max(ahead_max_, ahead);
    }
    pushed_ += frames;
    ring_.push(stereo, frames);
}

void Audio::pause(bool paused)
{
    if (device_ != 0)
        SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}

void Audio::set_volume(int percent)
{
    percent = percent < 0 ? 0 : percent > 100 ? 100 : percent;
    gain_.store(percent * GAIN_ONE / 100, std::memory_order_relaxed);
}

void Audio::callback(void *self, Uint8 *stream, int len)
{
    auto *audio = static_cast<Audio *>(self);
    auto *samples = reinterpret_cast<int16_t *>(stream);
    const size_t frames = size_t(len) / 4;
    audio->ring_.pull(samples, frames);
    // Full volume passes the console's samples through untouched. Below it the scale is a
    // fraction of one, so a product never leaves the 16-bit range.
    const int gain = audio->gain_.load(std::memory_order_relaxed);
    if (gain != GAIN_ONE)
        for (size_t i = 0; i < frames * 2; ++i)
            samples[i] = int16_t((int32_t(samples[i]) * gain) >> 16);
}

}  // namespace host::sdl
