// SPDX-License-Identifier: MIT
#pragma once

#include "glyphs/bitmapfont.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QSize>

// A chain of bitmap fonts laid into the pictures of one glyph set. The first font that has a
// character gives its glyph; a blank glyph, but for the space's, does not count as having it. Every glyph is
// drawn at one whole scale, each font pixel a square (or an LED dot) of that many pixels, on one baseline
// that the fonts share, centred on its advance.
class ImportedSet
{
public:
    enum class Style { Pixel, Led };
    struct Look
    {
        Style style = Style::Led;
        QColor foreground;
        QColor background;
        QSize size{20, 26};
    };

    // Lays the fonts out at the given scale, or (scale 0) at the largest at which every named
    // character the fonts have fits the picture. Nothing, and a one-line reason, when not even
    // scale 1 fits.
    static std::optional<ImportedSet> fit(QList<BitmapFont> fonts, const Look &look, int scale,
                                          QString *error);

    int scale() const { return m_scale; }
    const QList<BitmapFont> &fonts() const { return m_fonts; }
    // The glyph of c from the first font that has it; null when none has. Glyphs stay where they
    // are for as long as the set lives.
    const BitmapGlyph *glyph(char32_t c) const;
    // Every character some font has, in ascending order.
    QList<char32_t> characters() const;
    // Whether the glyph's ink lies wholly within the picture; one that would be cut is left out.
    bool fits(const BitmapGlyph &glyph) const;
    // The picture of c; the blank picture when no font has c.
    QImage draw(char32_t c) const;

private:
    ImportedSet() = default;
    // Where the glyph's top-left font pixel lands in the picture.
    QPoint placement(const BitmapGlyph &glyph) const;

    QList<BitmapFont> m_fonts;
    // The ink of every glyph, worked out once: a set of tens of thousands asks for it twice each.
    QHash<const BitmapGlyph *, QRect> m_ink;
    Look m_look;
    int m_scale = 1;
    // In font pixels: the widest advance of the named characters, and the line above and below the
    // baseline that every font and every named character fits in.
    int m_columns = 1;
    int m_ascent = 0;
    int m_descent = 0;
    // In picture pixels: the top-left corner of the set's cell of m_columns by the line.
    QPoint m_origin;
};
