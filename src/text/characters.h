// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringView>

// Characters as the banner counts them, one to a cell: one per Unicode code point, so that a
// character beyond the BMP (a surrogate pair in a QString) is one character, and so is a lone
// surrogate.
qsizetype CodePointCount(QStringView text);

// The first count characters of text (all of it when it has fewer), never half of a pair.
QStringView LeftCodePoints(QStringView text, qsizetype count);

// The most code points that normalizing to NFC folds into one character: no character's canonical
// decomposition is longer than four (U+1F82), so a text of at least 4 n code points holds at least n
// characters in NFC, however much of it composes.
inline constexpr qsizetype MaxCodePointsPerNfcChar = 4;

// A cluster is a character nothing before it can join, with whatever follows it up to the next
// such character: a letter and its combining marks, a Hangul syllable's jamo. No language needs
// clusters this long; longer ones are left as they stand by NfcText.
inline constexpr qsizetype MaxClusterLength = 32;

// text in Normalization Form C: each cluster as QString::normalized gives it, except that a
// cluster longer than MaxClusterLength characters is kept as it stands. Normalizing clusters apart
// gives the same as normalizing the whole, but Qt sorts combining marks and composes in time that
// grows with the square of their number, so the text goes through it a few hundred characters at a
// time. With enough not negative, stops once the result holds at least that many characters;
// those are the first characters of the whole text's result.
QString NfcText(QStringView text, qsizetype enough = -1);
