// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// How the pictures of one glyph set look.
struct GlyphStyle
{
    enum class Kind { Led, Font };

    // The banner's cell: a picture of this size fills it exactly.
    static constexpr QSize DefaultSize{20, 26};

    Kind kind = Kind::Led;
    QSize size = DefaultSize;
    QColor foreground = QColor(0xff, 0xb0, 0x00);
    QColor background = QColor(0, 0, 0);
    // The font style draws with it, at the pixel size FitFont gives; the led style samples the
    // characters beyond its dot table from it, at a size of its own.
    QFont font;
    // Font style: the row the baseline of every character runs along, from SharedBaseline; without
    // it, the baseline the 94 named characters share.
    std::optional<int> baseline;
};

// A preset name (amber, red, green, white) or #rrggbb; nothing for anything else.
std::optional<QColor> ParseColour(QStringView text);
QStringList ColourPresetNames();

// The dots of the LED look, shared by every set drawn in it: at a pitch of so many pixels a dot is
// about two thirds of it across, round when large enough to look round, and an unlit dot shows a
// little of the lit colour.
int LedDotSize(int pitch);
bool LedDotIsRound(int dot);
QColor LedUnlitColour(const QColor &lit, const QColor &background);

// The smallest picture the dot matrix fits in: one pixel per dot.
QSize MinimumLedSize();

// The font at the largest pixel size at which every character of the set, standing on one shared
// baseline, fits inside a picture of the given size: the 94 named characters, and the extra ones as
// high and as deep as they reach (one wider than the picture is narrowed to it). Nothing when not
// even one pixel fits.
std::optional<QFont> FitFont(QFont font, QSize size, const QList<char32_t> &extra = {});

// The baseline that centres the ink of the whole set, from its highest character to its deepest.
int SharedBaseline(const QFont &font, int height, const QList<char32_t> &extra = {});

// Whether the style has a picture of c: the dot table does, or an installed font (the style's own,
// or a fallback) has c.
bool CanDraw(const GlyphStyle &style, char32_t c);

// The picture of one character; the blank picture for a character the style has nothing for.
QImage DrawGlyph(const GlyphStyle &style, char32_t c);
