// SPDX-License-Identifier: MIT
// The files a run reads from the data directory: the game's own and the window's icon.
#pragma once

#include <string>
#include <vector>

namespace host {

// Every file the game opens, relative to its start-up directory (the gear frames, the cursor,
// ship and resistor pictures, the music, the six effects, the audio server's module), and the
// window's icon. No output may land on one of them; the list is kept with the game's code.
const std::vector<std::string> &data_files();

}  // namespace host
