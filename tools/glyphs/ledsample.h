// SPDX-License-Identifier: MIT
#pragma once

#include "glyphs/ledgrid.h"

#include <QFont>

#include <optional>

// The dots of any character, so that a set keeps one look: the table's for printable ASCII. For
// the rest the font (or the fallback fontconfig picks) is read. A letter shaped as a Latin one is
// the table's letter. A letter with marks is its letter (the table's, or sampled), brought down to
// the x-height when a mark needs its rows, with the font's marks sampled around it. Anything else
// is the font's glyph sampled onto the grid, standing on the table's baseline with its capital
// height, x-height and descender rows, its stems and bars moved onto whole dots. Nothing when no
// installed font has the character.
std::optional<LedDots> LedCharacter(const QFont &font, char32_t c);
