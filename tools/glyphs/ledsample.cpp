// SPDX-License-Identifier: MIT
#include "glyphs/ledsample.h"

#include "glyphs/fontglyph.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace {

constexpr int Columns = LedBitmap::Columns;
constexpr int Rows = LedBitmap::Rows;
// A capital fills rows 0 to 6, a lowercase letter rows 2 to 6; descenders take rows 7 and 8.
constexpr int CapRows = LedBitmap::Baseline + 1;
constexpr int XRows = 5;
constexpr int DescenderRows = Rows - CapRows;

// Sampling pixels along each side of one dot's cell.
constexpr int Fine = 16;
// The share of a dot's cell the glyph must cover to light it.
constexpr qreal LitShare = 0.42;
// How far, in dots, ink may spill past the grid: round letters overshoot the capital height.
constexpr qreal Spill = 0.3;
// The font is read large, so that its outlines are exact before they are sampled.
constexpr int ReferencePixels = 200;

// Letters of other scripts drawn as the table's Latin letter of the same shape.
struct Twin
{
    char32_t ch;
    char16_t latin;
};
constexpr Twin Twins[] = {
    // Greek capitals and omicron.
    {0x0391, u'A'},
    {0x0392, u'B'},
    {0x0395, u'E'},
    {0x0396, u'Z'},
    {0x0397, u'H'},
    {0x0399, u'I'},
    {0x039A, u'K'},
    {0x039C, u'M'},
    {0x039D, u'N'},
    {0x039F, u'O'},
    {0x03A1, u'P'},
    {0x03A4, u'T'},
    {0x03A5, u'Y'},
    {0x03A7, u'X'},
    {0x03BF, u'o'},
    // Cyrillic.
    {0x0405, u'S'},
    {0x0406, u'I'},
    {0x0408, u'J'},
    {0x0410, u'A'},
    {0x0412, u'B'},
    {0x0415, u'E'},
    {0x041A, u'K'},
    {0x041C, u'M'},
    {0x041D, u'H'},
    {0x041E, u'O'},
    {0x0420, u'P'},
    {0x0421, u'C'},
    {0x0422, u'T'},
    {0x0425, u'X'},
    {0x0430, u'a'},
    {0x0435, u'e'},
    {0x043E, u'o'},
    {0x0440, u'p'},
    {0x0441, u'c'},
    {0x0443, u'y'},
    {0x0445, u'x'},
    {0x0455, u's'},
    {0x0456, u'i'},
    {0x0458, u'j'},
    {0x04AE, u'Y'},
    {0x04BB, u'h'},
    {0x04C0, u'I'},
};

std::optional<LedDots> tableDots(char32_t c)
{
    for (const Twin &twin : Twins) {
        if (twin.ch == c)
            c = twin.latin;
    }
    if (c > 0x7F)
        return std::nullopt;
    if (const std::optional<LedBitmap> bitmap = LedGlyph(char16_t(c)))
        return LedDots(*bitmap);
    return std::nullopt;
}

bool rowLit(const LedDots &dots, int row)
{
    for (int column = 0; column < Columns; ++column) {
        if (dots.lit(column, row))
            return true;
    }
    return false;
}

int topRow(const LedDots &dots)
{
    int row = 0;
    while (row < Rows && !rowLit(dots, row))
        ++row;
    return row;
}

int bottomRow(const LedDots &dots)
{
    int row = Rows - 1;
    while (row >= 0 && !rowLit(dots, row))
        --row;
    return row;
}

bool sameRow(const LedDots &dots, int a, int b)
{
    for (int column = 0; column < Columns; ++column) {
        if (dots.lit(column, a) != dots.lit(column, b))
            return false;
    }
    return true;
}

