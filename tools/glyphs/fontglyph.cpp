// SPDX-License-Identifier: MIT
#include "glyphs/fontglyph.h"

#include <QRawFont>
#include <QTextLayout>

#include <algorithm>

std::optional<FontGlyph> ShapeCharacter(const QFont &font, char32_t c)
{
    // A layout goes through the font's fallbacks as drawing would, and tells which font it ended
    // on; the font's own metrics only know the font itself.
    QTextLayout layout(QString::fromUcs4(&c, 1), font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.size() != 1)
        return std::nullopt;
    QGlyphRun run = runs.front();
    const QList<quint32> glyphs = run.glyphIndexes();
    const QRawFont raw = run.rawFont();
    // Glyph 0 is the font's missing-glyph box, which is all a font without the character offers.
    if (glyphs.isEmpty() || std::find(glyphs.begin(), glyphs.end(), 0u) != glyphs.end() ||
        !raw.supportsCharacter(uint(c)))
        return std::nullopt;

    QList<QPointF> positions = run.positions();
    const QPointF origin = positions.front();
    QRectF ink;
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        positions[i] -= origin;
        ink |= raw.boundingRect(glyphs[i]).translated(positions[i]);
    }
    if (ink.isEmpty())
        return std::nullopt;
    run.setPositions(positions);
    return FontGlyph{run, ink};
}
