// SPDX-License-Identifier: MIT
#pragma once

#include "processes.h"

namespace bench {

// The window on the platform users have: the program's children under xcb, on the X server that
// DISPLAY names or on an Xvfb started for the run. The 1 ms speed's rate, lateness and CPU per
// tick; CPU per tick at 300 and 100 ms beside a label program waking at the same rate (and conky,
// when installed); start-up and peak memory beside a window holding one label. Every thread of
// each process counted, and the X server's CPU where this run started it. Returns whether every
// goal was met; cannotRun is set when there is no X server to use.
bool runOnDisplay(const Probes &probes, bool *cannotRun);

// The main window in smooth motion under xcb at 200 and 60 pixels a second, and a strip docked
// across the top edge at 200: frames within a device pixel of the clock, the frame rate, the 99th
// percentile between frames, and the CPU of the program and of the X server a second.
bool runSmoothOnDisplay(const Probes &probes);

} // namespace bench
