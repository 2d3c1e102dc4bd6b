// SPDX-License-Identifier: MIT
#pragma once

namespace bench {

struct Probes;

// Glyph sets from bitmap fonts: vantrel-glyphs importing all of GNU Unifont against a plain loop
// writing as many files of the same size, then the banner on the folder that import makes (tens of
// thousands of files) against the default set: its tick, its start-up and the picture folder
// chooser opening it. Prints the tables and their verdicts; true when every goal was met.
bool runBitmapFonts(const Probes &probes);

} // namespace bench
