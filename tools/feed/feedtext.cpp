// SPDX-License-Identifier: MIT
#include "feed/feedtext.h"

#include "text/characters.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include <algorithm>
#include <array>

namespace Feed {

namespace {

// Turns markup and message payloads into plain text fit for one line. For HTML, cleanText calls
// stripHtml, which drops the tags and then has decodeEntities replace the references from the two
// name tables; plain text skips both. What is left loses the characters that draw nothing, is
// composed, and has its white space collapsed, in that order. cutToLength, payloadText and
// strictUtf8 stand apart: one shortens a text, the others get text out of raw bytes. The functions
// share no state beyond constant tables.
struct NamedEntity
{
    const char *name;
    char32_t code;
};

// HTML's entities for Latin-1 in code point order, from U+00A0 on.
constexpr std::array<const char *, 96> Latin1Names = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",
    "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",
    "acute",  "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12",
    "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil",
    "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde",
    "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",   "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",
    "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",
    "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",
    "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave",
    "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};

// The others that headlines use: markup's own, typography, currency and arrows.
constexpr std::array<NamedEntity, 45> OtherNames = {{
    {"amp", U'&'},         {"lt", U'<'},          {"gt", U'>'},         {"quot", U'"'},
    {"apos", U'\''},       {"OElig", U'\u0152'},  {"oelig", U'\u0153'}, {"Scaron", U'\u0160'},
    {"scaron", U'\u0161'}, {"Yuml", U'\u0178'},   {"fnof", U'\u0192'},  {"circ", U'\u02C6'},
    {"tilde", U'\u02DC'},  {"ensp", U'\u2002'},   {"emsp", U'\u2003'},  {"thinsp", U'\u2009'},
    {"zwnj", U'\u200C'},   {"zwj", U'\u200D'},    {"lrm", U'\u200E'},   {"rlm", U'\u200F'},
    {"ndash", U'\u2013'},  {"mdash", U'\u2014'},  {"lsquo", U'\u2018'}, {"rsquo", U'\u2019'},
    {"sbquo", U'\u201A'},  {"ldquo", U'\u201C'},  {"rdquo", U'\u201D'}, {"bdquo", U'\u201E'},
    {"dagger", U'\u2020'}, {"Dagger", U'\u2021'}, {"bull", U'\u2022'},  {"hellip", U'\u2026'},
    {"permil", U'\u2030'}, {"prime", U'\u2032'},  {"Prime", U'\u2033'}, {"lsaquo", U'\u2039'},
    {"rsaquo", U'\u203A'}, {"euro", U'\u20AC'},   {"trade", U'\u2122'}, {"larr", U'\u2190'},
    {"uarr", U'\u2191'},   {"rarr", U'\u2192'},   {"darr", U'\u2193'},  {"minus", U'\u2212'},
    {"harr", U'\u2194'},
}};

std::optional<char32_t> namedEntity(QStringView name)
{
    // The position in the table is the code: "copy" is at index 9, so it gives 0xA0 + 9 = U+00A9.
    // An entry added or moved would shift every one after it. Names are compared with case, as
    // Agrave and agrave differ.
    for (std::size_t i = 0; i < Latin1Names.size(); ++i) {
        if (name == QLatin1StringView(Latin1Names[i]))
            return char32_t(0xA0 + i);
    }
    for (const NamedEntity &entity : OtherNames) {
        if (name == QLatin1StringView(entity.name))
            return entity.code;
    }
    return std::nullopt;
}

bool isCharacter(char32_t c)
{
    // Zero, the surrogate range and anything above U+10FFFF are no characters; a reference to one
    // is left in the text as written.
    return c > 0 && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
}

// The character a reference's body ("amp", "#38", "#x26") names.
std::optional<char32_t> reference(QStringView body)
{
    if (body.startsWith(u'#')) {
        // "#x26" leaves the digits 26, read in base 16 as 38, an ampersand; "#38" gives the same
        // in base 10. A bare "#" or "#x" has no digits and names nothing.
        const bool hex = body.size() > 1 && (body[1] == u'x' || body[1] == u'X');
        const QStringView digits = body.sliced(hex ? 2 : 1);
        if (digits.isEmpty() || digits.size() > 8)
            return std::nullopt;
        bool ok = false;
        const uint code = digits.toUInt(&ok, hex ? 16 : 10);
        if (!ok || !isCharacter(code))
            return std::nullopt;
        return char32_t(code);
    }
    return namedEntity(body);
}

} // namespace

bool drawsNothing(char32_t c)
{
    // Format characters (zero-width spaces and joiners, the soft hyphen, bidirectional controls,
    // byte-order marks, tags) shape or order text that the row shows a character to a cell: there
    // each would be a blank cell, or a reordering. Controls other than white space likewise.
    if (QChar::category(c) == QChar::Other_Format)
        return true;
    const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
    // Tabs and line breaks are controls too, but they are kept so that cleanText can turn them
    // into a space; dropping them would join the words on either side.
    return control && !QChar::isSpace(c);
}

namespace {

// Tags whose end or start breaks a line of text: a space in the row.
bool isBreakingTag(QStringView name)
{
    static constexpr const char *names[] = {
        "br",      "p",      "div",    "li",         "ul", "ol", "tr", "td",    "th",
        "h1",      "h2",     "h3",     "h4",         "h5", "h6", "hr", "table", "section",
        "article", "header", "footer", "blockquote", "dd", "dt", "pre"};
    // The name comes without its slash, so <p> and </p> both match, in any case. Extra spaces do
    // no harm, as cleanText makes one of each run.
    return std::any_of(std::begin(names), std::end(names), [name](const char *n) {
        return name.compare(QLatin1StringView(n), Qt::CaseInsensitive) == 0;
    });
}

qsizetype findIgnoringCase(QStringView text, QStringView what, qsizetype from)
{
    return text.indexOf(what, from, Qt::CaseInsensitive);
}

} // namespace

// Goes through the text once and never looks again at what it has written: "&amp;lt;" becomes
// "&lt;", not "<".
QString decodeEntities(QStringView text)
{
    QString out;
    out.reserve(text.size());
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype amp = text.indexOf(u'&', at);
        if (amp < 0) {
            out.append(text.sliced(at));
            break;
        }
        out.append(text.sliced(at, amp - at));
        // No reference is longer than "&#x0010FFFF;".
        const qsizetype semicolon =
            text.sliced(amp, std::min<qsizetype>(text.size() - amp, 12)).indexOf(u';');
        // An index of -1 means no semicolon and 1 means an empty body, "&;"; neither is looked up.
        const std::optional<char32_t> c =
            semicolon > 1 ? reference(text.sliced(amp + 1, semicolon - 1)) : std::nullopt;
        if (c) {
            out.append(QStringView(QChar::fromUcs4(*c)));
            at = amp + semicolon + 1;
        } else {
            // Only the ampersand is consumed, so a reference right behind it is still found:
            // "&&lt;" gives "&<". "AT&T" passes unchanged.
            out.append(u'&');
            at = amp + 1;
        }
    }
    return out;
}

