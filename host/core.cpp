// Finding the data directory, completing a host's files, and the console's power-on settings.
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

namespace host {

namespace fs = std::filesystem;

namespace {

bool is_dir(const fs::path &p)
{
    // The error_code overload makes a missing or unreadable path count as false instead of
    // throwing.
    std::error_code ec;
    return fs::is_directory(p, ec);
}

bool is_file(const fs::path &p)
{
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

}  // namespace

std::string find_data_dir(const Options &options, const char *argv0)
{
    // A directory given in the options is final: without an assets folder in it the result is
    // empty, and none of the places below is tried.
    if (!options.data.empty())
        return is_dir(fs::path(options.data) / "assets") ? options.data : std::string();
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // Used only when the /proc link cannot be read; a relative argv0 is taken from the current
    // directory, with no PATH search.
    if (ec && argv0)
        exe = fs::absolute(argv0, ec);
    if (!exe.empty()) {
        fs::path dir = exe.parent_path();
        if (is_dir(dir / "assets") && is_file(dir / "audsrv.irx"))
            return dir.string();
        // For /usr/bin/voltwing this gives /usr/share/voltwing; the ".." is removed from the text
        // alone.
        fs::path share = (dir / ".." / "share" / "voltwing").lexically_normal();
        if (is_dir(share / "assets"))
            return share.string();
    }
    fs::path built = VOLTWING_BUILD_DATA_DIR;
    // An empty path must be skipped, or "assets" would be looked up in the current directory.
    if (!built.empty() && is_dir(built / "assets"))
        return built.string();
    return {};
}

void finish(con::HostLink &link)
{
    // A link that does not implement Finishing is left alone.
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
    // The pad kind is set by this call, not carried in the returned settings.
    con::pad_set_kind(options.pad);
    return on;
}

}  // namespace host
