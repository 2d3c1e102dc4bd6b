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
