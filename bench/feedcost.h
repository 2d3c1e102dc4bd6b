// SPDX-License-Identifier: MIT
#pragma once

#include "common.h"
#include "processes.h"

namespace bench {

// vantrel-feed between fetches: its CPU over a minute and its peak memory, beside a bare
// QCoreApplication holding a QNetworkAccessManager; and the time it takes to turn a 1 MB feed into
// the text it hands over, beside QXmlStreamReader reading the same document and doing nothing.
bool runFeedCost(const Probes &probes, const GlyphSet &glyphs);

} // namespace bench
