// SPDX-License-Identifier: MIT
#pragma once

#include "glyphs/fontglyph.h"
#include "glyphs/ledfont.h"

#include <QFont>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <bitset>
#include <functional>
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

// A font's outlines sampled onto the grid: how font pixels map to dots, and which dots an outline
// lights once it is mapped.
namespace LedGrid {

constexpr int Columns = LedBitmap::Columns;
constexpr int Rows = LedBitmap::Rows;
// A capital fills rows 0 to 6, a lowercase letter rows 2 to 6; descenders take rows 7 and 8.
constexpr int CapRows = LedBitmap::Baseline + 1;
constexpr int XRows = 5;
constexpr int DescenderRows = Rows - CapRows;

// Sampling pixels along each side of one dot's cell.
constexpr int Fine = 16;
// How far, in dots, ink may spill past the grid: round letters overshoot the capital height.
constexpr qreal Spill = 0.3;

// The table's dots for c, as LedTableGlyph gives them.
std::optional<LedDots> tableDots(char32_t c);

// The font's own proportions, read from its letters.
struct FontFrame
{
    qreal xHeight = 0;
    qreal capHeight = 0;
    // Dots per font pixel across, and up to the x-height.
    qreal slope() const { return XRows / xHeight; }
};

FontFrame frameOf(const QFont &font);

// A mapping of font coordinates to grid coordinates along one axis: straight lines between knots,
// the end slopes beyond them. Heights map pixels above the baseline to dots above it; widths map
// font x to columns.
class Piecewise
{
public:
    explicit Piecewise(qreal slope)
        : m_slopeBelow(slope)
        , m_slopeAbove(slope)
    {}

    // Knots go in order; one that would make the mapping fold back is left out.
    void add(qreal font, qreal grid)
    {
        qsizetype at = 0;
        while (at < m_knots.size() && m_knots[at].x() < font)
            ++at;
        const bool afterOk =
            at == 0 || (font > m_knots[at - 1].x() + 1e-6 && grid > m_knots[at - 1].y() + 1e-6);
        const bool beforeOk =
            at == m_knots.size() || (font < m_knots[at].x() - 1e-6 && grid < m_knots[at].y() - 1e-6);
        if (afterOk && beforeOk)
            m_knots.insert(at, {font, grid});
    }

    qreal operator()(qreal font) const
    {
        if (m_knots.isEmpty())
            return font * m_slopeBelow;
        if (font <= m_knots.front().x())
            return m_knots.front().y() + (font - m_knots.front().x()) * m_slopeBelow;
        for (qsizetype i = 1; i < m_knots.size(); ++i) {
            const QPointF &a = m_knots[i - 1];
            const QPointF &b = m_knots[i];
            if (font <= b.x())
                return a.y() + (font - a.x()) * (b.y() - a.y()) / (b.x() - a.x());
        }
        return m_knots.back().y() + (font - m_knots.back().x()) * m_slopeAbove;
    }

private:
    QList<QPointF> m_knots;
    qreal m_slopeBelow;
    qreal m_slopeAbove;
};
using Heights = Piecewise;

// Lowercase from the baseline to the x-height takes the table's five rows, capitals the two
// rows above; beyond both the x-height's slope goes on.
Heights standardHeights(const FontFrame &frame);

// Whether ink, in font pixels, stays on the grid on these heights.
bool fits(const Heights &heights, const QRectF &ink);

// Shifts of up to half a dot, the smallest first, in steps of an eighth, in fine pixels.
QList<int> shiftsWithin(int least, int most);

// The dots of rows first to last of an outline moved onto the grid by toGrid (into dot units from
// the grid's top left), at the shift among dxs and dys that leaves least of its ink in doubt:
// covering about half a cell, or pushed off the grid. A dot is lit where the outline covers enough
// of its cell, and at least one where it covers any.
LedDots sampleMapped(const QPainterPath &outline, const std::function<QPointF(QPointF)> &toGrid, int first,
                     int last, const QList<int> &dxs, const QList<int> &dys);

QPainterPath outlineOf(const FontGlyph &glyph);

// Samples an outline standing on the heights given, centred across and narrowed to the five
// columns when wider, its strokes fitted to the dots.
LedDots sampleOutline(const QPainterPath &outline, const QRectF &ink, Heights heights, qreal slope);

} // namespace LedGrid
