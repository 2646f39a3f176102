// SPDX-License-Identifier: MIT
// Counts a program's heap calls while asked to: for the checks that the frame loop allocates
// nothing. Include it in exactly one source file of a program (it routes every heap call
// through tests/support/heap_hook.h and defines the hook's note); in a sanitizer build nothing
// is routed and every count is 0 (HEAP_HOOK_ENABLED says which).
#pragma once

#include <atomic>

namespace {
std::atomic<bool> counting{false};
std::atomic<long> heap_calls{0};

// The heap calls `run` makes, and only those: calls from elsewhere before and after it (a test
// framework's, a benchmark's set-up) stay out of the figure.
template <class Run>
long heap_calls_in(Run &&run)
{
    long before = heap_calls.load();
    counting = true;
    run();
    counting = false;
    return heap_calls.load() - before;
}
}  // namespace

#include "heap_hook.h"

void heap_hook_note()
{
    if (counting.load(std::memory_order_relaxed))
        heap_calls.fetch_add(1, std::memory_order_relaxed);
}
