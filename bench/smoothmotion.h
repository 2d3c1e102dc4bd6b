// SPDX-License-Identifier: MIT
#pragma once

#include "processes.h"

namespace bench {

// The main window in smooth motion at 200 and 60 pixels a second, on this process's platform: the
// share of frames standing within a device pixel of the clock's ideal place, the frame rate, the
// 99th percentile of the time between frames and the CPU a second, every thread counted; then the
// same under xcb, the X server's CPU beside it, and a strip docked across the top edge.
bool runSmoothMotion(const Probes &probes);

} // namespace bench
