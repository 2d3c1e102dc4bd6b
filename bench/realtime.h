#pragma once

namespace bench {

// Ticks per second of the main window at the 1 ms speed against an empty 1 ms precise timer,
// both in this process; then both tick handlers driven by a kernel clock, to show what is left
// between them and 1000 ticks a second. The main window starts on the stored picture folder.
bool runRealTime();

} // namespace bench
