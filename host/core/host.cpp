// SPDX-License-Identifier: MIT
// Finding the data directory, completing a host's files, and powering the console on.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iterator>

#include "console/control/pad.h"
#include "host/core/host.h"

namespace host {

namespace fs = std::filesystem;

bool holds_data(const std::string &dir)
{
    std::error_code ec;
    const fs::path d(dir);
    return fs::is_directory(d / "assets", ec) && fs::is_regular_file(d / "audsrv.irx", ec);
}

std::string find_data_dir(const Options &options, const char *argv0)
{
    std::error_code ec;
    if (!options.data.empty())
        return fs::is_directory(fs::path(options.data) / "assets", ec) ? options.data
                                                                         : std::string();
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec && argv0)
        exe = fs::absolute(argv0, ec);
    if (exe.empty())
        return {};
    // The build tree keeps the program beside its data; an install puts the data under the
    // prefix's share/ (PREFIX/bin and PREFIX/share/voltwing) or, as Debian lays out games,
    // /usr/games and /usr/share/games/voltwing. Nothing outside these is looked at: a path
    // baked in at build time could name a directory anyone may create on the player's machine.
    fs::path dir = exe.parent_path();
    for (const fs::path &candidate : {dir, dir / ".." / "share" / "voltwing",
                                      dir / ".." / "share" / "games" / "voltwing"}) {
        fs::path normal = candidate.lexically_normal();
        if (holds_data(normal.string()))
            return normal.string();
    }
    return {};
}

con::PowerOn power_on_settings(const Options &options, con::HostLink *link)
{
    con::PowerOn on;
    on.region = options.region;
    on.host = link;
    // The option parser refuses more --without than the console has room for.
    for (size_t i = 0; i < options.without.size() && i < std::size(on.without); ++i)
        on.without[i] = options.without[i].c_str();
    // Set on the fresh machine, after its memory is put back as a fresh process has it.
    on.prepare = [](void *kind) { con::pad_set_kind(*static_cast<const con::PadKind *>(kind)); };
    on.prepare_ctx = const_cast<con::PadKind *>(&options.pad);
    con::lesson_set_mode(options.practice);
    return on;
}

bool run_stepped(const con::PowerOn &on, int (*game_main)(), Stepping *between, int &result,
                 std::string &error)
{
    if (!con::power_on(on, game_main)) {
        error = "the console could not be powered on";
        return false;
    }
    while (con::step() == con::Step::vsync)
        if (between && !between->between_frames()) {
            con::power_off();
            result = -1;
            return true;
        }
    result = con::result();
    return true;
}

int64_t real_clock()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return int64_t(ts.tv_sec);
}

}  // namespace host
