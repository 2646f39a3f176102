// SPDX-License-Identifier: MIT
// The SDL host's sound queue: the console's mix waits here until the audio device takes it.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace host {

// A fixed ring of interleaved stereo frames between the console, which pushes whole mixed
// blocks on its own clock, and the audio device's callback, which pulls what it plays on the
// device's clock. The ring never grows.
//
// How much waits decides how late an effect is heard. The two clocks drift and jitter, so
// the slack (what is left over after a pull) is watched over a window of pulls: if it never
// came below `max_slack` in the whole window, the console has run ahead and the oldest frames
// are dropped to bring the slack back to half of that. A single early block is not trimmed,
// so jitter alone does not cause clicks. When the device runs dry, the gap is silence and
// counted; the frames that come late then play late, and the window trims them later.
// The lock is held only for a copy of at most one device buffer or one block.
class AudioRing {
public:
    static constexpr size_t CAPACITY = 8192;    // frames (about 186 ms)
    static constexpr int WINDOW_PULLS = 32;      // about 370 ms of 512-frame pulls

    explicit AudioRing(size_t max_slack) : max_slack_(std::min(max_slack, CAPACITY / 2)) {}

    void push(const int16_t *stereo, size_t frames)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        started_ = true;
        if (frames > CAPACITY) {   // more than the ring holds: keep the newest
            dropped_ += frames - CAPACITY;
            stereo += (frames - CAPACITY) * 2;
            frames = CAPACITY;
        }
        if (count_ + frames > CAPACITY)
            drop_oldest(count_ + frames - CAPACITY);
        size_t write = (read_ + count_) % CAPACITY;
        while (frames > 0) {
            const size_t n = std::min(frames, CAPACITY - write);
            std::memcpy(&buf_[write * 2], stereo, n * 2 * sizeof(int16_t));
            stereo += n * 2;
            frames -= n;
            count_ += n;
            write = (write + n) % CAPACITY;
        }
    }

    // Fills `frames` frames of `out`; what the ring cannot supply is silence. Returns the
    // number of frames that came from the console.
    size_t pull(int16_t *out, size_t frames)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (started_)
            watch_slack(frames);
        size_t got = 0;
        while (got < frames && count_ > 0) {
            const size_t n = std::min({frames - got, count_, CAPACITY - read_});
            std::memcpy(out + got * 2, &buf_[read_ * 2], n * 2 * sizeof(int16_t));
            got += n;
            count_ -= n;
            read_ = (read_ + n) % CAPACITY;
        }
        if (got < frames) {
            std::memset(out + got * 2, 0, (frames - got) * 2 * sizeof(int16_t));
            // Before the first block the device plays silence by design, not as a fault.
            if (started_)
                ++underruns_;
        }
        return got;
    }

    size_t queued()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return count_;
    }
    uint64_t underruns()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return underruns_;
    }
    uint64_t dropped()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return dropped_;
    }

private:
    void drop_oldest(size_t n)
    {
        n = std::min(n, count_);
        read_ = (read_ + n) % CAPACITY;
        count_ -= n;
        dropped_ += n;
    }

    void watch_slack(size_t frames)
    {
        const size_t slack = count_ > frames ? count_ - frames : 0;
        window_min_ = std::min(window_min_, slack);
        if (++window_pulls_ < WINDOW_PULLS)
            return;
        if (window_min_ > max_slack_)
            drop_oldest(window_min_ - max_slack_ / 2);
        window_pulls_ = 0;
        window_min_ = SIZE_MAX;
    }

    std::mutex mutex_;
    std::array<int16_t, CAPACITY * 2> buf_{};
    size_t max_slack_;
    size_t read_ = 0;
    size_t count_ = 0;
    bool started_ = false;
    int window_pulls_ = 0;
    size_t window_min_ = SIZE_MAX;
    uint64_t underruns_ = 0;
    uint64_t dropped_ = 0;
};

}  // namespace host
