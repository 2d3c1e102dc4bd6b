// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// What the feeder makes of the words it is given before the banner sees them: markup stripped,
// entities decoded, composed to NFC, stripped of whatever would draw nothing or reorder the row,
// and cut to what one pass can hold. QtCore alone, so that it is tested and fuzzed on its own.
namespace Feed {

// What a piece of text is written in: plain text as it stands, or HTML whose tags are dropped
// and whose character references are decoded.
enum class Markup { Plain, Html };

// One line for the row: NFC; controls other than white space, format characters (general
// category Cf: zero-width spaces and joiners, the soft hyphen, bidirectional controls, byte-order
// marks, tags, annotation marks) and lone surrogates dropped; every run of white
// space one space; trimmed.
QString cleanText(QStringView text, Markup markup);

// Whether c is dropped from a line: a control other than white space, or a format character.
bool drawsNothing(char32_t c);

// The text of an HTML fragment: tags and comments dropped (and what script and style elements
// hold), block-level tags and <br> a space, character references decoded.
QString stripHtml(QStringView html);
// Decodes &name;, &#decimal; and &#xhex; where they name a character; leaves anything else.
QString decodeEntities(QStringView text);

// At most maxChars code points of text, never half of a pair; a cut text ends in "...", and is cut
// at the last space where there is one in its second half.
QString cutToLength(const QString &text, qsizetype maxChars);

// The text of an MQTT message: the payload itself, which must be UTF-8, or with field, the value
// of that member of the JSON object it holds ("a.b" reaches into nested objects; a number or a
// boolean is written as JSON writes it). Nothing, and a reason in error, when neither can be had.
std::optional<QString> payloadText(QByteArrayView payload, const QString &field, QString *error);

// Strict UTF-8: nothing when bytes hold a sequence that is not.
std::optional<QString> strictUtf8(QByteArrayView bytes);

} // namespace Feed