// A table letter seven rows tall brought down to the five rows of the x-height, to make room for
// a mark above it: two of rows 1 to 5 go, preferably rows that repeat a neighbour, so that stems
// shorten while bars, bowls and diagonals stay.
LedDots squashed(const LedDots &dots)
{
    const auto cost = [&](int row) {
        return sameRow(dots, row, row - 1) || sameRow(dots, row, row + 1) ? 0 : 1;
    };
    constexpr std::array<std::array<int, 2>, 6> Pairs{{{2, 5}, {1, 5}, {2, 4}, {1, 4}, {3, 5}, {1, 3}}};
    std::array<int, 2> best = Pairs.front();
    for (const std::array<int, 2> &pair : Pairs) {
        if (cost(pair[0]) + cost(pair[1]) < cost(best[0]) + cost(best[1]))
            best = pair;
    }
    LedDots out;
    int to = CapRows - 1;
    for (int from = CapRows - 1; from >= 0; --from) {
        if (from == best[0] || from == best[1])
            continue;
        for (int column = 0; column < Columns; ++column)
            out.setLit(column, to, dots.lit(column, from));
        --to;
    }
    for (int row = CapRows; row < Rows; ++row) {
        for (int column = 0; column < Columns; ++column)
            out.setLit(column, row, dots.lit(column, row));
    }
    return out;
}

// The font's own proportions, read from its letters.
struct FontFrame
{
    qreal xHeight = 0;
    qreal capHeight = 0;
    // Dots per font pixel across, and up to the x-height.
    qreal slope() const { return XRows / xHeight; }
};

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

// Shifts of up to half a dot, the smallest first, in steps of an eighth, in fine pixels.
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

