// SPDX-License-Identifier: MIT
// The console's start-up header: the game's entry is renamed, as SDL does with SDL_main.
// The console's start-up code owns the process entry, powers the machine on and calls the
// game's main on the console's main thread; only the file that defines main includes this.
#pragma once

int console_game_main();
#define main console_game_main
