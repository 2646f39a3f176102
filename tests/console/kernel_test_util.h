// SPDX-License-Identifier: MIT
// Helpers the kernel tests share: start a console thread, make a semaphore.
#pragma once

#include "console/kernel.h"

namespace kerneltest {

// Stack blocks for the threads a test starts: the kernel checks them but runs every console
// thread on a stack of its own.
alignas(16) inline unsigned char stacks[8][0x800];

inline s32 spawn(void (*fn)(void *), s32 priority, void *arg, int stack = 0)
{
    ee_thread_t t{};
    t.func = fn;
    t.stack = stacks[stack];
    t.stack_size = sizeof stacks[stack];
    t.gp_reg = &_gp;
    t.initial_priority = priority;
    s32 id = CreateThread(&t);
    if (id > 0)
        StartThread(id, arg);
    return id;
}

inline s32 make_sema(int init, int max)
{
    ee_sema_t s{};
    s.init_count = init;
    s.max_count = max;
    return CreateSema(&s);
}

}  // namespace kerneltest
