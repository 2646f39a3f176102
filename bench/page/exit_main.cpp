// SPDX-License-Identifier: MIT
// The benchmark programs' entry in the page: tells the page when a program's main has returned.
#include <emscripten.h>

#include <cstdio>

int program_main(int argc, char **argv);

namespace {

// A program whose stack was unwound and rewound on the way (Asyncify: the console's threads
// are fibers) does not reach the runtime's own exit handling, so the page is told directly.
EM_JS(void, program_ended, (int status), { Module['programEnded'](status); });

}  // namespace

int main(int argc, char **argv)
{
    const int status = program_main(argc, argv);
    fflush(stdout);
    program_ended(status);
    return status;
}
