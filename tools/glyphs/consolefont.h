// SPDX-License-Identifier: MIT
#pragma once

#include "glyphs/bitmapfont.h"

// The fonts FreeType does not read: Linux console fonts and GNU Unifont's text format. Neither
// says where its baseline is; it is read from the glyphs of the capitals and digits.

// Whether the bytes start like a PSF 1 or PSF 2 console font.
bool IsPsf(QByteArrayView bytes);

// A PSF 1 or 2 font; its characters from its Unicode table, or, without one, the glyphs at the
// positions of printable ASCII taken as those characters.
std::optional<BitmapFont> ReadPsfFont(QByteArrayView bytes, const QString &name, QString *error);

// A .hex font: one line per character, its code point and its 16 rows in hexadecimal
// ("0041:0000000018242442427E424242420000"), 8, 16, 24 or 32 pixels wide.
std::optional<BitmapFont> ReadHexFont(QByteArrayView bytes, const QString &name, QString *error);
