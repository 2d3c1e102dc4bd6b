// SPDX-License-Identifier: MIT
#include "glyphs/importedset.h"

#include "glyphs/glyphset.h"
#include "glyphs/glyphstyle.h"

#include <QPainter>
#include <QSet>

#include <algorithm>

namespace {

// Rounds towards minus infinity, so that a glyph wider than the cell stays on the grid.
int floorHalf(int value)
{
    // A halved -3 gives -2 here, where plain division would give -1; -4 also gives -2.
    return value >= 0 ? value / 2 : -((1 - value) / 2);
}

void fillSquare(QImage &picture, QPoint at, int side, QRgb colour)
{
    // Clipping keeps the writes below inside the picture; a square wholly outside it leaves an
    // empty rectangle, and the loop does not run.
    const QRect square = QRect(at, QSize(side, side)) & picture.rect();
    for (int y = square.top(); y <= square.bottom(); ++y) {
        // The cast holds only for a picture of 32 bits a pixel, as draw makes it.
        auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        std::fill(line + square.left(), line + square.right() + 1, colour);
    }
}

} // namespace

// Works in an order that matters: blank glyphs go first, then the fonts settle in the set, then
// the line and the columns are measured, and only then is a scale tried. The measures are in font
// pixels, so trying another scale repeats none of them.
std::optional<ImportedSet> ImportedSet::fit(QList<BitmapFont> fonts, const Look &look, int scale,
                                            QString *error)
{
    ImportedSet set;
    // A font may hold blank glyphs for characters it does not draw; such a glyph is no glyph, and
    // the next font of the chain gets its turn. Only the space is blank by right.
    QList<QHash<char32_t, QRect>> inks;
    // A glyph a font gives many characters is looked over once: they share its pixels.
    QHash<const char *, QRect> inkOfPixels;
    for (BitmapFont &font : fonts) {
        QHash<char32_t, QRect> &ink = inks.emplace_back();
        ink.reserve(font.glyphs.size());
        for (auto it = font.glyphs.cbegin(); it != font.glyphs.cend(); ++it) {
            const char *pixels = it.value().pixels.constData();
            auto known = inkOfPixels.constFind(pixels);
            if (known == inkOfPixels.cend())
                known = inkOfPixels.insert(pixels, it.value().inkRect());
            ink.insert(it.key(), *known);
        }
        // The ink is looked up by character, not by address, because entries move while others are
        // being removed.
        font.glyphs.removeIf(
            [&ink](const auto &glyph) { return glyph.key() != U' ' && ink.value(glyph.key()).isEmpty(); });
    }
    set.m_fonts = std::move(fonts);
    set.m_look = look;
    // Kept by where each glyph lies once the fonts no longer change: removing from a hash moves its
    // entries.
    for (qsizetype i = 0; i < set.m_fonts.size(); ++i) {
        // Const access keeps the list and its hashes from detaching, which would copy the glyphs
        // and leave m_ink keyed by stale addresses.
        const BitmapFont &font = std::as_const(set.m_fonts)[i];
        for (auto it = font.glyphs.cbegin(); it != font.glyphs.cend(); ++it)
            set.m_ink.insert(&it.value(), inks[i].value(it.key()));
    }
    for (const BitmapFont &font : std::as_const(set.m_fonts)) {
        set.m_ascent = std::max(set.m_ascent, font.ascent);
        set.m_descent = std::max(set.m_descent, font.descent);
    }
    // The named characters must all be whole: the line reaches as high and as deep as their ink.
    QList<const BitmapGlyph *> named;
    for (const GlyphEntry &entry : GlyphSetEntries()) {
        const BitmapGlyph *glyph = set.glyph(entry.ch);
        if (!glyph)
            continue;
        named.append(glyph);
        // m_columns starts at 1, so the cell keeps a width even when the fonts have no named
        // character.
        set.m_columns = std::max(set.m_columns, glyph->advance);
        const QRect ink = set.m_ink.value(glyph);
        if (ink.isEmpty())
            continue;
        // bottom + height is how far the bitmap's top edge stands above the baseline. With bottom
        // -2, height 10 and ink in rows 1 to 9, the ink reaches 7 above the baseline and 2 below
        // it.
        set.m_ascent = std::max(set.m_ascent, glyph->bottom + glyph->height - ink.top());
        set.m_descent = std::max(set.m_descent, -(glyph->bottom + glyph->height - 1 - ink.bottom()));
    }
    // Sets the scale and origin that placement and fits read, so it must run before namedFit. A
    // 20x26 picture with 6 columns and a line of 13 at scale 2 gets the origin (4, 0).
    const auto layAt = [&](int s) {
        set.m_scale = s;
        set.m_origin = QPoint((look.size.width() - s * set.m_columns) / 2,
                              (look.size.height() - s * (set.m_ascent + set.m_descent)) / 2);
    };
    // The cell fitting is not enough: a glyph's left offset can carry its ink outside its advance,
    // so each named glyph is checked too.
    const auto namedFit = [&] {
        return set.m_scale * set.m_columns <= look.size.width() &&
               set.m_scale * (set.m_ascent + set.m_descent) <= look.size.height() &&
               std::all_of(named.begin(), named.end(), [&](const BitmapGlyph *g) { return set.fits(*g); });
    };
    // A scale that was asked for is taken without a check; draw then leaves blank the characters
    // that would be cut.
    if (scale > 0) {
        layAt(scale);
        return set;
    }
    // No larger scale could fit the height: a line of 12 in 26 rows starts at 2. The inner max
    // avoids dividing by zero, and the outer one makes sure scale 1 is tried.
    for (int s = std::max(1, look.size.height() / std::max(1, set.m_ascent + set.m_descent)); s >= 1; --s) {
        layAt(s);
        if (namedFit())
            return set;
    }
    *error =
        QStringLiteral("the fonts' characters stand %1 pixels high and %2 wide, more than a %3x%4 picture "
                       "holds (see --size)")
            .arg(set.m_ascent + set.m_descent)
            .arg(set.m_columns)
            .arg(look.size.width())
            .arg(look.size.height());
    return std::nullopt;
}