// The heights a glyph is sampled on: the standard ones when it fits them, else even ones, shrunk
// a capital's row at a time, until it does.
Heights wholeHeights(const QRectF &ink, const FontFrame &frame, qreal *slope)
{
    *slope = frame.slope();
    Heights heights = standardHeights(frame);
    for (int capRows = CapRows - 1; !fits(heights, ink) && capRows > 0; --capRows) {
        *slope = capRows / frame.capHeight;
        heights = Heights(*slope);
        heights.add(0, 0);
    }
    if (!fits(heights, ink)) {
        *slope = std::min((CapRows + Spill) / std::max(-ink.top(), 1e-6),
                          (DescenderRows + Spill) / std::max(ink.bottom(), 1e-6));
        heights = Heights(*slope);
        heights.add(0, 0);
    }
    return heights;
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

// Samples an outline standing on the heights given, centred across and narrowed to the five
// columns when wider, its strokes fitted to the dots.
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

// A character on its own.
std::optional<LedDots> sampleWhole(const FontGlyph &glyph, const FontFrame &frame)
{
    const QPainterPath outline = outlineOf(glyph);
    // A picture font (colour emoji) has no outline to sample.
    if (outline.isEmpty())
        return std::nullopt;
    qreal slope = 0;
    Heights heights = wholeHeights(glyph.ink, frame, &slope);
    // Small marks up high (quotes, primes, the acute) are a dot or two at this size: they grow to
    // about three rows, as the table's apostrophe, hanging from where they start.
    const QRectF &ink = glyph.ink;
    const qreal top = heights(-ink.top());
    const qreal tall = top - heights(-ink.bottom());
    if (tall < 2.6 && ink.width() * slope < 2.5 && heights(-ink.bottom()) >= CapRows / 2.0) {
        slope *= std::min(2.0, 3 / tall);
        heights = Heights(slope);
        heights.add(-ink.top(), top);
    }
    const LedDots dots = sampleOutline(outline, ink, heights, slope);
    if (dots.isEmpty())
        return std::nullopt;
    return dots;
}

// The separate closed shapes an outline is made of.
QList<QPainterPath> contoursOf(const QPainterPath &outline)
{
    QList<QPainterPath> contours;
    for (int i = 0; i < outline.elementCount(); ++i) {
        const QPainterPath::Element element = outline.elementAt(i);
        if (element.isMoveTo()) {
            contours.append(QPainterPath(element));
        } else if (element.isLineTo()) {
            contours.back().lineTo(element);
        } else if (element.isCurveTo()) {
            contours.back().cubicTo(element, outline.elementAt(i + 1), outline.elementAt(i + 2));
            i += 2;
        }
    }
    // A path closed with a move leaves an empty contour at its end.
    contours.removeIf([](const QPainterPath &contour) { return contour.elementCount() < 3; });
    return contours;
}

// A marked letter split into the letter and its marks, in the marked glyph's place.
struct Split
{
    QRectF letterInk;
    QList<QPainterPath> marks;
};

bool sameSize(const QRectF &a, const QRectF &b)
{
    return std::abs(a.width() - b.width()) < 1.5 && std::abs(a.height() - b.height()) < 1.5;
}

// Fonts build a marked letter from the letter's outline and the marks': the contours of the
// letter, found in the marked glyph by their sizes, are the letter; the others are the marks.
std::optional<Split> split(const QPainterPath &marked, const QPainterPath &letter)
{
    const QList<QPainterPath> whole = contoursOf(marked);
    const QList<QPainterPath> pieces = contoursOf(letter);
    if (pieces.isEmpty())
        return std::nullopt;
    const auto largest =
        std::max_element(pieces.begin(), pieces.end(), [](const QPainterPath &a, const QPainterPath &b) {
            return a.boundingRect().width() * a.boundingRect().height() <
                   b.boundingRect().width() * b.boundingRect().height();
        });
    for (const QPainterPath &candidate : whole) {
        if (!sameSize(candidate.boundingRect(), largest->boundingRect()))
            continue;
        const QPointF offset = candidate.boundingRect().topLeft() - largest->boundingRect().topLeft();
        QList<QPainterPath> rest = whole;
        QPainterPath found;
        bool all = true;
        for (const QPainterPath &piece : pieces) {
            const QRectF want = piece.boundingRect().translated(offset);
            const auto match = std::find_if(rest.begin(), rest.end(), [&](const QPainterPath &c) {
                const QRectF have = c.boundingRect();
                return sameSize(have, want) && QLineF(have.topLeft(), want.topLeft()).length() < 1.5;
            });
            if (match == rest.end()) {
                all = false;
                break;
            }
            found.addPath(*match);
            rest.erase(match);
        }
        if (all && !rest.isEmpty())
            return Split{found.boundingRect(), rest};
    }
    return std::nullopt;
}

// The dotless letter a mark sits on in place of i and j.
char32_t letterUnder(char32_t base)
{
    switch (base) {
    case U'i':
    case 0x0456:
        return 0x0131;
    case U'j':
    case 0x0458:
        return 0x0237;
    default:
        return base;
    }
}

std::optional<LedDots> tableLetter(char32_t base)
{
    std::optional<LedDots> dots = tableDots(base);
    if (dots && letterUnder(base) != base) {
        for (int column = 0; column < Columns; ++column)
            dots->setLit(column, 0, false);
    }
    return dots;
}

// The letter a character is made of, when all the rest are marks on it.
std::optional<char32_t> markedBase(char32_t c)
{
    const QList<uint> decomposed = QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_D).toUcs4();
    if (decomposed.size() < 2)
        return std::nullopt;
    for (qsizetype i = 1; i < decomposed.size(); ++i) {
        if (QChar::category(char32_t(decomposed[i])) != QChar::Mark_NonSpacing)
            return std::nullopt;
    }
    return char32_t(decomposed.front());
}

// Whether a mark is dots (a diaeresis, a dot above): such marks keep their size, where a stroke
// grows to the rows it has, so that an acute still slants and a breve still curves.
bool isDots(const QPainterPath &marks, qreal slope)
{
    const QList<QPainterPath> contours = contoursOf(marks);
    return std::all_of(contours.begin(), contours.end(), [&](const QPainterPath &contour) {
        const QRectF ink = contour.boundingRect();
        return ink.height() * slope <= 1.3 && ink.width() <= 1.7 * ink.height() &&
               ink.height() <= 1.7 * ink.width();
    });
}

// The marks, top to bottom, grouped so that marks side by side or one inside another go together.
QList<QPainterPath> stackOf(const QPainterPath &marks)
{
    QList<QPainterPath> contours = contoursOf(marks);
    std::sort(contours.begin(), contours.end(), [](const QPainterPath &a, const QPainterPath &b) {
        return a.boundingRect().top() < b.boundingRect().top();
    });
    QList<QPainterPath> stack;
    qreal bottom = 0;
    for (const QPainterPath &contour : contours) {
        const QRectF ink = contour.boundingRect();
        if (!stack.isEmpty() && ink.top() < bottom) {
            stack.back().addPath(contour);
            bottom = std::max(bottom, ink.bottom());
        } else {
            stack.append(contour);
            bottom = ink.bottom();
        }
    }
    return stack;
}

