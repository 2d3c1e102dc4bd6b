// SPDX-License-Identifier: MIT
#pragma once

#include "glyphs/ledgrid.h"

#include <optional>

// Letters with marks on the grid: the letter, then the marks the font sets on it.
namespace LedGrid {

// The letter a character is made of, when all the rest are marks on it.
std::optional<char32_t> markedBase(char32_t c);

// A letter with marks: the letter as the table has it (or sampled, for a letter the table lacks),
// brought down to the x-height when a mark needs the rows above it; then its marks sampled into
// the rows the letter leaves free. A capital takes the marks of its lowercase letter, which the
// font draws for the rows above the x-height, where the capital's now are. Five columns leave no
// room beside a letter: a mark the font sets there, as the tonos of Greek capitals or the
// apostrophe caron of ď, goes above it. Nothing when the font's marks cannot be told from the
// letter.
std::optional<LedDots> sampleMarked(const QFont &font, char32_t c, char32_t base, const FontFrame &frame);

} // namespace LedGrid
