// SPDX-License-Identifier: MIT
#pragma once

#include "glyphs/ledfont.h"

#include <QFont>

#include <bitset>
#include <optional>

// The lit dots of one character on the dot-matrix grid, from the table or sampled from a font.
class LedDots
{
public:
    LedDots() = default;
    explicit LedDots(const LedBitmap &bitmap);

    bool lit(int column, int row) const { return m_bits.test(index(column, row)); }
    void setLit(int column, int row, bool lit = true) { m_bits.set(index(column, row), lit); }
    bool isEmpty() const { return m_bits.none(); }
    bool operator==(const LedDots &other) const = default;

private:
    static std::size_t index(int column, int row) { return std::size_t(row * LedBitmap::Columns + column); }

    std::bitset<LedBitmap::Columns * LedBitmap::Rows> m_bits;
};

// The dots of any character, so that a set keeps one look: the table's for printable ASCII. For
// the rest the font (or the fallback fontconfig picks) is read. A letter shaped as a Latin one is
// the table's letter. A letter with marks is its letter (the table's, or sampled), brought down to
// the x-height when a mark needs its rows, with the font's marks sampled around it. Anything else
// is the font's glyph sampled onto the grid, standing on the table's baseline with its capital
// height, x-height and descender rows, its stems and bars moved onto whole dots. Nothing when no
// installed font has the character.
std::optional<LedDots> LedCharacter(const QFont &font, char32_t c);
