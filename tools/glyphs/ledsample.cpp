// SPDX-License-Identifier: MIT
#include "glyphs/ledsample.h"

#include "glyphs/fontglyph.h"
#include "glyphs/ledmarks.h"

#include <algorithm>

using namespace LedGrid;

namespace {

// The font is read large, so that its outlines are exact before they are sampled.
constexpr int ReferencePixels = 200;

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

} // namespace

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
