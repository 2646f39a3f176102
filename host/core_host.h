// What both hosts share beyond host.h: the PNG and WAV writers and the files a host completes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "console/machine.h"

namespace host {

// A whole decimal number of the options or a controller script: digits only, at most `max`.
bool parse_uint(const std::string &text, uint64_t max, uint64_t &out);

// A host with files to complete before the process ends (host::finish calls this).
struct Finishing {
    virtual ~Finishing() = default;
    virtual void finish() = 0;
};

// Writes a console picture (0xAABBGGRR words, R,G,B,A in memory) as an RGB PNG; the
// console's alpha is dropped. `row` is scratch space the caller keeps between shots.
bool write_picture_png(const std::string &path, const uint32_t *rgba, int width, int height,
                       std::vector<uint8_t> &row, std::string &error);

// A 44,100 Hz 16-bit stereo WAV file, written as the sound comes; the header's sizes are
// filled in by finish().
class WavWriter {
public:
    WavWriter() = default;
    WavWriter(const WavWriter &) = delete;
    WavWriter &operator=(const WavWriter &) = delete;
    ~WavWriter();
    bool open(const std::string &path, std::string &error);
    void write(const int16_t *stereo, size_t frames);
    bool finish();
    bool is_open() const { return file_ != nullptr; }

private:
    FILE *file_ = nullptr;
    uint64_t bytes_ = 0;
    bool failed_ = false;
};

// Seconds since 1970 by the real clock.
int64_t real_clock();

}  // namespace host
