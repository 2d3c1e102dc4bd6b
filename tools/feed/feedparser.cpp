// SPDX-License-Identifier: MIT
#include "feed/feedparser.h"

#include "feed/feedinterrupt.h"
#include "feed/xmlbounds.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstring>

namespace Feed {

namespace {

// Turns the bytes of a feed into a Document of items, then picks the lines to show from it.
// parseFeed looks at the first byte that is not white space: a brace leads to the JSON reader,
// anything else to XML, where a bounds check passes over the data before XmlFeedReader walks its
// tokens. Titles and summaries are stored raw, each beside the Markup it is written in, and
// itemLines has them cleaned after it has settled the order. A failure comes back as a ParseResult
// with a reason and no document, so items read before it are dropped.
const QString AtomNamespace = QStringLiteral("http://www.w3.org/2005/Atom");

// RFC 822's zone names, which feeds still write and Qt reads only as offsets.
QString withZoneOffset(QString date)
{
    static constexpr std::pair<const char *, const char *> zones[] = {
        {" GMT", " +0000"}, {" UTC", " +0000"}, {" UT", " +0000"},  {" Z", " +0000"},
        {" EST", " -0500"}, {" EDT", " -0400"}, {" CST", " -0600"}, {" CDT", " -0500"},
        {" MST", " -0700"}, {" MDT", " -0600"}, {" PST", " -0800"}, {" PDT", " -0700"}};
    // Each name begins with a space, so a whole word has to match: the Z that closes
    // 2024-05-01T10:00:00Z stays for the ISO formats. "Wed, 01 May 2024 10:00:00 EDT" becomes
    // "Wed, 01 May 2024 10:00:00 -0400".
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
    // Trimmed first because the zone is looked for at the very end. Text that none of the three
    // formats can read, empty text included, gives an invalid date, which callers test for.
    const QString trimmed = text.trimmed();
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
    // A missing type, "text" and "xhtml" all come out as Plain. The attributes belong to the
    // current start element, so this has to be asked before elementText moves the reader on.
    return xml.attributes().value(QStringLiteral("type")) == u"html" ? Markup::Html : Markup::Plain;
}

// Reads a feed's XML a token at a time, counting how deep it stands, so that no element's text
// is read by recursion and a document nested too deep is refused; it looks at the interrupt
// between slices of tokens.
class XmlFeedReader
{
public:
    explicit XmlFeedReader(QByteArrayView data)
        : m_xml(data.toByteArray())
    {
        m_xml.setEntityExpansionLimit(EntityExpansionLimit);
    }

    ParseResult read();

private:
    // The next token; false at the document's end, at an error or once refused.
    bool next();
    // The text of the element just begun, its children's included; the reader is left at its end.
    QString elementText();
    void skipElement();
    // The next child of the element begun at depth; false at that element's end.
    bool nextChild(int depth);
    Item readItem(Document::Format format);

