// SPDX-License-Identifier: MIT
#include "web/httphead.h"

#include <QUrl>
#include <QUrlQuery>

namespace Web {

namespace {

// Finds and reads the head of an HTTP request and answers questions about it. The caller keeps
// gathering bytes until headEnd tells where the head stops, then gives exactly that stretch to
// parseHead. The result is either a Head, whose method, target and field names have been checked,
// or a HeadMistake with the status to refuse with. Head's own methods work on the raw target and
// the lower-cased field names that parseHead stored.
bool isTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isToken(QByteArrayView text)
{
    // The loop below would accept an empty text, so it is refused first.
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        if (!isTokenChar(c))
            return false;
    }
    return true;
}

HeadMistake bad(const char *reason)
{
    return {400, QString::fromLatin1(reason)};
}

} // namespace

std::optional<QByteArray> Head::value(QByteArrayView name) const
{
    std::optional<QByteArray> joined;
    for (const auto &[field, value] : fields) {
        // Names are stored in lower case and compared exactly, so name has to be given in lower
        // case.
        if (field != name)
            continue;
        if (joined)
            *joined += ", " + value;
        else
            joined = value;
    }
    // Nothing means the field was not sent; a field sent without a value gives an empty one.
    return joined;
}

QString Head::path() const
{
    const qsizetype query = target.indexOf('?');
    return QUrl::fromPercentEncoding(query < 0 ? target : target.left(query));
}

QString Head::query(const QString &key) const
{
    const qsizetype at = target.indexOf('?');
    if (at < 0)
        return {};
    return QUrlQuery(QString::fromLatin1(target.mid(at + 1))).queryItemValue(key, QUrl::FullyDecoded);
}

bool Head::keepsAlive() const
{
    const QByteArray connection = value("connection").value_or(QByteArray()).toLower();
    // HTTP/1.0 closes after a reply unless asked to stay; HTTP/1.1 stays unless asked to close.
    if (minorVersion == 0)
        return connection.contains("keep-alive");
    return !connection.contains("close");
}

std::optional<qsizetype> headEnd(QByteArrayView bytes)
{
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    if (end < 0)
        return std::nullopt;
    // The blank line counts: "GET / HTTP/1.1\r\n\r\n" has its mark at 14, so the head is 18 bytes.
    return end + 4;
}

std::variant<Head, HeadMistake> parseHead(QByteArrayView bytes)
{
    if (bytes.size() > MaxHeadBytes)
        return HeadMistake{431,
                           QStringLiteral("the request's head is longer than %1 bytes").arg(MaxHeadBytes)};
    if (!bytes.endsWith("\r\n\r\n"))
        return bad("the request's head does not end in a blank line");
    // Each line with its CR LF, the blank one left out.
    QList<QByteArray> lines = bytes.first(bytes.size() - 2).toByteArray().split('\n');
    // The text still ends in a line feed, so split leaves an empty last entry. The request line
    // remains in front even when the head was nothing but its blank line.
    lines.removeLast();
    Head head;
    if (!lines.first().endsWith('\r'))
        return bad("the request line does not end in CR LF");
    const QByteArray requestLine = lines.first().chopped(1);
    const QList<QByteArray> parts = requestLine.split(' ');
    // A doubled space makes an empty fourth part, so it is refused here too.
    if (parts.size() != 3 || !isToken(parts[0]) || !parts[1].startsWith('/'))
        return bad("the request line is not METHOD /PATH HTTP/1.1");
    if (parts[2] != "HTTP/1.1" && parts[2] != "HTTP/1.0")
        return HeadMistake{505, QStringLiteral("only HTTP/1.1 is spoken here")};
    for (const char c : parts[1]) {
        if (uchar(c) <= 0x20 || uchar(c) >= 0x7f)
            return bad("the request's target holds a character it may not");
    }
    head.method = parts[0];
    head.target = parts[1];
    head.minorVersion = parts[2].endsWith('1') ? 1 : 0;
    // The request line is no field, hence the one taken off.
    if (lines.size() - 1 > MaxHeaderFields)
        return HeadMistake{431,
                           QStringLiteral("the request has more than %1 header fields").arg(MaxHeaderFields)};
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (!lines[i].endsWith('\r'))
            return bad("a header line does not end in CR LF");
        const QByteArray line = lines[i].chopped(1);
        const qsizetype colon = line.indexOf(':');
        // A field folded onto the next line, or a name with a space before its colon, is a way
        // to smuggle a field past one reader and not another.
        if (colon <= 0 || !isToken(QByteArrayView(line).first(colon)))
            return bad("a header field is not NAME: VALUE");
        const QByteArray value = line.mid(colon + 1).trimmed();
        for (const char c : value) {
            // Bytes from 0x80 up pass; a tab may stand inside a value.
            if ((uchar(c) < 0x20 && c != '\t') || c == 0x7f)
                return bad("a header field's value holds a control character");
        }
        head.fields.append({line.left(colon).toLower(), value});
    }
    return head;
}

} // namespace Web
