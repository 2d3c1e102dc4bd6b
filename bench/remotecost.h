// SPDX-License-Identifier: MIT
#pragma once

#include "common.h"
#include "processes.h"

namespace bench {

// The remote control's cost, measured from this process against vantrel running as a child: the
// round trip of a status request beside a local-socket echo's, and the banner's ticks per second
// at 1 ms while a client polls its status beside the same with no client.
bool runRemoteCost(const Probes &probes, const GlyphSet &glyphs);

} // namespace bench
