// SPDX-License-Identifier: MIT
#pragma once

#include "feed/feedtext.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>

// Reads a feed document: RSS 0.9x and 2.0, RSS 1.0 (RDF), Atom 1.0 or JSON Feed 1.x, told apart by
// what the document holds, not by a name or a media type. XML is read by QXmlStreamReader in the
// encoding it declares; entities it defines expand to a bounded size, each and all together, and
// external ones are never fetched. QtCore alone.
namespace Feed {

struct Item
{
    QString title;   // as the feed has it, with its markup
    QString summary; // the summary, or the content where there is none
    Markup titleMarkup = Markup::Html;
    Markup summaryMarkup = Markup::Html;
    QDateTime published; // invalid when the feed gives none that reads

    bool operator==(const Item &) const = default;
};

struct Document
{
    enum class Format { Rss, Rdf, Atom, JsonFeed };
    Format format = Format::Rss;
    QList<Item> items;
    // How long the feed asks to be left alone: RSS's <ttl>, in minutes; 0 when it does not say.
    int ttlMinutes = 0;
};

struct ParseResult
{
    std::optional<Document> document;
    QString error; // why there is none
};

// The characters one entity may expand to; a document that asks for more is refused.
constexpr int EntityExpansionLimit = 1024;
// How deep elements may nest; feeds nest a few levels, XHTML content a few more.
constexpr int MaxDepth = 256;

// A document whose text and attribute values would expand to more than maxChars characters in
// all, whose elements nest deeper than MaxDepth or have more than MaxAttributes attributes
// (xmlbounds.h), is refused; so is any once an interrupt is asked for (feedinterrupt.h).
ParseResult parseFeed(QByteArrayView data, qint64 maxChars = 4 * 1024 * 1024);

// A date as feeds and HTTP write them: RFC 822 and 2822 (with their zone names), or ISO 8601.
QDateTime readDate(const QString &text);

// The lines a source shows: the newest count items (by date where every item has one, otherwise
// in the document's order), each its cleaned title, with summary its summary after " - ".
QStringList itemLines(const Document &document, int count, bool withSummary);

} // namespace Feed