QString stripHtml(QStringView html)
{
    QString out;
    out.reserve(html.size());
    qsizetype at = 0;
    while (at < html.size()) {
        const qsizetype open = html.indexOf(u'<', at);
        if (open < 0) {
            out.append(html.sliced(at));
            break;
        }
        out.append(html.sliced(at, open - at));
        const QStringView rest = html.sliced(open);
        // Tested before ordinary tags because a comment may hold a ">" of its own. One that is
        // never closed takes the rest of the fragment with it.
        if (rest.startsWith(u"<!--")) {
            const qsizetype end = html.indexOf(u"-->", open + 4);
            at = end < 0 ? html.size() : end + 3;
            continue;
        }
        // Only what can start a tag does; "a < b" is text.
        const QChar next = rest.size() > 1 ? rest[1] : QChar();
        const qsizetype close = html.indexOf(u'>', open);
        // A "<" with no ">" anywhere after it is text as well. Just that one character is
        // consumed, so a real tag later in the text is still recognised.
        if (!(next.isLetter() || next == u'/' || next == u'!' || next == u'?') || close < 0) {
            out.append(u'<');
            at = open + 1;
            continue;
        }
        const QStringView tag = html.sliced(open + 1, close - open - 1);
        const QStringView body = tag.startsWith(u'/') ? tag.sliced(1) : tag;
        // The name stops at the first character that is neither letter nor digit: "br/" gives
        // "br", and "p class=x" gives "p". A doctype gives an empty name, which breaks no line,
        // and is dropped.
        qsizetype nameEnd = 0;
        while (nameEnd < body.size() && (body[nameEnd].isLetterOrNumber()))
            ++nameEnd;
        const QStringView name = body.first(nameEnd);
        at = close + 1;
        // "a<script>if (x<y) z()</script>b" becomes "ab": without this the script would be shown
        // as words. Where the closing tag is missing, the rest is dropped.
        if (!tag.startsWith(u'/') && (name.compare(u"script", Qt::CaseInsensitive) == 0 ||
                                      name.compare(u"style", Qt::CaseInsensitive) == 0)) {
            // What they hold is no text; it ends at their closing tag or with the fragment.
            const qsizetype end = findIgnoringCase(html, QString(QStringLiteral("</") + name.toString()), at);
            const qsizetype endClose = end < 0 ? -1 : html.indexOf(u'>', end);
            at = endClose < 0 ? html.size() : endClose + 1;
            continue;
        }
        if (isBreakingTag(name))
            out.append(u' ');
    }
    // Decoded after the tags are gone, so that "&lt;b&gt;" ends up as the visible text <b>. The
    // other way round it would be taken for a tag and lost.
    return decodeEntities(out);
}

