// SPDX-License-Identifier: MIT
#include "glyphs/glyphstyle.h"

#include "glyphs/fontglyph.h"
#include "glyphs/glyphset.h"
#include "glyphs/ledsample.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

struct Preset
{
    QStringView name;
    QRgb rgb;
};

constexpr Preset Presets[] = {
    {u"amber", 0xffb000},
    {u"red", 0xff2a1a},
    {u"green", 0x3cf03c},
    {u"white", 0xffffff},
};

// Five lit columns and one that stays dark, so that neighbouring cells read as separate characters.
constexpr int LedColumns = LedBitmap::Columns + 1;
constexpr int LedRows = LedBitmap::Rows;
// How much of the lit colour an unlit dot shows.
constexpr qreal UnlitShare = 0.18;

struct LedGrid
{
    int pitch = 0;
    int dot = 0;
    QPoint origin;
};

// Dots as large as the picture allows, the grid centred; the last column and row need no gap after
// them. Pitch 0 means the grid does not fit.
LedGrid ledGrid(QSize size)
{
    LedGrid grid;
    for (int pitch = 1;; ++pitch) {
        const int dot = LedDotSize(pitch);
        const QSize extent((LedColumns - 1) * pitch + dot, (LedRows - 1) * pitch + dot);
        if (extent.width() > size.width() || extent.height() > size.height())
            break;
        grid.pitch = pitch;
        grid.dot = dot;
        grid.origin = QPoint((size.width() - extent.width()) / 2, (size.height() - extent.height()) / 2);
    }
    return grid;
}

void drawLed(QImage &picture, const GlyphStyle &style, char32_t c)
{
    const LedGrid grid = ledGrid(style.size);
    if (grid.pitch == 0)
        return;
    const std::optional<LedDots> dots = LedCharacter(style.font, c);
    const QColor unlit = LedUnlitColour(style.foreground, style.background);

    QPainter painter(&picture);
    painter.setPen(Qt::NoPen);
    const bool round = LedDotIsRound(grid.dot);
    painter.setRenderHint(QPainter::Antialiasing, round);
    for (int row = 0; row < LedRows; ++row) {
        for (int column = 0; column < LedColumns; ++column) {
            const bool lit = dots && column < LedBitmap::Columns && dots->lit(column, row);
            const QRect rect(grid.origin + QPoint(column, row) * grid.pitch, QSize(grid.dot, grid.dot));
            painter.setBrush(lit ? style.foreground : unlit);
            if (round)
                painter.drawEllipse(rect);
            else
                painter.drawRect(rect);
        }
    }
}

// The ink of the whole set, relative to the baseline: where its highest character starts and its
// lowest ends, and how wide its widest one is.
struct SetInk
{
    int top = 0;
    int bottom = 0;
    int width = 0;
};

SetInk setInk(const QFontMetrics &metrics)
{
    SetInk ink;
    for (const GlyphEntry &entry : GlyphSetEntries()) {
        const QRect rect = metrics.boundingRect(QChar(char16_t(entry.ch)));
        if (rect.isEmpty())
            continue;
        ink.top = std::min(ink.top, rect.top());
        ink.bottom = std::max(ink.bottom, rect.bottom());
        ink.width = std::max(ink.width, rect.width());
    }
    return ink;
}

// How high and deep the extra characters reach, per pixel of the font's size: outlines scale with
// the size, so one measurement serves every size tried.
struct Reach
{
    qreal top = 0;
    qreal bottom = 0;
};

Reach reachOf(QFont font, const QList<char32_t> &extra)
{
    constexpr int Pixels = 100;
    font.setPixelSize(Pixels);
    Reach reach;
    for (const char32_t c : extra) {
        if (const std::optional<FontGlyph> glyph = ShapeCharacter(font, c)) {
            reach.top = std::min(reach.top, glyph->ink.top() / Pixels);
            reach.bottom = std::max(reach.bottom, glyph->ink.bottom() / Pixels);
        }
    }
    return reach;
}

// The set's ink at the font's size, the extra characters' reach included; their width is left
// out, as the widest of them are narrowed.
SetInk setInk(const QFont &font, const Reach &reach)
{
    SetInk ink = setInk(QFontMetrics(font));
    const int pixels = font.pixelSize();
    ink.top = std::min(ink.top, int(std::floor(reach.top * pixels)));
    // An integer rectangle's bottom is its last row, one above where the ink ends.
    ink.bottom = std::max(ink.bottom, int(std::ceil(reach.bottom * pixels)) - 1);
    return ink;
}

