#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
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
    // Font style only; its pixel size is set by FitFont.
    QFont font;
};

// A preset name (amber, red, green, white) or #rrggbb; nothing for anything else.
std::optional<QColor> ParseColour(QStringView text);
QStringList ColourPresetNames();

// The smallest picture the dot matrix fits in: one pixel per dot.
QSize MinimumLedSize();

// The font at the largest pixel size at which every character of the set, standing on one shared
// baseline, fits inside a picture of the given size. Nothing when not even one pixel fits.
std::optional<QFont> FitFont(QFont font, QSize size);

// The picture of one character; the blank picture for a character the style has nothing for.
QImage DrawGlyph(const GlyphStyle &style, QChar ch);
