// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArrayView>
#include <QString>

// What QXmlStreamReader does before it hands over a token, and so before the feed reader could
// stop it: it expands every entity of a text or an attribute value into one token, however many
// references there are, and it compares each attribute of a start tag with all the others. This
// looks at the bytes first, in one pass and without building anything, and says why a document
// must not go to it. QtCore alone.
namespace Feed {

// The attributes one element may have; feeds use a handful.
constexpr int MaxAttributes = 256;

// Why data must not be parsed: its text and attribute values would expand, through the entities it
// declares, to more than maxChars characters in all, or an element has more than MaxAttributes
// attributes. Empty when neither; a document that is malformed is left to the parser to refuse.
// An interrupt (feedinterrupt.h) ends the look with its own reason.
QString xmlBoundsProblem(QByteArrayView data, qint64 maxChars);

} // namespace Feed
