// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <vector>

namespace bench {

class GlyphSet;

// One tick of each sequencer step through the window's real cell row, glyph files read from disk
// and changed cells painted, against the bare open/read/close of the same files. Prints the
// table and its verdict; true when the goal was met.
bool runTickCost(const GlyphSet &glyphs);

// One tick of each step on two glyph folders through the window's cell row, their rounds taken in
// turns and each folder on each of two rows, so that whatever the machine does meanwhile falls on
// both alike: the median microseconds a tick on each, by step.
struct FolderTicks
{
    const char *label;
    double firstUs;
    double secondUs;
};
std::vector<FolderTicks> compareFolderTicks(const QString &first, const QString &second);

// Runs ticks of one step alone (key as printed by --list-steps) for a profiler to look at.
bool profileStep(const GlyphSet &glyphs, const QString &key, int ticks);
bool isStep(const QString &key);
void listSteps();

} // namespace bench
