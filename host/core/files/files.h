// SPDX-License-Identifier: MIT
// The files every host writes the same way: PNG pictures, the --shots names, the WAV capture.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "console/machine.h"
#include "host/core/files/output_file.h"

namespace host {

// Writes a console picture (0xAABBGGRR words, R,G,B,A in memory) as an RGB PNG; the
// console's alpha is dropped. `row` is scratch space the caller keeps between shots. The file
// appears whole or not at all; a failure names the file and the reason in error.
// The same picture encoded in memory (a buffer kept between calls); null, with why in error,
// when it cannot be.
const std::vector<uint8_t> *encode_picture_png(const uint32_t *rgba, int width, int height,
                                               std::vector<uint8_t> &row, std::string &error);
bool write_picture_png(const std::string &path, const uint32_t *rgba, int width, int height,
                       std::vector<uint8_t> &row, std::string &error);

// Makes the folder the --shots pictures go to when it does not exist yet, as a player would
// expect; false, with the folder and the reason in error, when it cannot be made.
bool make_shot_dir(const std::string &dir, std::string &error);

// The file name of the --shots picture of a frame ("000123.png").
std::string shot_name(uint64_t frame);

// "a/b/" and "c" joined with one slash, however many the first one ends in.
std::string join_path(std::string dir, const std::string &name);

// Where the --shots picture of a frame goes in the shot folder: the one path every host writes
// and the check that no output lands on another judges.
inline std::string shot_path(const std::string &dir, uint64_t frame)
{
    return join_path(dir, shot_name(frame));
}

// The most sound a WAV file can hold: its sizes are 32-bit, and the data must stay a whole
// number of 4-byte frames below them.
constexpr uint64_t WAV_MAX_DATA_BYTES = (0xFFFFFFFFull - 36) / 4 * 4;

// A 44,100 Hz 16-bit stereo WAV file, written as the sound comes; the header's sizes are
// filled in by finish(), which then puts the file in place (see OutputFile).
class WavWriter {
public:
    WavWriter() = default;
    WavWriter(const WavWriter &) = delete;
    WavWriter &operator=(const WavWriter &) = delete;
    ~WavWriter();   // unfinished: the part file is removed, the target left as it was
    bool open(const std::string &path, std::string &error);
    // Sound past the format's limit is left out, with one line saying so.
    void write(const int16_t *stereo, size_t frames);
    // False if anything could not be written; error() then names the file and the reason.
    bool finish();
    bool is_open() const { return open_; }
    // A write has failed (the run should end; finish() reports it).
    bool failed() const { return file_.failed(); }
    const std::string &error() const { return file_.error(); }
    // Lowers the data limit (whole frames), so the limit can be tried without 4 GiB of sound.
    void set_limit(uint64_t data_bytes) { limit_ = std::min(data_bytes / 4 * 4, WAV_MAX_DATA_BYTES); }
    uint64_t data_bytes() const { return bytes_; }

private:
    OutputFile file_;
    std::string path_;
    bool open_ = false;
    bool full_ = false;
    uint64_t bytes_ = 0;
    uint64_t limit_ = WAV_MAX_DATA_BYTES;
};

}  // namespace host
