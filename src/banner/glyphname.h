// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringView>

#include <optional>

inline constexpr QStringView BlankGlyph = u"space.bmp";

// The glyph file that shows one character (ch is one UTF-16 unit, or empty). Characters without
// a picture of their own get the blank glyph; nothing at all comes back for a character that is
// recognised only through its lowercase form, such as KELVIN SIGN.
std::optional<QString> GlyphFileName(QStringView ch);
