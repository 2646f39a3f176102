// SPDX-License-Identifier: MIT
// Shared test helpers: running the real binary, reading PNG shots, comparing picture regions.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/control/pad.h"
#include "console/machine.h"
#include "console/pad.h"

namespace testsupport {

// How a program run ended.
struct Ended {
    int status = -1;          // exit status, or -1 when killed by a signal or timed out
    int signal = 0;           // the signal that ended it, if one did
    bool timed_out = false;   // still running at the deadline, and killed
};
struct RunResult : Ended {
    std::string out;          // standard output
    std::string err;          // standard error
};
// An environment change for a program run: a value, or nullopt to remove the variable.
using EnvChange = std::pair<std::string, std::optional<std::string>>;
// Runs the built voltwing binary with these arguments (no shell), in `cwd` when given.
RunResult run_voltwing(const std::vector<std::string> &args, const std::string &cwd = "");
// Runs any program the same way; a name without a slash is looked up on PATH.
// With a timeout (seconds, 0 for none) a program still running then is killed: a hang is a
// fault to report, never a test that waits for ever.
RunResult run_program(const std::string &program, const std::vector<std::string> &args,
                      const std::string &cwd = "", double timeout_s = 0,
                      const std::vector<EnvChange> &env = {});

// A program running in the background, its standard output and error going to files.
struct Child {
    int pid = -1;
    std::string out_path, err_path;
};
// Starts argv (argv[0] the program, looked up as run_program does) with standard input from
// /dev/null, output and error into DIR/stdout and DIR/stderr, in `cwd` when given and with
// the environment changed as asked. pid is -1 when it could not start.
Child start_program(const std::vector<std::string> &argv, const std::vector<EnvChange> &env,
                    const std::string &dir, const std::string &cwd = "");
// Waits for the program to end; past the timeout (seconds, 0 for none) it is killed.
Ended wait_program(const Child &child, double timeout_s = 0);

// A fresh empty directory under the test's temporary root.
std::string temp_dir(const std::string &name);
std::string read_file(const std::string &path);
void write_file(const std::string &path, const std::string &bytes);
std::vector<std::string> split_lines(const std::string &text);

// The sound of a --wav file: its data chunk as interleaved 16-bit stereo.
struct Wav {
    std::vector<int16_t> samples;
    size_t frames() const { return samples.size() / 2; }
};
bool read_wav(const std::string &path, Wav &out);
// Frame numbers as the --shots option takes them: "250,300".
std::string comma_list(const std::vector<int> &numbers);
// What the code run by fn prints to standard output (the console log), captured through a
// temporary file on descriptor 1.
std::string capture_stdout(const std::function<void()> &fn);

struct Image {
    int width = 0, height = 0;
    std::vector<uint32_t> rgba;   // R,G,B,A bytes in memory order
    uint32_t at(int x, int y) const { return rgba[size_t(y) * width + x]; }
};
bool read_png(const std::string &path, Image &out);
bool write_png(const std::string &path, const Image &image);
// Number of pixels in the rectangle [x0,x1) x [y0,y1) whose RGB equals `rgb` (0xBBGGRR).
int count_colour(const Image &image, int x0, int y0, int x1, int y1, uint32_t rgb);
// Compares two images in a region; on a mismatch writes both next to `artefact_stem`.
bool same_region(const Image &a, const Image &b, int x0, int y0, int x1, int y1,
                 const std::string &artefact_stem);

// An in-process console for unit and console tests: virtual time, a controller that follows
// `pads` (entry i holds from frame pads[i].first on), the last picture and all sound kept.
struct TestHost : con::HostLink {
    std::vector<std::pair<uint64_t, con::HostLink::Pad>> pads;
    uint64_t stop_after = 0;                  // power off after this many vsyncs (0: never)
    bool keep_pictures = false;               // keep every picture (pictures[frame - 1])
    std::vector<std::vector<uint32_t>> pictures;
    std::vector<uint32_t> last_picture;
    std::vector<int16_t> sound;               // interleaved stereo
    uint64_t vsyncs = 0;
    int64_t clock_seconds = 1700000000;
    bool wait_until(con::Time t) override;
    bool vsync(uint64_t frame, const uint32_t *rgba, int width, int height) override;
    bool wants_picture(uint64_t frame) override;
    Pad pad(uint64_t frame) override;
    void audio(const int16_t *stereo, size_t frames) override;
    int64_t clock() override;
};
// The controller a test plugs in: a DualShock with its own traits from the start, the kind
// set() chooses after that, and a DualShock again when the scope ends, so no test hands its
// controller or its traits to the next. A test fixture holds one as a member.
class PadKindScope {
public:
    explicit PadKindScope(con::PadKind kind = con::PadKind::dualshock) { set(kind); }
    ~PadKindScope() { con::pad_set_kind(con::PadKind::dualshock); }
    PadKindScope(const PadKindScope &) = delete;
    PadKindScope &operator=(const PadKindScope &) = delete;
    // Also clears the controller library's state and the traits set since.
    void set(con::PadKind kind) { con::pad_set_kind(kind); }
};

// Powers the console on with `host` and runs fn as the console's main thread; returns fn's
// result, or -1 when the host powered off first. Can be called again in the same process.
int run_on_console(TestHost &host, std::function<int()> fn,
                   con::Region region = con::Region::ntsc,
                   std::vector<const char *> without = {});

}  // namespace testsupport
