// SPDX-License-Identifier: MIT
#include "glyphs/ledgrid.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QRawFont>

#include <algorithm>
#include <cmath>
#include <vector>

LedDots::LedDots(const LedBitmap &bitmap)
{
    for (int row = 0; row < LedBitmap::Rows; ++row) {
        for (int column = 0; column < LedBitmap::Columns; ++column)
            setLit(column, row, bitmap.lit(column, row));
    }
}

namespace LedGrid {

namespace {

// The share of a dot's cell the glyph must cover to light it.
constexpr qreal LitShare = 0.42;

// Moves every point of an outline, which bends it where the move bends.
QPainterPath mapped(QPainterPath path, const std::function<QPointF(QPointF)> &to)
{
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element element = path.elementAt(i);
        const QPointF point = to(QPointF(element.x, element.y));
        path.setElementPositionAt(i, point.x(), point.y());
    }
    return path;
}

// An outline on the grid, in dot units from the grid's top left, filled at a fine resolution so
// that the share of each dot's cell it covers can be read at any small shift.
class Raster
{
public:
    explicit Raster(const QPainterPath &grid)
        : m_width(Columns * Fine + 2 * Margin)
        , m_height(Rows * Fine + 2 * Margin)
    {
        QImage image(m_width, m_height, QImage::Format_Alpha8);
        image.fill(0);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(Margin, Margin);
        painter.scale(Fine, Fine);
        QPainterPath path = grid;
        path.setFillRule(Qt::WindingFill);
        painter.fillPath(path, Qt::black);
        painter.end();
        // Sums over the rectangle from the origin, for the cover of any cell in four look-ups.
        m_sums.assign(std::size_t((m_width + 1) * (m_height + 1)), 0);
        for (int y = 0; y < m_height; ++y) {
            const uchar *line = image.constScanLine(y);
            quint32 run = 0;
            for (int x = 0; x < m_width; ++x) {
                run += line[x];
                at(x + 1, y + 1) = at(x + 1, y) + run;
            }
        }
        m_total = qreal(at(m_width, m_height)) / (255.0 * Fine * Fine);
    }

    // The whole outline's ink, in dots' cells.
    qreal total() const { return m_total; }

    // The cover of one cell with the outline moved by (dx, dy) fine pixels, right and down.
    qreal cover(int column, int row, int dx, int dy) const
    {
        const int x0 = Margin + column * Fine - dx;
        const int y0 = Margin + row * Fine - dy;
        const quint64 sum =
            quint64(at(x0 + Fine, y0 + Fine)) + at(x0, y0) - at(x0 + Fine, y0) - at(x0, y0 + Fine);
        return qreal(sum) / (255.0 * Fine * Fine);
    }

    static constexpr int Margin = Fine;

private:
    quint32 &at(int x, int y) { return m_sums[std::size_t(y * (m_width + 1) + x)]; }
    quint32 at(int x, int y) const { return m_sums[std::size_t(y * (m_width + 1) + x)]; }

