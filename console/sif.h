// SPDX-License-Identifier: MIT
// The I/O processor link as the game calls it: RPC set-up and module loading.
#pragma once

#include "console/kernel.h"

void SifInitRpc(int mode);
// Loads a module from the console ROM ("rom0:SIO2MAN", "rom0:PADMAN", "rom0:LIBSD").
// Returns a module id, negative for an unknown module or one that fails to load.
int SifLoadModule(const char *path, int arg_len, const char *args);
// Loads and starts a module image held in memory (the format is in docs/module-image.md).
// Returns the module id, negative when the image is refused; *start_result gets what the
// module's start routine answered.
int SifExecModuleBuffer(void *data, u32 size, u32 arg_len, const char *args, int *start_result);
