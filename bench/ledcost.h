// SPDX-License-Identifier: MIT
#pragma once

namespace bench {

// The banner's CPU time at 100 ms with no LED sign, one 64x32 sign and four (one of them at an
// address that drops everything), and its ticks a second at 1 ms with four signs capped at 60 fps
// against none; in this process, the row's thread and every thread counted apart.
bool runLedCost();

} // namespace bench
