// SPDX-License-Identifier: MIT
#pragma once

#include "glyphs/glyphset.h"

#include <QString>
#include <QStringList>

// Writes PNG pictures of the glyph files of entries that folder holds, each glyph shown twice its
// size with its character and code point beneath, so that a set can be looked over before use.
// Past GlyphsPerPage glyphs the sheet goes on in pages of its own: sheet.png, sheet-2.png, ...
// Returns the files written, or nothing and a one-line reason in *error.
constexpr int GlyphsPerPage = 512;
std::optional<QStringList> WriteContactSheet(const QString &path, const QList<GlyphEntry> &entries,
                                             const QString &folder, QString *error);
