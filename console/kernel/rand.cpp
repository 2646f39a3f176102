// SPDX-License-Identifier: MIT
// The console's rand() and srand(): the PC C library's generator, so a seed gives the same game.
//
// The game draws every random number from rand(), seeded from the console's clock. The page's
// C library uses another generator than the PC's, so the same seed would spawn other gears and
// other resistors and the console log would part from the headless host's; and in the libretro
// core the generator's state must be the machine's, so that a power-on starts it afresh and a
// snapshot holds it (the core links this file's library, whose statics are the machine's). The
// native program keeps the C library's own, which draws the same numbers. This is the PC
// library's additive feedback generator (a 31-word state, lags 31 and 3, seeded with the
// 16807 multiplier and 310 draws thrown away).
#include <cstdint>
#include <cstdlib>

namespace {

struct Additive {
    int32_t r[31];
    int front = 3, rear = 0;   // r[front] += r[rear], both stepping round the 31 words

    void seed(unsigned int s)
    {
        int32_t word = s == 0 ? 1 : int32_t(s);
        r[0] = word;
        for (int i = 1; i < 31; ++i) {
            // 16807 * word mod (2^31 - 1) without overflow (Schrage).
            const int32_t hi = word / 127773, lo = word % 127773;
            word = 16807 * lo - 2836 * hi;
            if (word < 0)
                word += 2147483647;
            r[i] = word;
        }
        front = 3;
        rear = 0;
        for (int i = 0; i < 310; ++i)
            next();
    }

    int next()
    {
        uint32_t v = uint32_t(r[front]) + uint32_t(r[rear]);
        r[front] = int32_t(v);
        front = front + 1 == 31 ? 0 : front + 1;
        rear = rear + 1 == 31 ? 0 : rear + 1;
        return int(v >> 1);
    }
};

Additive &state()
{
    static Additive g = [] {
        Additive a;
        a.seed(1);   // as if srand(1) had been called, as the C library promises
        return a;
    }();
    return g;
}

}  // namespace

extern "C" void srand(unsigned int seed) { state().seed(seed); }

extern "C" int rand(void) { return state().next(); }