QString cleanText(QStringView text, Markup markup)
{
    // References are decoded before the filter below, so a zero-width space written as &#x200B; is
    // dropped just like a literal one. Plain text keeps its tags and ampersands as they are.
    const QString decoded = markup == Markup::Html ? stripHtml(text) : text.toString();
    // What draws nothing goes first, so that NFC sees the marks that end up side by side.
    QString kept;
    kept.reserve(decoded.size());
    for (qsizetype i = 0; i < decoded.size(); ++i) {
        const QChar unit = decoded[i];
        // A pair is joined before it is judged, since some format characters, tags among them, lie
        // above U+FFFF and neither half shows that. The extra step passes over the second half.
        if (unit.isHighSurrogate() && i + 1 < decoded.size() && decoded[i + 1].isLowSurrogate()) {
            if (!drawsNothing(QChar::surrogateToUcs4(unit, decoded[i + 1])))
                kept.append(decoded.sliced(i, 2));
            ++i;
            continue;
        }
        // Line breaks and tabs are white space, to become one space below.
        if (!unit.isSurrogate() && !drawsNothing(unit.unicode()))
            kept.append(unit);
    }
    const QString composed = NfcText(kept);
    QString out;
    out.reserve(composed.size());
    bool space = false;
    for (const QChar c : composed) {
        if (c.isSpace()) {
            // A space is only noted here and written before the next visible character. Leading
            // ones are never noted and trailing ones never written: " a \n b " becomes "a b".
            space = !out.isEmpty();
            continue;
        }
        if (space) {
            out.append(u' ');
            space = false;
        }
        out.append(c);
    }
    return out;
}

QString cutToLength(const QString &text, qsizetype maxChars)
{
    if (maxChars <= 0)
        return {};
    if (CodePointCount(text) <= maxChars)
        return text;
    const QString mark = QStringLiteral("...");
    // With room for three characters or fewer, the mark would leave nothing of the text, so the
    // text is cut without one.
    if (maxChars <= mark.size())
        return LeftCodePoints(text, maxChars).toString();
    QStringView kept = LeftCodePoints(text, maxChars - mark.size());
    const qsizetype space = kept.lastIndexOf(u' ');
    // The mark counts towards the limit. "Markets rally again today" cut to 16 keeps 13, "Markets
    // rally"; the space at 7 is beyond 13 / 2 = 6, so the result is "Markets...". An earlier
    // space, or none, would cost too much text, and the word is cut instead.
    if (space > kept.size() / 2)
        kept = kept.first(space);
    return kept.toString() + mark;
}

std::optional<QString> strictUtf8(QByteArrayView bytes)
{
    // Stateless makes a sequence broken off at the end an error, where the decoder would otherwise
    // wait for more bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder does its work on conversion to QString, so the type must be spelled out: with
    // auto, hasError would be asked before anything was decoded.
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// The error pointer must be valid: it is written without a test on failure, and left untouched on
// success.
std::optional<QString> payloadText(QByteArrayView payload, const QString &field, QString *error)
{
    if (field.isEmpty()) {
        std::optional<QString> text = strictUtf8(payload);
        if (!text)
            *error = QStringLiteral("the message is not UTF-8");
        return text;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(payload.toByteArray(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        *error = QStringLiteral("the message is no JSON object");
        return std::nullopt;
    }
    QJsonValue value = document.object();
    // Descends one member at a time: "a.b" takes a from the root, then b from a. Asking contains
    // tells a missing member from one that is null, which gets through here and is refused below
    // by its type.
    for (const QString &key : field.split(u'.')) {
        if (!value.isObject() || !value.toObject().contains(key)) {
            *error = QStringLiteral("the message has no field %1").arg(field);
            return std::nullopt;
        }
        value = value.toObject().value(key);
    }
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
    case QJsonValue::Bool: {
        // As JSON writes it: 21.5, 3, true.
        const QByteArray json = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        return QString::fromUtf8(json.sliced(1, json.size() - 2));
    }
    default:
        *error = QStringLiteral("the message's field %1 is no string, number or boolean").arg(field);
        return std::nullopt;
    }
}

} // namespace Feed
