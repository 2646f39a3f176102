// SPDX-License-Identifier: MIT
// The window's pause: the time the console stood still and the line that says what goes on.
#include "host/sdl/pause.h"

#include <vector>

namespace host::sdl {

bool Pause::stand_still(Clock::time_point now)
{
    // The host's waiting loop asks again on each pass; only the first stamps since_, so later
    // passes cannot shorten the measured time.
    if (!on_ || standing_)
        return false;
    standing_ = true;
    since_ = now;
    return true;
}

Pause::Clock::duration Pause::go_on(Clock::time_point now)
{
    on_ = false;
    // Ended before its frame did, this pause never stamped since_, which may still hold an earlier
    // pause's start: total_ must not grow from it.
    if (!standing_)
        return {};
    standing_ = false;
    const Clock::duration stood = now - since_;
    total_ += stood;
    return stood;
}

std::string Pause::resume_line(const KeyMap &keys) const
{
    if (cause_ == Cause::focus)
        return "Any key or button goes on";
    std::vector<std::string> names;
    for (Action a : {Action::guide, Action::pause}) {
        if (a == Action::guide && cause_ != Cause::guide)
            continue;
        for (SDL_Scancode key : keys.keys(a))
            names.push_back(KeyMap::key_name(key));
    }
    names.push_back(KeyMap::pad_label(Action::pause));
    std::string line;
    // Testing i == 0 first keeps a lone pad label free of " or "; three names join as "A, B or C".
    for (size_t i = 0; i < names.size(); ++i)
        line += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return line + " goes on";
}

}  // namespace host::sdl
