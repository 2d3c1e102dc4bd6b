// SPDX-License-Identifier: MIT
#pragma once

#include "common.h"
#include "processes.h"

namespace bench {

// The web server's cost: the banner's CPU at 100 ms with 0, 1 and 32 pages following it over
// /events, its peak memory with the server on against off (one page attached), and the latency of
// a frame from the window's paint to the page's WebSocket message, in this process, the page on a
// thread of its own.
bool runWebCost(const Probes &probes);

} // namespace bench
