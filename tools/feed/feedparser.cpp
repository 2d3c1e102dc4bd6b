// SPDX-License-Identifier: MIT
#include "feed/feedparser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstring>

namespace Feed {

namespace {

// Reads a feed document in XML or JSON into one common Document, and picks from it the lines to
// show. parseFeed chooses the reader by the first character that is not space; each reader returns
// a whole document, or none and a reason. Titles and summaries are stored as found, each with its
// kind of markup, and are cleaned only when itemLines sorts, cuts and joins them.
const QString AtomNamespace = QStringLiteral("http://www.w3.org/2005/Atom");

// RFC 822's zone names, which feeds still write and Qt reads only as offsets.
QString withZoneOffset(QString date)
{
    // Each name begins with a space, so that only a separate word matches: "10:00:00 EST" becomes
    // "10:00:00 -0500", while an ISO time ending in "00Z" stays as it is. The space is cut off
    // with the name and comes back with the offset.
    static constexpr std::pair<const char *, const char *> zones[] = {
        {" GMT", " +0000"}, {" UTC", " +0000"}, {" UT", " +0000"},  {" Z", " +0000"},
        {" EST", " -0500"}, {" EDT", " -0400"}, {" CST", " -0600"}, {" CDT", " -0500"},
        {" MST", " -0700"}, {" MDT", " -0600"}, {" PST", " -0800"}, {" PDT", " -0700"}};
    for (const auto &[name, offset] : zones) {
        if (date.endsWith(QLatin1StringView(name))) {
            date.chop(qsizetype(std::strlen(name)));
            return date + QLatin1StringView(offset);
        }
    }
    return date;
}

} // namespace

QDateTime readDate(const QString &text)
{
    const QString trimmed = text.trimmed();
    // The ISO attempts below use the text without the rewritten zone. When all three fail the
    // result is invalid, which callers test for.
    QDateTime date = QDateTime::fromString(withZoneOffset(trimmed), Qt::RFC2822Date);
    if (!date.isValid())
        date = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (!date.isValid())
        date = QDateTime::fromString(trimmed, Qt::ISODate);
    return date;
}

namespace {

// Atom says how its text constructs are written (XHTML's markup is read as XML already); RSS's
// are HTML in practice, whatever it says.
Markup atomMarkup(const QXmlStreamReader &xml)
{
    return xml.attributes().value(QStringLiteral("type")) == u"html" ? Markup::Html : Markup::Plain;
}

// Reads one item or entry; the reader stands at its start element and is left at its end.
Item readItem(QXmlStreamReader &xml, Document::Format format)
{
    Item item;
    bool haveSummary = false;
    // Each branch must use up its element whole, by reading its text or skipping it. Otherwise the
    // loop would go on inside it and take nested elements for fields of the item.
    while (xml.readNextStartElement()) {
        const QStringView name = xml.name();
        const bool atom = format == Document::Format::Atom;
        // Extensions reuse common names: a media title inside an Atom entry would otherwise
        // replace the entry's own. Other formats are matched by local name alone, which is how
        // RSS's dc:date is found.
        if (atom && xml.namespaceUri() != AtomNamespace) {
            xml.skipCurrentElement();
        } else if (name == u"title") {
            item.titleMarkup = atom ? atomMarkup(xml) : Markup::Html;
            // Child elements are included because without that mode any markup inside the title
            // would be an error that ends the whole document.
            item.title = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (name == u"description" || name == u"summary") {
            item.summaryMarkup = atom ? atomMarkup(xml) : Markup::Html;
            item.summary = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            haveSummary = true;
        } else if (name == u"content" && !haveSummary) {
            // The full content only stands in for a summary. It is passed over when a summary came
            // before it, and overwritten when one follows.
            item.summaryMarkup = atom ? atomMarkup(xml) : Markup::Html;
            item.summary = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (name == u"pubDate" || name == u"date" || name == u"updated" ||
                   (name == u"published" && !item.published.isValid())) {
            // An unreadable date leaves the item's date as it was. One item without a date is
            // enough for itemLines to keep the document's order for all.
            const QDateTime date = readDate(xml.readElementText(QXmlStreamReader::IncludeChildElements));
            if (date.isValid() && (name != u"updated" || !item.published.isValid()))
                item.published = date;
        } else {
            xml.skipCurrentElement();
        }
    }
    return item;
}

ParseResult parseXml(QByteArrayView data)
{
    QXmlStreamReader xml(data.toByteArray());
    // Limits what a single entity may expand to, so that a tiny document cannot fill the memory.
    // Going past it counts as malformed XML and is reported below.
    xml.setEntityExpansionLimit(EntityExpansionLimit);
    Document document;
    bool rooted = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = xml.name();
        if (!rooted) {
            rooted = true;
            if (name == u"rss")
                document.format = Document::Format::Rss;
            else if (name == u"RDF")
                document.format = Document::Format::Rdf;
            else if (name == u"feed" && xml.namespaceUri() == AtomNamespace)
                document.format = Document::Format::Atom;
            else
                return {std::nullopt, QStringLiteral("not a feed: the document is <%1>").arg(name.left(64))};
            continue;
        }
        // Found at any depth, since RSS nests its items in the channel and RDF puts them beside
        // it. readItem uses up the whole element, so this loop never sees what is inside.
        if (name == u"item" || name == u"entry") {
            document.items.append(readItem(xml, document.format));
        } else if (name == u"ttl") {
            bool ok = false;
            const int minutes = xml.readElementText().trimmed().toInt(&ok);
            // Zero, negative and unreadable values leave the document without a time of its own.
            // The cap is a week: 7 * 24 * 60 = 10080 minutes.
            if (ok && minutes > 0)
                document.ttlMinutes = std::min(minutes, 7 * 24 * 60);
        }
    }
    // An error also ends the loop above, so a document cut off halfway gets here with some items
    // read; they are dropped with it.
    if (xml.hasError())
        return {std::nullopt,
                QStringLiteral("malformed XML at line %1: %2").arg(xml.lineNumber()).arg(xml.errorString())};
    if (!rooted)
        return {std::nullopt, QStringLiteral("the document is empty")};
    return {std::move(document), {}};
}

ParseResult parseJsonFeed(QByteArrayView data)
{
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(data.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError)
        return {std::nullopt,
                QStringLiteral("malformed JSON at byte %1: %2").arg(error.offset).arg(error.errorString())};
    const QJsonObject root = json.object();
    // Compared as a prefix, so that versions 1 and 1.1 both pass. A missing version reads as an
    // empty string and is refused.
    if (!root.value(QStringLiteral("version")).toString().startsWith(u"https://jsonfeed.org/version/1"))
        return {std::nullopt, QStringLiteral("not a feed: JSON without a JSON Feed version")};
    Document document;
    document.format = Document::Format::JsonFeed;
    for (const QJsonValue &value : root.value(QStringLiteral("items")).toArray()) {
        const QJsonObject object = value.toObject();
        Item item;
        item.titleMarkup = Markup::Plain;
        item.title = object.value(QStringLiteral("title")).toString();
        if (const QString summary = object.value(QStringLiteral("summary")).toString(); !summary.isEmpty()) {
            item.summary = summary;
            item.summaryMarkup = Markup::Plain;
        } else if (const QString text = object.value(QStringLiteral("content_text")).toString();
                   !text.isEmpty()) {
            item.summary = text;
            item.summaryMarkup = Markup::Plain;
        } else {
            item.summary = object.value(QStringLiteral("content_html")).toString();
        }
        // An item without a title (a short post) shows its words instead.
        if (item.title.isEmpty()) {
            // The words are moved, not copied, so that a line with summaries does not show them
            // twice. Their markup goes with them.
            item.title = std::exchange(item.summary, QString());
            item.titleMarkup = item.summaryMarkup;
        }
        item.published = readDate(object.value(QStringLiteral("date_published")).toString());
        document.items.append(item);
    }
    return {std::move(document), {}};
}

} // namespace

ParseResult parseFeed(QByteArrayView data)
{
    qsizetype first = 0;
    if (data.startsWith("\xEF\xBB\xBF"))
        first = 3;
    // The cast keeps bytes from 0x80 up from turning negative where char is signed.
    while (first < data.size() && QChar::isSpace(uchar(data[first])))
        ++first;
    if (first == data.size())
        return {std::nullopt, QStringLiteral("the document is empty")};
    // JSON is passed on from its brace, so the byte in its error message counts from there. XML
    // gets the data whole, which keeps its line numbers those of the document.
    if (data[first] == '{')
        return parseJsonFeed(data.sliced(first));
    return parseXml(data);
}

QStringList itemLines(const Document &document, int count, bool withSummary)
{
    QList<Item> items = document.items;
    // Sorted only when every item has a date, as one without has no place in the order. Items of
    // the same time keep the document's order.
    const bool dated =
        std::all_of(items.cbegin(), items.cend(), [](const Item &i) { return i.published.isValid(); });
    if (dated)
        std::stable_sort(items.begin(), items.end(),
                         [](const Item &a, const Item &b) { return a.published > b.published; });
    QStringList lines;
    for (const Item &item : std::as_const(items)) {
        // Lines are counted, not items: with a count of 2, the items "a", an empty one and "b"
        // give "a" and "b".
        if (lines.size() >= count)
            break;
        QString line = cleanText(item.title, item.titleMarkup);
        if (withSummary) {
            const QString summary = cleanText(item.summary, item.summaryMarkup);
            if (!summary.isEmpty())
                line = line.isEmpty() ? summary : line + QStringLiteral(" - ") + summary;
        }
        if (!line.isEmpty())
            lines.append(line);
    }
    return lines;
}

} // namespace Feed