// One baseline for every character: the set's ink, from its tallest to its deepest, centred.
int baselineFor(const SetInk &ink, int height)
{
    return (height - (ink.bottom - ink.top + 1)) / 2 - ink.top;
}

void drawFont(QImage &picture, const GlyphStyle &style, char32_t c)
{
    const QFontMetrics metrics(style.font);
    const int baseline = style.baseline.value_or(baselineFor(setInk(metrics), style.size.height()));
    QPainter painter(&picture);
    painter.setFont(style.font);
    painter.setPen(style.foreground);
    if (c <= 0x7F) {
        const QChar ch{char16_t(c)};
        const QRect ink = metrics.boundingRect(ch);
        if (ink.isEmpty())
            return;
        const int x = (style.size.width() - ink.width()) / 2 - ink.left();
        painter.drawText(QPoint(x, baseline), QString(ch));
        return;
    }
    // Any other character comes from whichever font has it, on the same baseline.
    const std::optional<FontGlyph> glyph = ShapeCharacter(style.font, c);
    if (!glyph)
        return;
    const QRect ink = glyph->ink.toAlignedRect();
    const int width = style.size.width();
    if (ink.width() > width) {
        painter.translate(0, baseline);
        painter.scale(qreal(width) / ink.width(), 1);
        painter.drawGlyphRun(QPointF(-ink.left(), 0), glyph->run);
        return;
    }
    painter.drawGlyphRun(QPointF((width - ink.width()) / 2 - ink.left(), baseline), glyph->run);
}

} // namespace

std::optional<QColor> ParseColour(QStringView text)
{
    for (const Preset &preset : Presets) {
        if (text.compare(preset.name, Qt::CaseInsensitive) == 0)
            return QColor(preset.rgb);
    }
    if (text.size() != 7 || !text.startsWith(u'#'))
        return std::nullopt;
    bool ok = false;
    const uint rgb = text.mid(1).toUInt(&ok, 16);
    // toUInt accepts a sign or spaces; only six hex digits are a colour.
    const bool hexOnly = std::all_of(text.begin() + 1, text.end(), [](QChar c) {
        return c.isDigit() || (c.toLower() >= u'a' && c.toLower() <= u'f');
    });
    if (!ok || !hexOnly)
        return std::nullopt;
    return QColor(QRgb(rgb));
}

QStringList ColourPresetNames()
{
    QStringList names;
    for (const Preset &preset : Presets)
        names.append(preset.name.toString());
    return names;
}

int LedDotSize(int pitch)
{
    return std::max(1, (2 * pitch + 1) / 3);
}

bool LedDotIsRound(int dot)
{
    // Below four pixels a round dot is only a smudge; square dots stay crisp.
    return dot >= 4;
}

QColor LedUnlitColour(const QColor &lit, const QColor &background)
{
    const auto channel = [](int a, int b) { return qRound(a + (b - a) * UnlitShare); };
    return QColor(channel(background.red(), lit.red()), channel(background.green(), lit.green()),
                  channel(background.blue(), lit.blue()));
}

QSize MinimumLedSize()
{
    return QSize(LedColumns, LedRows);
}

std::optional<QFont> FitFont(QFont font, QSize size, const QList<char32_t> &extra)
{
    const Reach reach = reachOf(font, extra);
    // The ink of a set is seldom taller than its pixel size, but can be: start well above.
    for (int pixels = 2 * size.height(); pixels > 0; --pixels) {
        font.setPixelSize(pixels);
        const SetInk ink = setInk(font, reach);
        if (ink.width <= size.width() && ink.bottom - ink.top + 1 <= size.height())
            return font;
    }
    return std::nullopt;
}

int SharedBaseline(const QFont &font, int height, const QList<char32_t> &extra)
{
    return baselineFor(setInk(font, reachOf(font, extra)), height);
}

bool CanDraw(const GlyphStyle &style, char32_t c)
{
    if (style.kind == GlyphStyle::Kind::Led)
        return LedCharacter(style.font, c).has_value();
    return ShapeCharacter(style.font, c).has_value();
}

QImage DrawGlyph(const GlyphStyle &style, char32_t c)
{
    QImage picture(style.size, QImage::Format_RGB32);
    picture.fill(style.background);
    if (style.kind == GlyphStyle::Kind::Led)
        drawLed(picture, style, c);
    else
        drawFont(picture, style, c);
    return picture;
}