    int m_width;
    int m_height;
    std::vector<quint32> m_sums;
    qreal m_total = 0;
};

// The dots of rows first to last, at the shift that leaves least of the outline's ink in doubt:
// covering about half a cell, or pushed off the grid. A dot is lit where the outline covers enough
// of its cell, and at least one where it covers any.
LedDots sample(const Raster &raster, int first, int last, const QList<int> &dxs, const QList<int> &dys)
{
    int bestDx = 0;
    int bestDy = 0;
    qreal bestDoubt = -1;
    for (const int dy : dys) {
        for (const int dx : dxs) {
            qreal doubt = 0;
            qreal ink = 0;
            for (int row = first; row <= last; ++row) {
                for (int column = 0; column < Columns; ++column) {
                    const qreal share = raster.cover(column, row, dx, dy);
                    doubt += std::min(share, 1 - share);
                    ink += share;
                }
            }
            doubt = (doubt + std::max(0.0, raster.total() - ink)) / std::max(raster.total(), 1e-6);
            if (bestDoubt < 0 || doubt < bestDoubt - 1e-9) {
                bestDx = dx;
                bestDy = dy;
                bestDoubt = doubt;
            }
        }
    }
    LedDots dots;
    int mostColumn = 0;
    int mostRow = first;
    qreal most = 0;
    for (int row = first; row <= last; ++row) {
        for (int column = 0; column < Columns; ++column) {
            const qreal share = raster.cover(column, row, bestDx, bestDy);
            dots.setLit(column, row, share >= LitShare);
            if (share > most) {
                most = share;
                mostColumn = column;
                mostRow = row;
            }
        }
    }
    // A stroke too thin to light any dot still lights the one it covers most: a macron or a mark
    // must not vanish.
    if (dots.isEmpty() && most > 0)
        dots.setLit(mostColumn, mostRow);
    return dots;
}

// The middles of an outline's long straight strokes, in font pixels: stems (x) standing about half
// its height or more, bars (y, downwards) running about half its width or more; neither shorter
// than shortest.
struct Strokes
{
    QList<qreal> stems;
    QList<qreal> bars;
};

Strokes strokesOf(const QPainterPath &outline, qreal shortest)
{
    const QRect box = outline.boundingRect().toAlignedRect();
    QImage image(box.size(), QImage::Format_Alpha8);
    image.fill(0);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(-box.topLeft());
    QPainterPath path = outline;
    path.setFillRule(Qt::WindingFill);
    painter.fillPath(path, Qt::black);
    painter.end();

    // The longest straight run of ink in each column and each row: a diagonal crosses many
    // columns, but stands in none of them for long.
    std::vector<qreal> across(std::size_t(box.width()), 0);
    std::vector<qreal> down(std::size_t(box.height()), 0);
    std::vector<qreal> runDown(std::size_t(box.width()), 0);
    for (int y = 0; y < box.height(); ++y) {
        const uchar *line = image.constScanLine(y);
        qreal runAcross = 0;
        for (int x = 0; x < box.width(); ++x) {
            const bool ink = line[x] >= 128;
            runAcross = ink ? runAcross + 1 : 0;
            runDown[std::size_t(x)] = ink ? runDown[std::size_t(x)] + 1 : 0;
            down[std::size_t(y)] = std::max(down[std::size_t(y)], runAcross);
            across[std::size_t(x)] = std::max(across[std::size_t(x)], runDown[std::size_t(x)]);
        }
    }
    const auto middles = [](const std::vector<qreal> &profile, qreal least, int offset) {
        QList<qreal> found;
        qreal weight = 0;
        qreal sum = 0;
        for (std::size_t i = 0; i <= profile.size(); ++i) {
            if (i < profile.size() && profile[i] >= least) {
                weight += profile[i];
                sum += profile[i] * qreal(i);
            } else if (weight > 0) {
                found.append(offset + sum / weight + 0.5);
                weight = sum = 0;
            }
        }
        return found;
    };
    return {middles(across, std::max(0.45 * box.height(), shortest), box.left()),
            middles(down, std::max(0.45 * box.width(), shortest), box.top())};
}

// Bends the mappings so that each stem stands in the middle of a column of dots and each bar in the
// middle of a row, as a hinted font puts its strokes on whole pixels. Stems that would share a
// column stay apart when they were a dot apart or more; closer ones are one stroke. Whether any
// stem was placed.
bool fitStrokes(const QPainterPath &outline, Piecewise &across, Heights &heights, qreal scaleX)
{
    // A stroke shorter than two dots is a dot or a blob, and has nothing to line up.
    const Strokes strokes = strokesOf(outline, 2 / scaleX);
    QList<QPointF> stems;
    qreal previous = 0;
    for (const qreal x : strokes.stems) {
        const qreal at = across(x);
        qreal to = std::clamp(std::floor(at) + 0.5, 0.5, Columns - 0.5);
        if (!stems.isEmpty() && to <= stems.back().y()) {
            if (at - previous < 0.75)
                continue;
            to = stems.back().y() + 1;
        }
        stems.append({x, to});
        previous = at;
    }
    // Stems pushed past the last column move back while the first has room.
    while (!stems.isEmpty() && stems.back().y() > Columns - 0.5) {
        if (stems.front().y() > 0.5) {
            for (QPointF &stem : stems)
                stem.ry() -= 1;
        } else {
            stems.removeLast();
        }
    }
    if (!stems.isEmpty()) {
        Piecewise fitted(scaleX);
        for (const QPointF &stem : stems)
            fitted.add(stem.x(), stem.y());
        across = fitted;
    }
    for (const qreal y : strokes.bars) {
        const qreal at = heights(-y);
        heights.add(-y, std::clamp(std::floor(at) + 0.5, 0.5 - DescenderRows, CapRows - 0.5));
    }
    return !stems.isEmpty();
}

} // namespace

