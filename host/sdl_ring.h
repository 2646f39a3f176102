// The SDL host's sound queue: the console's mix waits here until the audio device takes it.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace host {

// A fixed ring of interleaved stereo frames between the console (which pushes whole mixed
// blocks) and the audio device's callback (which pulls what it plays). The ring never grows:
// when the console runs ahead of the device, the oldest frames are dropped so that what is
// heard stays close to what the game just asked for; when the device runs dry, the gap is
// silence and counted. The lock is held only for a copy of at most one device buffer.
class AudioRing {
public:
    static constexpr size_t CAPACITY = 8192;   // frames

    // `max_queued`: the most frames kept waiting after a push (clamped to the capacity).
    explicit AudioRing(size_t max_queued) : max_queued_(std::min(max_queued, CAPACITY)) {}

    void push(const int16_t *stereo, size_t frames)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        started_ = true;
        if (frames > max_queued_) {   // a block larger than the whole allowance: keep its end
            dropped_ += frames - max_queued_;
            stereo += (frames - max_queued_) * 2;
            frames = max_queued_;
        }
        if (count_ + frames > max_queued_) {
            const size_t drop = count_ + frames - max_queued_;
            read_ = (read_ + drop) % CAPACITY;
            count_ -= drop;
            dropped_ += drop;
        }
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
    std::mutex mutex_;
    std::array<int16_t, CAPACITY * 2> buf_{};
    size_t max_queued_;
    size_t read_ = 0;
    size_t count_ = 0;
    bool started_ = false;
    uint64_t underruns_ = 0;
    uint64_t dropped_ = 0;
};

}  // namespace host