// Samples marks into the rows first to last, above or below the letter: as high as they fit, so
// that above it a small mark stands apart from the letter and below it hangs from it. Placed on the
// letter as the font places them (centre is the letter's middle in the font), or in the middle of
// the columns when centre is NaN.
void addMarks(LedDots &dots, const QPainterPath &marks, int first, int last, qreal centre,
              const FontFrame &frame)
{
    const int band = last - first + 1;
    // Marks stacked one over another (a tone over a diaeresis) get rows of their own, when there are
    // rows enough: squeezed together they would merge into one blot.
    if (const QList<QPainterPath> stack = stackOf(marks); stack.size() > 1 && band >= stack.size()) {
        const int rows = band / int(stack.size());
        for (qsizetype i = 0; i < stack.size(); ++i) {
            const int from = first + int(i) * rows;
            addMarks(dots, stack[i], from, i + 1 == stack.size() ? last : from + rows - 1, centre, frame);
        }
        return;
    }
    const QRectF ink = marks.boundingRect();
    const qreal slope = frame.slope();
    const qreal fill = band / (ink.height() * slope);
    const qreal grow =
        isDots(marks, slope) ? std::min(1.2, fill) : std::min({2.0, fill, Columns / (ink.width() * slope)});
    const qreal scale = slope * grow;
    const qreal width = ink.width() * scale;
    const qreal height = ink.height() * scale;
    const qreal middle =
        std::isnan(centre) ? Columns / 2.0 : Columns / 2.0 + (ink.center().x() - centre) * slope;
    const qreal left = std::clamp(middle - width / 2, 0.0, std::max(0.0, Columns - width));
    const auto toGrid = [&](QPointF font) {
        return QPointF(left + (font.x() - ink.left()) * scale, first + (font.y() - ink.top()) * scale);
    };
    const Raster raster(mapped(marks, toGrid));
    const int slack = std::max(0, int(std::floor((band - height) * Fine)));
    const LedDots sampled =
        sample(raster, first, last, shiftsWithin(-Fine / 2, Fine / 2), shiftsWithin(0, slack));
    for (int row = first; row <= last; ++row) {
        for (int column = 0; column < Columns; ++column) {
            if (sampled.lit(column, row))
                dots.setLit(column, row);
        }
    }
}

// The marks a character decomposes into.
QList<uint> marksIn(char32_t c)
{
    return QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_D).toUcs4().mid(1);
}

// The marks of a marked letter, where the font sets them on it.
struct Marks
{
    QPainterPath above;
    QPainterPath below;
    // The letter's middle across, in the marked glyph; NaN for marks that stood beside the letter
    // and are drawn above it in the middle instead.
    qreal centre = 0;
};

std::optional<Marks> marksOf(const QFont &font, char32_t c, const FontFrame &frame, bool overVowel = true)
{
    const std::optional<char32_t> base = markedBase(c);
    const std::optional<FontGlyph> glyph = ShapeCharacter(font, c);
    const std::optional<FontGlyph> letter = base ? ShapeCharacter(font, letterUnder(*base)) : std::nullopt;
    if (!glyph || !letter)
        return std::nullopt;
    const std::optional<Split> pieces = split(outlineOf(*glyph), outlineOf(*letter));
    if (!pieces)
        return std::nullopt;
    const QRectF body = pieces->letterInk;
    const qreal tolerance = 0.15 * frame.xHeight;
    Marks marks;
    marks.centre = body.center().x();
    bool beside = false;
    for (const QPainterPath &mark : pieces->marks) {
        const QRectF ink = mark.boundingRect();
        if (ink.bottom() <= body.top() + tolerance)
            marks.above.addPath(mark);
        else if (ink.top() >= body.bottom() - tolerance)
            marks.below.addPath(mark);
        else if (ink.right() <= body.left() + tolerance || ink.left() >= body.right() - tolerance)
            beside = true;
        else
            return std::nullopt; // across the letter: not a mark to place
    }
    if (beside) {
        // The same marks as the font sets them over a vowel, where they stand above the letter.
        if (!overVowel || !marks.above.isEmpty() || !marks.below.isEmpty())
            return std::nullopt;
        for (const char32_t vowel : {U'o', U'e', U'a', U'u'}) {
            QString spelled = QString::fromUcs4(&vowel, 1);
            for (const uint mark : marksIn(c))
                spelled += QString::fromUcs4(reinterpret_cast<const char32_t *>(&mark), 1);
            const QList<uint> composed = spelled.normalized(QString::NormalizationForm_C).toUcs4();
            if (composed.size() != 1)
                continue;
            if (std::optional<Marks> over = marksOf(font, char32_t(composed.front()), frame, false);
                over && over->below.isEmpty() && !std::isnan(over->centre)) {
                over->centre = std::nan("");
                return over;
            }
        }
        return std::nullopt;
    }
    return marks;
}