std::optional<LedDots> tableDots(char32_t c)
{
    if (const std::optional<LedBitmap> bitmap = LedTableGlyph(c))
        return LedDots(*bitmap);
    return std::nullopt;
}

FontFrame frameOf(const QFont &font)
{
    const QFontMetricsF metrics(font);
    const auto top = [&](char32_t c, qreal otherwise) {
        const std::optional<FontGlyph> glyph = ShapeCharacter(font, c);
        return glyph && glyph->ink.top() < 0 ? -glyph->ink.top() : otherwise;
    };
    FontFrame frame;
    frame.capHeight = top(U'H', metrics.capHeight() > 0 ? metrics.capHeight() : metrics.ascent() * 0.7);
    frame.xHeight = top(U'x', metrics.xHeight() > 0 ? metrics.xHeight() : frame.capHeight * 0.7);
    return frame;
}

Heights standardHeights(const FontFrame &frame)
{
    Heights heights(frame.slope());
    heights.add(0, 0);
    heights.add(frame.xHeight, XRows);
    heights.add(frame.capHeight, CapRows);
    return heights;
}

bool fits(const Heights &heights, const QRectF &ink)
{
    return heights(-ink.top()) <= CapRows + Spill && heights(-ink.bottom()) >= -DescenderRows - Spill;
}

QList<int> shiftsWithin(int least, int most)
{
    QList<int> shifts;
    for (int step = 0; step <= Fine / 2; step += Fine / 8) {
        if (step >= least && step <= most)
            shifts.append(step);
        if (step != 0 && -step >= least && -step <= most)
            shifts.append(-step);
    }
    return shifts.isEmpty() ? QList<int>{0} : shifts;
}

LedDots sampleMapped(const QPainterPath &outline, const std::function<QPointF(QPointF)> &toGrid, int first,
                     int last, const QList<int> &dxs, const QList<int> &dys)
{
    const Raster raster(mapped(outline, toGrid));
    return sample(raster, first, last, dxs, dys);
}

QPainterPath outlineOf(const FontGlyph &glyph)
{
    const QRawFont raw = glyph.run.rawFont();
    const QList<quint32> indexes = glyph.run.glyphIndexes();
    const QList<QPointF> positions = glyph.run.positions();
    QPainterPath outline;
    for (qsizetype i = 0; i < indexes.size(); ++i)
        outline.addPath(raw.pathForGlyph(indexes[i]).translated(positions[i]));
    return outline;
}

LedDots sampleOutline(const QPainterPath &outline, const QRectF &ink, Heights heights, qreal slope)
{
    const qreal scaleX = std::min(slope, Columns / ink.width());
    Piecewise across(scaleX);
    across.add(ink.center().x(), Columns / 2.0);
    const bool fitted = fitStrokes(outline, across, heights, scaleX);
    const auto toGrid = [&](QPointF font) { return QPointF(across(font.x()), CapRows - heights(-font.y())); };
    const Raster raster(mapped(outline, toGrid));
    // Without a stem to stand on, the glyph may still move a little to find the dots.
    return sample(raster, 0, Rows - 1, fitted ? QList<int>{0} : shiftsWithin(-Fine / 2, Fine / 2), {0});
}

} // namespace LedGrid
