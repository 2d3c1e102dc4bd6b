// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <optional>
#include <string_view>

// One character of the dot-matrix font: five columns by nine rows. Rows 0 to 6 hold capitals and
// digits, lowercase letters stand on row 6 with their x-height from row 2, and rows 7 and 8 take
// the descenders.
class LedBitmap
{
public:
    static constexpr int Columns = 5;
    static constexpr int Rows = 9;
    static constexpr int Baseline = 6;

    constexpr explicit LedBitmap(const std::array<std::string_view, Rows> &rows)
        : m_rows(rows)
    {}

    // '#' marks a lit dot; anything else, or a row written short, is unlit.
    constexpr bool lit(int column, int row) const
    {
        const std::string_view line = m_rows.at(static_cast<std::size_t>(row));
        return static_cast<std::size_t>(column) < line.size() &&
               line[static_cast<std::size_t>(column)] == '#';
    }

    // Every row written is five dots of '#' and '.'.
    constexpr bool wellFormed() const
    {
        for (const std::string_view &line : m_rows) {
            if (!line.empty() && line.size() != Columns)
                return false;
            for (const char dot : line) {
                if (dot != '#' && dot != '.')
                    return false;
            }
        }
        return true;
    }

private:
    std::array<std::string_view, Rows> m_rows;
};

// The dots of a printable ASCII character; nothing for any other character. The space is a
// bitmap of unlit dots.
std::optional<LedBitmap> LedGlyph(char16_t ch);
// The table's dots for a character it draws: printable ASCII, and the Greek and Cyrillic letters
// shaped as a Latin one of the table, which take that letter's dots. Nothing for any other.
std::optional<LedBitmap> LedTableGlyph(char32_t ch);
