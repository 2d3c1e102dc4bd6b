// SPDX-License-Identifier: MIT
#pragma once

namespace bench {

// Ticks per second of the main window at the 1 ms speed against the clock its timer keeps that
// speed with, ticking nothing, and an empty 1 ms precise QTimer beside them; all in this process,
// every thread counted. The main window starts on the stored picture folder.
bool runRealTime();

} // namespace bench
