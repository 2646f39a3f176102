// The SDL host: the console in a real window with sound, a gamepad or the keyboard, in real time.
#include "host/host.h"

namespace host {

std::unique_ptr<con::HostLink> make_sdl(const Options &, std::string &error) {
    error = "the window host is not built yet; try --headless";
    return nullptr;
}

}  // namespace host
