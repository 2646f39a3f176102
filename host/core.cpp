// The host options, --help, finding the data directory, and completing a host's files.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>

#include "console/control/pad.h"
#include "host/core_host.h"
#include "host/host.h"

#ifndef VOLTWING_BUILD_DATA_DIR
#define VOLTWING_BUILD_DATA_DIR ""
#endif
#ifndef VOLTWING_VERSION
#define VOLTWING_VERSION "0"
#endif

namespace host {

namespace fs = std::filesystem;

namespace {

constexpr size_t SHOTS_MAX = 100000;   // more frame shots than this in one run is a typo
constexpr uint64_t FRAMES_MAX = 1ull << 48;
constexpr size_t WITHOUT_MAX = 8;      // as many as the console's power-on settings hold

const char HELP[] =
    "Usage: voltwing [OPTION]...\n"
    "Voltwing: fly, shoot gears, crash, and repair the ship by reading resistor colour codes.\n"
    "\n"
    "Console and host options:\n"
    "  --headless             no window and no audio device; virtual time\n"
    "  --frames N             end the run after N vertical syncs (exit status 0)\n"
    "  --input FILE           the controller in port 0 follows this script\n"
    "  --record FILE          write what the controller did as a script --input replays\n"
    "  --clock SECONDS        the console's clock at power-on, seconds since 1970\n"
    "  --shots LIST           write the pictures shown at these frames, e.g. 60,120-125\n"
    "  --shot-dir DIR         where the shots go, as DIR/NNNNNN.png (default .)\n"
    "  --wav FILE             write the console's sound as 44100 Hz 16-bit stereo WAV\n"
    "  --region ntsc|pal      the console's video region (default ntsc)\n"
    "  --data DIR             the start-up directory holding assets/ and audsrv.irx\n"
    "  --pad dualshock|digital|none\n"
    "                         the controller plugged into port 0 (default dualshock)\n"
    "  --without MODULE       a ROM module that fails to load, e.g. rom0:PADMAN\n"
    "  --fullscreen           start the window full screen\n"
    "  --scale N              window size as a multiple of the picture (default: fit)\n"
    "  --help                 show this text\n"
    "  --version              show the version\n"
    "\n"
    "Keyboard:\n"
    "  arrows or W A S D      d-pad\n"
    "  Space, X or J          Cross\n"
    "  K                      Circle\n"
    "  L                      Square\n"
    "  I                      Triangle\n"
    "  Enter                  Start\n"
    "  Backspace or Tab       Select\n"
    "  Q / E                  L1 / R1\n"
    "  F11 or Alt+Enter       full screen\n"
    "  F12                    screenshot\n"
    "\n"
    "Gamepad:\n"
    "  south Cross, east Circle, west Square, north Triangle,\n"
    "  back Select, start Start, d-pad and left stick as the d-pad and stick\n"
    "\n"
    "In the game: steer the ship and fire with Cross; in the repair, pick a resistor with\n"
    "Cross, set its bands with the d-pad and test the repair with Start. Select mutes.\n";

bool parse_shots(const std::string &list, std::vector<uint64_t> &out, std::string &why)
{
    out.clear();
    size_t pos = 0;
    while (pos <= list.size()) {
        size_t comma = list.find(',', pos);
        if (comma == std::string::npos)
            comma = list.size();
        std::string item = list.substr(pos, comma - pos);
        pos = comma + 1;
        uint64_t a, b;
        size_t dash = item.find('-');
        if (dash == std::string::npos) {
            if (!parse_uint(item, FRAMES_MAX, a) || a == 0) {
                why = "\"" + item + "\" is not a frame number (1 or more)";
                return false;
            }
            b = a;
        } else if (!parse_uint(item.substr(0, dash), FRAMES_MAX, a) || a == 0 ||
                   !parse_uint(item.substr(dash + 1), FRAMES_MAX, b) || b < a) {
            why = "\"" + item + "\" is not a range of frames like 120-125";
            return false;
        }
        if (b - a >= SHOTS_MAX || out.size() + (b - a + 1) > SHOTS_MAX) {
            why = "more than " + std::to_string(SHOTS_MAX) + " shots";
            return false;
        }
        for (uint64_t f = a; f <= b; ++f)
            out.push_back(f);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return true;
}

std::string absolute(const std::string &path)
{
    std::error_code ec;
    fs::path p = fs::absolute(path, ec);
    return ec ? path : p.lexically_normal().string();
}

bool is_dir(const fs::path &p)
{
    std::error_code ec;
    return fs::is_directory(p, ec);
}

bool is_file(const fs::path &p)
{
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

}  // namespace

const char *help_text() { return HELP; }

int parse_options(int argc, char **argv, Options &out, std::string &error)
{
    out = Options{};
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool inline_value = false;
        if (arg.compare(0, 2, "--") == 0) {
            size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                value = arg.substr(eq + 1);
                arg.resize(eq);
                inline_value = true;
            }
        }
        auto take = [&](std::string &v) {
            if (inline_value) {
                v = value;
                return true;
            }
            if (i + 1 >= argc) {
                error = arg + " needs a value (see --help)";
                return false;
            }
            v = argv[++i];
            return true;
        };
        auto bad = [&](const std::string &why) {
            error = arg + ": " + why;
            return 2;
        };
        auto flag = [&]() {
            if (inline_value) {
                error = arg + " takes no value";
                return false;
            }
            return true;
        };
        std::string v;
        if (arg == "--help") {
            fputs(HELP, stdout);
            return 1;
        } else if (arg == "--version") {
            printf("voltwing %s\n", VOLTWING_VERSION);
            return 1;
        } else if (arg == "--headless") {
            if (!flag())
                return 2;
            out.headless = true;
        } else if (arg == "--fullscreen") {
            if (!flag())
                return 2;
            out.fullscreen = true;
        } else if (arg == "--frames") {
            if (!take(v))
                return 2;
            if (!parse_uint(v, FRAMES_MAX, out.frames) || out.frames == 0)
                return bad("\"" + v + "\" is not a number of frames (1 or more)");
        } else if (arg == "--input" || arg == "--record" || arg == "--wav" || arg == "--shot-dir" ||
                   arg == "--data") {
            if (!take(v))
                return 2;
            if (v.empty())
                return bad("needs a path");
            std::string &dst = arg == "--input" ? out.input
                               : arg == "--record" ? out.record
                               : arg == "--wav" ? out.wav
                               : arg == "--data" ? out.data
                                                 : out.shot_dir;
            dst = absolute(v);
        } else if (arg == "--clock") {
            if (!take(v))
                return 2;
            uint64_t c;
            if (!parse_uint(v, uint64_t(1) << 40, c))
                return bad("\"" + v + "\" is not a number of seconds since 1970");
            out.clock = int64_t(c);
            out.clock_set = true;
        } else if (arg == "--shots") {
            if (!take(v))
                return 2;
            std::string why;
            if (!parse_shots(v, out.shots, why))
                return bad(why);
        } else if (arg == "--region") {
            if (!take(v))
                return 2;
            if (v == "ntsc")
                out.region = con::Region::ntsc;
            else if (v == "pal")
                out.region = con::Region::pal;
            else
                return bad("\"" + v + "\" is not ntsc or pal");
        } else if (arg == "--pad") {
            if (!take(v))
                return 2;
            if (v == "dualshock")
                out.pad = con::PadKind::dualshock;
            else if (v == "digital")
                out.pad = con::PadKind::digital;
            else if (v == "none")
                out.pad = con::PadKind::none;
            else
                return bad("\"" + v + "\" is not dualshock, digital or none");
        } else if (arg == "--without") {
            if (!take(v))
                return 2;
            if (v.empty() || v.size() > 63)
                return bad("needs a module name such as rom0:PADMAN");
            if (out.without.size() == WITHOUT_MAX)
                return bad("at most " + std::to_string(WITHOUT_MAX) + " modules");
            out.without.push_back(v);
        } else if (arg == "--scale") {
            if (!take(v))
                return 2;
            uint64_t s;
            if (!parse_uint(v, 16, s) || s == 0)
                return bad("\"" + v + "\" is not a scale from 1 to 16");
            out.scale = int(s);
        } else {
            error = "unknown option " + arg + " (see --help)";
            return 2;
        }
    }
    if (!out.input.empty() && !out.record.empty() && out.input == out.record) {
        error = "--record would overwrite the --input script";
        return 2;
    }
    return 0;
}

std::string find_data_dir(const Options &options, const char *argv0)
{
    if (!options.data.empty())
        return is_dir(fs::path(options.data) / "assets") ? options.data : std::string();
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec && argv0)
        exe = fs::absolute(argv0, ec);
    if (!exe.empty()) {
        fs::path dir = exe.parent_path();
        if (is_dir(dir / "assets") && is_file(dir / "audsrv.irx"))
            return dir.string();
        fs::path share = (dir / ".." / "share" / "voltwing").lexically_normal();
        if (is_dir(share / "assets"))
            return share.string();
    }
    fs::path built = VOLTWING_BUILD_DATA_DIR;
    if (!built.empty() && is_dir(built / "assets"))
        return built.string();
    return {};
}

void finish(con::HostLink &link)
{
    if (auto *f = dynamic_cast<Finishing *>(&link))
        f->finish();
}

con::PowerOn power_on_settings(const Options &options, con::HostLink *link)
{
    con::PowerOn on;
    on.region = options.region;
    on.host = link;
    on.real_time = !options.headless;
    // The option parser refuses more --without than the console has room for.
    for (size_t i = 0; i < options.without.size() && i < std::size(on.without); ++i)
        on.without[i] = options.without[i].c_str();
    con::pad_set_kind(options.pad);
    return on;
}

}  // namespace host
