// SPDX-License-Identifier: MIT
#pragma once

namespace bench {

// LED signs: what turning one picture into a frame's datagrams costs for each protocol at 32x8,
// 64x32 and 128x32, serpentine wiring, another colour order and gamma on, and how many datagrams
// and bytes a frame takes. Prints the table and its verdict; true when the goal was met.
bool runLedEncoders();

} // namespace bench
