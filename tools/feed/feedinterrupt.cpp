// SPDX-License-Identifier: MIT
#include "feed/feedinterrupt.h"

#include <atomic>

namespace Feed {

namespace {

// Holds a process-wide flag that, once raised, stays up; relaxed order is enough because no other
// data is passed along with it.
std::atomic<bool> requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler may only touch a lock-free flag");

} // namespace

void requestInterrupt()
{
    requested.store(true, std::memory_order_relaxed);
}

bool interruptRequested()
{
    return requested.load(std::memory_order_relaxed);
}

} // namespace Feed