const BitmapGlyph *ImportedSet::glyph(char32_t c) const
{
    for (const BitmapFont &font : m_fonts) {
        const auto found = font.glyphs.constFind(c);
        // The address inside the font's own hash, which is what m_ink is keyed by.
        if (found != font.glyphs.cend())
            return &*found;
    }
    return nullptr;
}

QList<char32_t> ImportedSet::characters() const
{
    QSet<char32_t> all;
    for (const BitmapFont &font : m_fonts) {
        for (auto it = font.glyphs.cbegin(); it != font.glyphs.cend(); ++it)
            all.insert(it.key());
    }
    QList<char32_t> sorted(all.begin(), all.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

QPoint ImportedSet::placement(const BitmapGlyph &glyph) const
{
    // With 8 columns, an advance of 5 starts at column 1 and one of 11 at column -2, before the
    // glyph's own left offset.
    const int column = floorHalf(m_columns - glyph.advance) + glyph.left;
    const int row = m_ascent - (glyph.bottom + glyph.height);
    // Scaling comes last, so every glyph lies a whole number of scaled pixels from m_origin; the
    // dots in draw depend on it.
    return m_origin + QPoint(column, row) * m_scale;
}

bool ImportedSet::fits(const BitmapGlyph &glyph) const
{
    // A glyph that is not one of the set's own, such as a copy, has no entry and is measured here.
    const auto known = m_ink.constFind(&glyph);
    const QRect ink = known != m_ink.cend() ? *known : glyph.inkRect();
    if (ink.isEmpty())
        return true;
    const QRect drawn(placement(glyph) + ink.topLeft() * m_scale, ink.size() * m_scale);
    return QRect(QPoint(0, 0), m_look.size).contains(drawn);
}

QImage ImportedSet::draw(char32_t c) const
{
    QImage picture(m_look.size, QImage::Format_RGB32);
    picture.fill(m_look.background);
    const BitmapGlyph *g = glyph(c);
    // A glyph that would be cut is dropped whole; the LED look still draws its unlit dots.
    if (g && !fits(*g))
        g = nullptr;
    const QRgb lit = m_look.foreground.rgb();
    if (m_look.style == Style::Pixel) {
        if (g) {
            const QPoint at = placement(*g);
            for (int y = 0; y < g->height; ++y) {
                for (int x = 0; x < g->width; ++x) {
                    if (g->ink(x, y))
                        fillSquare(picture, at + QPoint(x, y) * m_scale, m_scale, lit);
                }
            }
        }
        return picture;
    }

    // The LED look: a dot on every whole pitch of the grid the glyphs stand on, over the whole
    // picture, lit where the glyph has ink.
    const int dot = LedDotSize(m_scale);
    // The remainder of a negative number is negative in C++, and the origin is negative when the
    // cell is larger than the picture: -3 at scale 5 becomes 2, the first grid position inside.
    const QPoint phase(((m_origin.x() % m_scale) + m_scale) % m_scale,
                       ((m_origin.y() % m_scale) + m_scale) % m_scale);
    const QRgb unlit = LedUnlitColour(m_look.foreground, m_look.background).rgb();
    const QPoint at = g ? placement(*g) : QPoint();
    const auto litAt = [&](QPoint p) {
        if (!g)
            return false;
        const QPoint pixel = p - at;
        // Negative offsets must go before the division, which rounds towards zero and could turn
        // them into row or column 0.
        if (pixel.x() < 0 || pixel.y() < 0 || pixel.x() % m_scale || pixel.y() % m_scale)
            return false;
        const int x = pixel.x() / m_scale;
        const int y = pixel.y() / m_scale;
        return x < g->width && y < g->height && g->ink(x, y);
    };
    const bool round = LedDotIsRound(dot);
    QPainter painter;
    if (round) {
        painter.begin(&picture);
        painter.setPen(Qt::NoPen);
        painter.setRenderHint(QPainter::Antialiasing);
    }
    // Only dots that fit whole at the right and bottom are drawn: with a pitch of 4, a dot of 3
    // and a height of 26, a phase of 0 ends at row 20, as 24 + 3 passes the edge.
    for (int y = phase.y(); y + dot <= m_look.size.height(); y += m_scale) {
        for (int x = phase.x(); x + dot <= m_look.size.width(); x += m_scale) {
            const QRgb colour = litAt(QPoint(x, y)) ? lit : unlit;
            if (round) {
                painter.setBrush(QColor(colour));
                painter.drawEllipse(QRect(x, y, dot, dot));
            } else {
                fillSquare(picture, QPoint(x, y), dot, colour);
            }
        }
    }
    return picture;
}
