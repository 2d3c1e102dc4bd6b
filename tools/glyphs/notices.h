// SPDX-License-Identifier: MIT
#pragma once

#include "glyphs/bitmapfont.h"

#include <QList>
#include <QString>
#include <QStringList>

// The file beside an imported set's glyphs that carries the fonts' copyright and licence notices,
// as a font's licence asks of the works made from it.
constexpr QStringView FontNoticesFileName = u"FONT-NOTICES.txt";

// Its text: for each font its name, file and the notices it carries, then every licence file's
// text. A font that carries no notice, with no licence file given, is named in *warnings. On
// failure nothing, and a one-line reason in *error.
std::optional<QString> FontNotices(const QList<BitmapFont> &fonts, const QStringList &paths,
                                   const QStringList &licenceFiles, QString *error, QStringList *warnings);

// Writes the text into folder, replacing the file there at once or not at all. Messages call the
// folder shownAs, where given.
bool WriteFontNotices(const QString &folder, const QString &text, QString *error,
                      const QString &shownAs = {});
