// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QHash>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// One character of a bitmap font: its pixels in a box that stands on the font's baseline.
struct BitmapGlyph
{
    int width = 0;
    int height = 0;
    // From the origin on the baseline to the box's left edge, and up to its bottom edge: a glyph
    // with a descender starts below the baseline, so its bottom is negative.
    int left = 0;
    int bottom = 0;
    // How far the origin moves on for the next character.
    int advance = 0;
    // One byte a pixel, row by row from the top; non-zero is ink. Shared by every character a font
    // maps to the same glyph: a console font may give one glyph to thousands.
    QByteArray pixels;

    bool ink(int x, int y) const { return pixels.constData()[y * width + x] != 0; }
    // The box's columns and rows that hold ink; empty for a blank glyph.
    QRect inkRect() const;
};

// A bitmap font read into memory, its characters by Unicode code point.
struct BitmapFont
{
    QString name;
    // Rows above and below the baseline that every line of the font takes.
    int ascent = 0;
    int descent = 0;
    QHash<char32_t, BitmapGlyph> glyphs;
    // The copyright and licence lines the font carries, as it carries them.
    QStringList notices;
    // The bitmap sizes the file holds, of which one was read (see FontRequest).
    int sizes = 1;
};

// What fonts the readers accept: anything past these is refused as broken or hostile, so that a
// file cannot make the tool allocate or loop without bound.
namespace FontLimits {
// A font file, and what a gzipped one may inflate to.
constexpr qsizetype FileBytes = 64 * 1024 * 1024;
// A glyph's box, either side, and the font's ascent and descent.
constexpr int GlyphSide = 256;
// Glyphs in one font: every code point once, and some to spare for fonts that list unmapped ones.
constexpr int Glyphs = 0x110000 + 0x10000;
// The pixels of every character's glyph added up, a glyph shared by many characters counted for
// each: what the set would lay out. Unifont's 57,000 characters take 10 million; a font that maps a
// large glyph to every code point would take tens of billions.
constexpr qint64 MappedPixels = 64'000'000;
} // namespace FontLimits

// The reason to refuse a font whose characters' glyphs add up to more than the limit.
QString TooManyPixels(qint64 characters, qint64 pixels);

// The value of a hexadecimal digit, either case; -1 for any other character. The text formats
// write their bitmaps in hexadecimal.
constexpr int HexDigitValue(char c)
{
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                  : -1;
}

// Picks which of a font's sizes to read when it has several (an OpenType bitmap font does): the
// tallest whose line fits within this many pixels, else the smallest.
struct FontRequest
{
    int lineHeight = 26;
};

// Reads a BDF, PCF or OpenType bitmap font (through FreeType), a PSF 1 or 2 console font or a GNU
// Unifont .hex file, any of them gzipped; the format is told by content, not by name. On failure
// nothing, and a one-line reason in *error.
std::optional<BitmapFont> ReadBitmapFont(const QString &path, const FontRequest &request, QString *error);
// The same from bytes already read; name is what messages call the font.
std::optional<BitmapFont> ReadBitmapFontData(const QByteArray &bytes, const QString &name,
                                             const FontRequest &request, QString *error);
