// SPDX-License-Identifier: MIT
#pragma once

#include "glyphs/bitmapfont.h"

// Whether the bytes start like a font FreeType reads for this tool: BDF, PCF or an OpenType (sfnt)
// file.
bool LooksLikeFreeTypeFont(QByteArrayView bytes);

// A BDF, PCF or OpenType bitmap font through FreeType, at the size the request picks. A legacy
// encoding is mapped to Unicode; an outline font is refused. On failure nothing, and a one-line
// reason in *error.
std::optional<BitmapFont> ReadFreeTypeFont(const QByteArray &bytes, const QString &name,
                                           const FontRequest &request, QString *error);
