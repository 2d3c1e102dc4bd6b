// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

inline constexpr QStringView BlankGlyph = u"space.bmp";

// The glyph file that shows one character (ch is one UTF-16 unit, or empty). Characters without
// a picture of their own get the blank glyph; nothing at all comes back for a character that is
// recognised only through its lowercase form, such as KELVIN SIGN.
std::optional<QString> GlyphFileName(QStringView ch);

// Every file GlyphFileName names, once each: the blank glyph, the lowercase letters, the capitals,
// the digits, the punctuation named by itself and the punctuation with a name of its own. These
// 94 make a complete picture folder.
QStringList GlyphFileNames();
// The character a file of GlyphFileNames() shows (the space for the blank glyph), or none for a
// file that is not one of them.
std::optional<char16_t> GlyphFileCharacter(QStringView fileName);

// A code point as glyph files write it: "U+" and upper-case hexadecimal of at least four digits,
// as U+00E9 or U+1F600.
QString CodePointName(char32_t c);
// The file of a character beyond the 94, named by its code point: U+00E9.bmp.
QString CodePointFileName(char32_t c);

// The files that may show character c, in the order the banner tries them: the one under its
// code point, for every character but the space that GlyphFileName names no file of its own
// (empty for the others); then the file GlyphFileName names, the blank glyph for a character
// beyond one UTF-16 unit.
struct GlyphFiles
{
    QString codePoint;
    std::optional<QString> named;
};
GlyphFiles GlyphFilesOf(char32_t c);

// Whether the banner looks c up by its code point.
inline bool HasCodePointFile(char32_t c)
{
    return !GlyphFilesOf(c).codePoint.isEmpty();
}