// A letter with marks: the letter as the table has it (or sampled, for a letter the table lacks),
// brought down to the x-height when a mark needs the rows above it; then its marks sampled into
// the rows the letter leaves free. A capital takes the marks of its lowercase letter, which the
// font draws for the rows above the x-height, where the capital's now are. Five columns leave no
// room beside a letter: a mark the font sets there, as the tonos of Greek capitals or the
// apostrophe caron of ď, goes above it.
std::optional<LedDots> sampleMarked(const QFont &font, char32_t c, char32_t base, const FontFrame &frame)
{
    std::optional<Marks> marks;
    const char32_t lower = QChar::toLower(c);
    if (lower != c && marksIn(lower) == marksIn(c))
        marks = marksOf(font, lower, frame);
    if (!marks)
        marks = marksOf(font, c, frame);
    if (!marks)
        return std::nullopt;
    const bool above = !marks->above.isEmpty();
    const bool below = !marks->below.isEmpty();

    std::optional<LedDots> dots = tableLetter(base);
    if (dots) {
        if (above && topRow(*dots) < CapRows - XRows)
            dots = squashed(*dots);
    } else {
        // The letter sampled alone: on the standard heights, or brought down to the x-height.
        const std::optional<FontGlyph> letter = ShapeCharacter(font, letterUnder(base));
        if (!letter)
            return std::nullopt;
        const QRectF body = letter->ink;
        const bool squash = above && standardHeights(frame)(-body.top()) > XRows + Spill;
        Heights heights = squash ? Heights(XRows / -body.top()) : standardHeights(frame);
        if (squash)
            heights.add(0, 0);
        else if (!fits(heights, body))
            return std::nullopt;
        dots = sampleOutline(outlineOf(*letter), body, heights, frame.slope());
        if (dots->isEmpty())
            return std::nullopt;
    }

    const int letterTop = topRow(*dots);
    const int letterBottom = bottomRow(*dots);
    if ((above && letterTop < 1) || (below && letterBottom >= Rows - 1))
        return std::nullopt;
    if (above)
        addMarks(*dots, marks->above, 0, letterTop - 1, marks->centre, frame);
    if (below)
        addMarks(*dots, marks->below, letterBottom + 1, Rows - 1, marks->centre, frame);
    return dots;
}

} // namespace

LedDots::LedDots(const LedBitmap &bitmap)
{
    for (int row = 0; row < Rows; ++row) {
        for (int column = 0; column < Columns; ++column)
            setLit(column, row, bitmap.lit(column, row));
    }
}

std::optional<LedDots> LedCharacter(const QFont &font, char32_t c)
{
    if (c <= 0x7F)
        return tableDots(c);
    QFont large(font);
    large.setPixelSize(ReferencePixels);
    const std::optional<FontGlyph> glyph = ShapeCharacter(large, c);
    if (!glyph)
        return std::nullopt;
    if (const std::optional<LedDots> twin = tableDots(c))
        return twin;
    const FontFrame frame = frameOf(large);
    if (const std::optional<char32_t> base = markedBase(c)) {
        if (const std::optional<LedDots> dots = sampleMarked(large, c, *base, frame))
            return dots;
    }
    return sampleWhole(*glyph, frame);
}
