// SPDX-License-Identifier: MIT
// What both hosts share beyond host.h: the PNG and WAV writers and the files a host completes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "console/machine.h"
#include "host/output_file.h"

namespace host {

// A whole decimal number of the options or a controller script: digits only, at most `max`.
bool parse_uint(const std::string &text, uint64_t max, uint64_t &out);

struct Options;

// Refuses outputs (--record, --wav, the shot directory and each shot) that name the --input
// script or one another, or, in the second form, a file of the game's data.
bool check_outputs(const Options &options, std::string &error);
bool check_outputs_against_data(const Options &options, const std::string &data,
                                std::string &error);

// A host with files to complete before the process ends (host::finish calls this).
struct Finishing {
    virtual ~Finishing() = default;
    virtual void finish() = 0;
    // After finish(): false when an output could not be written in full (it said why).
    virtual bool succeeded() const { return true; }
};

// Writes a console picture (0xAABBGGRR words, R,G,B,A in memory) as an RGB PNG; the
// console's alpha is dropped. `row` is scratch space the caller keeps between shots. The file
// appears whole or not at all; a failure names the file and the reason in error.
bool write_picture_png(const std::string &path, const uint32_t *rgba, int width, int height,
                       std::vector<uint8_t> &row, std::string &error);

// Makes the folder the --shots pictures go to when it does not exist yet, as a player would
// expect; false, with the folder and the reason in error, when it cannot be made.
bool make_shot_dir(const std::string &dir, std::string &error);

// The file name of the --shots picture of a frame ("000123.png"), the same for both hosts and
// for the check that no output lands on another.
std::string shot_name(uint64_t frame);

// "a/b/" and "c" joined with one slash, however many the first one ends in.
std::string join_path(std::string dir, const std::string &name);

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
    ~WavWriter();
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

// SIGINT, SIGTERM and SIGHUP end a run as its end does: after the first, stop_signal() returns
// its number and the host ends the run at its next frame; another one two seconds or more later
// ends the process at once.
void catch_stop_signals();
int stop_signal();
const char *stop_signal_name(int sig);
// Says on standard error which of the shots asked for (sorted) the run ended before reaching,
// so a shot past the end is not mistaken for one that was written.
inline void report_shots_not_reached(const std::vector<uint64_t> &shots, uint64_t last_frame)
{
    const auto first = std::upper_bound(shots.begin(), shots.end(), last_frame);
    if (first == shots.end())
        return;
    fprintf(stderr, "voltwing: %zu shot(s) not taken, from frame %llu on: the run ended at frame %llu\n",
            size_t(shots.end() - first), (unsigned long long)*first, (unsigned long long)last_frame);
}

// Ends the process by this signal, once the run's outputs are complete.
void end_by_signal(int sig);

// Seconds since 1970 by the real clock.
int64_t real_clock();

}  // namespace host
