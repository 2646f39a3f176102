// SPDX-License-Identifier: MIT
// The list of the files a run reads from the data directory, by name.
#include "host/core/files/game_files.h"

namespace host {

const std::vector<std::string> &data_files()
{
    static const std::vector<std::string> files = [] {
        std::vector<std::string> f;
        // The names the game's texture, music and audio code open.
        for (unsigned i = 43; i <= 77; i++)
            f.push_back("assets/gear/" + std::to_string(i) + ".png");
        for (const char *name :
             {"assets/ui/cursor.png", "assets/ship/ship.png", "assets/resistor/resistor.png",
              "assets/modules/faraway.xm", "assets/adpcm/fall.sad", "assets/adpcm/throw.sad",
              "assets/adpcm/enemy.sad", "assets/adpcm/hit.sad", "assets/adpcm/ui.sad",
              "assets/adpcm/success.sad", "audsrv.irx", "assets/icons/voltwing-64.png"})
            f.push_back(name);
        return f;
    }();
    return files;
}

}  // namespace host