    QXmlStreamReader m_xml;
    int m_depth = 0;
    qint64 m_tokens = 0;
    QString m_problem;
};

// Every loop below advances through here, which keeps m_depth in step with the reader. Once
// m_problem is set each further call returns false, so nested loops unwind without checks of their
// own and read() reports the reason.
bool XmlFeedReader::next()
{
    if (!m_problem.isEmpty())
        return false;
    const QXmlStreamReader::TokenType token = m_xml.readNext();
    if (token == QXmlStreamReader::StartElement && ++m_depth > MaxDepth) {
        m_problem = QStringLiteral("elements nested more than %1 deep").arg(MaxDepth);
        return false;
    }
    // Lowered before the caller sees the token: an element begun at depth 3 has ended when m_depth
    // is 2, hence the callers' test m_depth < depth.
    if (token == QXmlStreamReader::EndElement)
        --m_depth;
    if (++m_tokens % 1024 == 0 && interruptRequested()) {
        m_problem = QStringLiteral("interrupted");
        return false;
    }
    return token != QXmlStreamReader::Invalid && token != QXmlStreamReader::EndDocument;
}

// The start element is already counted in m_depth. Text of nested elements is appended in document
// order while their tags vanish, so <b>Big</b> news reads "Big news"; CDATA arrives as Characters
// too.
QString XmlFeedReader::elementText()
{
    const int depth = m_depth;
    QString text;
    while (next()) {
        const QXmlStreamReader::TokenType token = m_xml.tokenType();
        if (token == QXmlStreamReader::Characters || token == QXmlStreamReader::EntityReference)
            text.append(m_xml.text());
        else if (token == QXmlStreamReader::EndElement && m_depth < depth)
            break;
    }
    return text;
}

void XmlFeedReader::skipElement()
{
    const int depth = m_depth;
    while (next() && !(m_xml.tokenType() == QXmlStreamReader::EndElement && m_depth < depth)) {
    }
}

bool XmlFeedReader::nextChild(int depth)
{
    // Expects the previous child to have been read to its end, by elementText or skipElement;
    // otherwise that child's own children would be returned as if they were children of this
    // element.
    while (next()) {
        if (m_xml.tokenType() == QXmlStreamReader::StartElement)
            return true;
        if (m_xml.tokenType() == QXmlStreamReader::EndElement && m_depth < depth)
            return false;
    }
    return false;
}

// Reads one item or entry; the reader stands at its start element and is left at its end. Its
// own elements are those in its namespace: another's title (<media:title>) is not its title.
Item XmlFeedReader::readItem(Document::Format format)
{
    Item item;
    bool haveSummary = false;
    bool dateIsEdit = false;
    const int depth = m_depth;
    // Copied, because the reader's view does not outlive the next token and this is compared with
    // every child.
    const QString own = m_xml.namespaceUri().toString();
    const bool atom = format == Document::Format::Atom;
    while (nextChild(depth)) {
        const QString name = m_xml.name().toString();
        const bool mine = m_xml.namespaceUri() == own;
        if (atom && !mine) {
            skipElement();
        } else if (name == u"title" && mine) {
            item.titleMarkup = atom ? atomMarkup(m_xml) : Markup::Html;
            item.title = elementText();
        } else if ((name == u"description" || name == u"summary") && mine) {
            item.summaryMarkup = atom ? atomMarkup(m_xml) : Markup::Html;
            item.summary = elementText();
            haveSummary = true;
        } else if (name == u"content" && mine && !haveSummary) {
            item.summaryMarkup = atom ? atomMarkup(m_xml) : Markup::Html;
            item.summary = elementText();
        } else if (name == u"pubDate" || name == u"date" || name == u"published" || name == u"updated") {
            // Items are ordered by when they came out; when they were last edited only stands in.
            const bool edit = name == u"updated";
            const QDateTime date = readDate(elementText());
            // An edit date fills an empty place or replaces another edit date, but never a
            // publication date. With published 1 May and updated 3 May the item gets 1 May,
            // whichever element comes first.
            if (date.isValid() && (!item.published.isValid() || !edit || dateIsEdit)) {
                item.published = date;
                dateIsEdit = edit;
            }
        } else {
            skipElement();
        }
    }
    return item;
}

ParseResult XmlFeedReader::read()
{
    Document document;
    bool rooted = false;
    // Goes through start elements at whatever depth they stand, which finds RSS items inside
    // <channel> and RDF items beside it alike. readItem consumes a whole item, so nothing inside
    // one is seen here.
    while (next()) {
        if (m_xml.tokenType() != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = m_xml.name();
        // The first element decides the format, and readItem depends on it for markup and
        // namespaces. <feed> must also be in Atom's namespace; the name quoted in the error is cut
        // to 64 characters.
        if (!rooted) {
            rooted = true;
            if (name == u"rss")
                document.format = Document::Format::Rss;
            else if (name == u"RDF")
                document.format = Document::Format::Rdf;
            else if (name == u"feed" && m_xml.namespaceUri() == AtomNamespace)
                document.format = Document::Format::Atom;
            else
                return {std::nullopt, QStringLiteral("not a feed: the document is <%1>").arg(name.left(64))};
            continue;
        }
        if (name == u"item" || name == u"entry") {
            document.items.append(readItem(document.format));
        } else if (name == u"ttl") {
            bool ok = false;
            const int minutes = elementText().trimmed().toInt(&ok);
            // Zero, negative or unreadable values leave ttlMinutes at 0. The cap is a week, 10080
            // minutes: a feed asking for 20000 gets 10080.
            if (ok && minutes > 0)
                document.ttlMinutes = std::min(minutes, 7 * 24 * 60);
        }
    }
    // Asked before the XML error: a refusal stops the loop without an error in the reader, and
    // would otherwise pass for a complete document.
    if (!m_problem.isEmpty())
        return {std::nullopt, m_problem};
    if (m_xml.hasError())
        return {
            std::nullopt,
            QStringLiteral("malformed XML at line %1: %2").arg(m_xml.lineNumber()).arg(m_xml.errorString())};
    if (!rooted)
        return {std::nullopt, QStringLiteral("the document is empty")};
    return {std::move(document), {}};
}

ParseResult parseXml(QByteArrayView data, qint64 maxChars)
{
    if (const QString problem = xmlBoundsProblem(data, maxChars); !problem.isEmpty())
        return {std::nullopt, problem};
    return XmlFeedReader(data).read();
}

ParseResult parseJsonFeed(QByteArrayView data)
{
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(data.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError)
        return {std::nullopt,
                QStringLiteral("malformed JSON at byte %1: %2").arg(error.offset).arg(error.errorString())};
    const QJsonObject root = json.object();
    // The prefix matches version 1 and 1.1 alike. A root that is not an object gives an empty one,
    // which has no version and is refused here.
    if (!root.value(QStringLiteral("version")).toString().startsWith(u"https://jsonfeed.org/version/1"))
        return {std::nullopt, QStringLiteral("not a feed: JSON without a JSON Feed version")};
    Document document;
    document.format = Document::Format::JsonFeed;
    for (const QJsonValue &value : root.value(QStringLiteral("items")).toArray()) {
        const QJsonObject object = value.toObject();
        Item item;
        item.titleMarkup = Markup::Plain;
        item.title = object.value(QStringLiteral("title")).toString();
        // The first of summary, content_text and content_html that holds something wins. The last
        // keeps the Html markup Item starts with; the other two are plain, so a "<" in them stays
        // text.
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
            // Moved rather than copied, so that itemLines with summaries does not show the same
            // words twice. The markup goes along, since it says how the words must be cleaned.
            item.title = std::exchange(item.summary, QString());
            item.titleMarkup = item.summaryMarkup;
        }
        item.published = readDate(object.value(QStringLiteral("date_published")).toString());
        document.items.append(item);
    }
    return {std::move(document), {}};
}

} // namespace

ParseResult parseFeed(QByteArrayView data, qint64 maxChars)
{
    qsizetype first = 0;
    if (data.startsWith("\xEF\xBB\xBF"))
        first = 3;
    while (first < data.size() && QChar::isSpace(uchar(data[first])))
        ++first;
    if (first == data.size())
        return {std::nullopt, QStringLiteral("the document is empty")};
    // JSON is handed over from its brace on, without the byte-order mark. XML gets all the data,
    // mark included, because its reader works out the encoding from the beginning.
    if (data[first] == '{')
        return parseJsonFeed(data.sliced(first));
    return parseXml(data, maxChars);
}

QStringList itemLines(const Document &document, int count, bool withSummary)
{
    QList<Item> items = document.items;
    // One undated item is enough to keep the document's order, since it would have no place among
    // the dated ones. The sort is stable, so items with equal dates stay as the feed has them.
    const bool dated =
        std::all_of(items.cbegin(), items.cend(), [](const Item &i) { return i.published.isValid(); });
    if (dated)
        std::stable_sort(items.begin(), items.end(),
                         [](const Item &a, const Item &b) { return a.published > b.published; });
    QStringList lines;
    for (const Item &item : std::as_const(items)) {
        // Counts lines, not items: an item whose text cleans to nothing uses up no place, and the
        // next one moves up. A count of 0 or less gives no lines.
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
