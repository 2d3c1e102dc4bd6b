// SPDX-License-Identifier: MIT
#include "glyphs/ledmarks.h"

#include <QLineF>

#include <algorithm>
#include <array>
#include <cmath>

namespace LedGrid {

namespace {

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
    const int slack = std::max(0, int(std::floor((band - height) * Fine)));
    const LedDots sampled =
        sampleMapped(marks, toGrid, first, last, shiftsWithin(-Fine / 2, Fine / 2), shiftsWithin(0, slack));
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

} // namespace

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

} // namespace LedGrid
