// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// Whether c can fill a cell by itself in the text the banner shows, which is in NFC: assigned,
// neither a control, format character, surrogate, space nor combining mark, and left as it is by
// NFC (a character NFC replaces never reaches the banner).
bool StandsAlone(char32_t c);

// The named sets --chars takes.
QStringList CharSetNames();

// The characters of a --chars list: set names, single code points (U+20AC) and ranges
// (U+0100-U+017F), separated by commas. Only characters with a code-point file that stand alone
// are kept, in ascending order, each once. On a mistake nothing, and a one-line reason in *error.
// Code points the list names that no character can have (surrogates) are named in *warnings.
std::optional<QList<char32_t>> ParseCharList(QStringView list, QString *error,
                                             QStringList *warnings = nullptr);

// The characters a text uses, read as the banner reads it (NFC, by code points), that have a
// code-point file and stand alone; in ascending order, each once.
QList<char32_t> CharactersOfText(const QString &text);
