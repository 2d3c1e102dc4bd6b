// SPDX-License-Identifier: MIT
#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QRectF>

#include <optional>

// One character as Qt's text machinery would draw it in a font: from that font when it has the
// character, else from the fallback fontconfig picks.
struct FontGlyph
{
    // The glyphs with their font, the first at the origin on the baseline (y = 0).
    QGlyphRun run;
    // Their ink, relative to the origin; y grows downwards.
    QRectF ink;
};

// Nothing when no installed font has the character: shaping ends on the missing glyph, or on one
// without ink.
std::optional<FontGlyph> ShapeCharacter(const QFont &font, char32_t c);
