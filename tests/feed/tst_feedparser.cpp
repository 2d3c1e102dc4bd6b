// SPDX-License-Identifier: MIT
#include "feed/feedoptions.h"
#include "feed/feedparser.h"
#include "feed/feedtext.h"
#include "feed/httpsource.h"
#include "text/preparetext.h"

#include <QtTest>

using namespace Feed;

namespace {

// Checks, through Qt Test's data-driven slots, that feed documents, message payloads, addresses,
// durations, command lines and HTTP headers turn into the right values, or are refused with the
// right message. Two helpers carry the feed tests: rss() wraps items in a minimal channel, and
// lines() takes a document through parseFeed() and itemLines(), the path from raw bytes to
// finished lines. A test that puts a DTD in front passes rss() an empty head, because an XML
// declaration may stand only at the very start of a document. The tests share no state, so their
// order does not matter.
QByteArray rss(const QByteArray &items, const QByteArray &head = R"(<?xml version="1.0"?>)")
{
    return head + "<rss version=\"2.0\"><channel><title>Channel</title>" + items + "</channel></rss>";
}

// A refused document comes back as a single line starting with "error: ", so a comparison that
// fails prints the parser's reason instead of dereferencing an empty result.
QStringList lines(const QByteArray &document, int count = 10, bool withSummary = false)
{
    const ParseResult parsed = parseFeed(document);
    if (!parsed.document)
        return {QStringLiteral("error: ") + parsed.error};
    return itemLines(*parsed.document, count, withSummary);
}

} // namespace

// The feeder's reading of feeds and messages: each format and legacy encoding, the documents that
// must be refused, and the text the banner gets from hostile titles.
class TestFeedParser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs slots by name: the one ending in _data runs first and fills a table, then its
    // partner runs once for each row. Renaming one without the other breaks the pair.
    void readsEveryFormat_data();
    void readsEveryFormat();
    void refusesWhatIsNoFeed_data();
    void refusesWhatIsNoFeed();
    void entitiesStayBounded();
    void cleansTitles_data();
    void cleansTitles();
    void cutsToWhatAPassHolds();
    void readsMessagePayloads_data();
    void readsMessagePayloads();
    void readsAddressesAndDurations();
    void refusesBadCommandLines_data();
    void refusesBadCommandLines();
    void waitsAsTheServerAsks();
};

// The columns are fetched by name and type in readsEveryFormat(), so both places must change
// together. Each row needs at least one expected line, since the test also asks for the first one
// alone.
void TestFeedParser::readsEveryFormat_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<bool>("withSummary");
    QTest::addColumn<QStringList>("expected");
    // Dates are compared as instants, zones included: 10:00 at +0100 on 2 January is 09:00 GMT,
    // still after 10:00 GMT on the 1st. The document has them the other way round, so only sorting
    // gives this order.
    QTest::newRow("RSS 2.0, newest first by date")
        << rss("<item><title>Old</title><pubDate>Mon, 01 Jan 2024 10:00:00 GMT</pubDate></item>"
               "<item><title>New</title><pubDate>Tue, 02 Jan 2024 10:00:00 +0100</pubDate></item>")
        << false << QStringList{"New", "Old"};
    QTest::newRow("RSS 0.91, document order without dates")
        << QByteArray("<rss version=\"0.91\"><channel><item><title>A</title></item><item><title>B</title>"
                      "</item></channel></rss>")
        << false << QStringList{"A", "B"};
    // In RDF the items are siblings of the channel, not its children, and the date is a Dublin
    // Core element. The first item shows how a summary is joined to a title, with " - " between
    // them.
    QTest::newRow("RSS 1.0 (RDF)")
        << QByteArray(
               R"(<?xml version="1.0"?><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#")"
               R"( xmlns="http://purl.org/rss/1.0/" xmlns:dc="http://purl.org/dc/elements/1.1/">)"
               "<channel><title>C</title></channel><item><title>One</title>"
               "<description>First</description><dc:date>2024-01-01T00:00:00Z</dc:date></item>"
               "<item><title>Two</title><dc:date>2024-01-03T00:00:00Z</dc:date></item></rdf:RDF>")
        << true << QStringList{"Two", "One - First"};
    // The type attribute decides how a title is read: as text, the escaped <b> is a literal part
    // of it, whereas html and xhtml lose their tags. The second entry is a month newer and so
    // comes first.
    QTest::newRow("Atom 1.0: text, html and xhtml")
        << QByteArray(
               R"(<feed xmlns="http://www.w3.org/2005/Atom"><title>F</title>)"
               R"(<entry><title type="text">a &lt;b&gt; c</title><summary type="html">)"
               R"(&lt;p&gt;para&lt;/p&gt;</summary><updated>2024-01-01T00:00:00Z</updated></entry>)"
               R"(<entry><title type="xhtml"><div xmlns="http://www.w3.org/1999/xhtml">x <b>y</b></div>)"
               R"(</title><content type="html">&lt;i&gt;it&lt;/i&gt;</content>)"
               "<updated>2024-02-01T00:00:00Z</updated></entry></feed>")
        << true << QStringList{"x y - it", "a <b> c - para"};
    // A JSON Feed title is plain text and keeps its "<b>", while content_html is stripped to "h".
    // The item without a title takes its content as the line, and does not repeat it as a summary.
    QTest::newRow("JSON Feed 1.1")
        << QByteArray(R"({"version":"https://jsonfeed.org/version/1.1","title":"J","items":[)"
                      R"({"id":"1","title":"Plain <b>","content_html":"<p>h</p>"},)"
                      R"({"id":"2","content_text":"no title"}]})")
        << true << QStringList{"Plain <b> - h", "no title"};
    QTest::newRow("ISO-8859-1 declared")
        << rss("<item><title>caf\xe9 \xbd</title></item>", R"(<?xml version="1.0" encoding="ISO-8859-1"?>)")
        << false << QStringList{QStringLiteral("café ½")};
    // These bytes are control characters in ISO-8859-1 and printable only in windows-1252, so the
    // row fails if the two encodings are treated as one.
    QTest::newRow("windows-1252 declared") << rss("<item><title>\x80 \x93quoted\x94</title></item>",
                                                  R"(<?xml version="1.0" encoding="windows-1252"?>)")
                                           << false << QStringList{QStringLiteral("€ “quoted”")};
    QTest::newRow("KOI8-R declared") << rss("<item><title>\xf0\xd2\xc9\xd7\xc5\xd4</title></item>",
                                            R"(<?xml version="1.0" encoding="KOI8-R"?>)")
                                     << false << QStringList{QStringLiteral("Привет")};
    // The mark precedes the XML declaration, and must neither count as content before it nor end
    // up in the text.
    QTest::newRow("UTF-8 with a byte-order mark")
        << QByteArray("\xEF\xBB\xBF") + rss("<item><title>ü</title></item>") << false
        << QStringList{QStringLiteral("ü")};
    // The foreign title stands before the entry's own in one entry and after it in the other, so
    // taking the first or the last element called "title" fails on one of them.
    QTest::newRow("Atom: an entry's own title, not another namespace's")
        << QByteArray(
               R"(<feed xmlns="http://www.w3.org/2005/Atom" xmlns:media="http://search.yahoo.com/mrss/">)"
               "<entry><media:title>Foreign</media:title><title>Own</title></entry>"
               "<entry><title>Second</title><media:title>Foreign</media:title></entry></feed>")
        << false << QStringList{"Own", "Second"};
    QTest::newRow("RSS: an item's own title, not another namespace's")
        << rss(R"(<item xmlns:media="http://search.yahoo.com/mrss/"><title>Own</title>)"
               "<media:title>Foreign</media:title><media:description>No</media:description></item>")
        << true << QStringList{"Own"};
    // The first entry was edited in March but published in January, so it sorts below the one
    // published in February. The last has no publication date and is placed by its edit date,
    // December 2023.
    QTest::newRow("by publication, not by the last edit")
        << QByteArray(
               R"(<feed xmlns="http://www.w3.org/2005/Atom">)"
               "<entry><title>Edited late</title><updated>2024-03-01T00:00:00Z</updated>"
               "<published>2024-01-01T00:00:00Z</published></entry>"
               "<entry><title>Newer</title><published>2024-02-01T00:00:00Z</published>"
               "<updated>2024-02-01T00:00:00Z</updated></entry>"
               "<entry><title>Only edited</title><updated>2023-12-01T00:00:00Z</updated></entry></feed>")
        << false << QStringList{"Newer", "Edited late", "Only edited"};
    // Summaries are switched off here, yet the content still appears: it stands in for the missing
    // title, with its tags removed and &amp; resolved.
    QTest::newRow("JSON Feed: content_html without a title, as text")
        << QByteArray(R"({"version":"https://jsonfeed.org/version/1.1","items":[)"
                      R"({"id":"1","content_html":"<p>Hi <b>there</b> &amp; you</p>"}]})")
        << false << QStringList{"Hi there & you"};
    // The 200 nested elements lie inside rss, channel, item and title, 204 levels in all. That
    // stays below the limit of 256 which the refusal table tests from the other side.
    QTest::newRow("XHTML nested deep within bounds, without recursion")
        << rss("<item><title>" + QByteArray("<b>").repeated(200) + "deep" + QByteArray("</b>").repeated(200) +
               "</title></item>")
        << false << QStringList{"deep"};
    // An item with nothing but a link has no text to show, and a title of one space is empty once
    // trimmed. Neither may yield a blank line.
    QTest::newRow("an item without title or summary is left out")
        << rss("<item><link>x</link></item><item><title> </title></item><item><title>kept</title></item>")
        << true << QStringList{"kept"};
}

void TestFeedParser::readsEveryFormat()
{
    QFETCH(QByteArray, document);
    QFETCH(bool, withSummary);
    QFETCH(QStringList, expected);
    QCOMPARE(lines(document, 10, withSummary), expected);
    // With a count of 1 the result must be the head of the sorted list, which shows that the cut
    // comes after the sorting. Were it done first, the dated RSS row would give "Old" instead of
    // "New".
    QCOMPARE(lines(document, 1, withSummary), expected.first(1));
}

void TestFeedParser::refusesWhatIsNoFeed_data()
{
    // The error column holds only the beginning of the message, because refusesWhatIsNoFeed()
    // compares with startsWith(). Rows can thus leave out the details that follow, such as the XML
    // reader's own wording.
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("error");
    QTest::newRow("empty") << QByteArray() << "the document is empty";
    QTest::newRow("HTML page") << QByteArray("<html><body>x</body></html>")
                               << "not a feed: the document is <html>";
    QTest::newRow("unclosed element") << rss("<item><title>x</item>") << "malformed XML at line 1";
    QTest::newRow("garbage after the root") << rss("") + "<rss/>"
                                            << "malformed XML";
    QTest::newRow("undeclared encoding")
        << QByteArray(R"(<?xml version="1.0" encoding="x-none"?><rss/>)") << "malformed XML";
    QTest::newRow("JSON that is no JSON Feed") << QByteArray(R"({"items":[]})") << "not a feed: JSON";
    QTest::newRow("broken JSON") << QByteArray(R"({"version":)") << "malformed JSON";
    // The root's name is not enough for Atom: without the namespace, an element called feed is
    // refused.
    QTest::newRow("Atom without its namespace") << QByteArray("<feed><entry/></feed>") << "not a feed";
    // Each of these, read as Qt reads them, would take the stack, the memory or a minute.
    QTest::newRow("elements nested 60,000 deep")
        << rss("<item><title>" + QByteArray("<b>").repeated(60'000) + "x" +
               QByteArray("</b>").repeated(60'000) + "</title></item>")
        << "elements nested more than 256 deep";
    // One entity of 1,000 characters is harmless by itself; 5,000 references make 5,000,000, past
    // the bound of 4,194,304, from a document of some 16,000 bytes. So the bound has to cover the
    // sum, not each entity alone.
    const QByteArray entity = "<!DOCTYPE rss [<!ENTITY e \"" + QByteArray(1000, 'x') + "\">]>";
    QTest::newRow("an entity's references past the bound in all")
        << entity + rss("<item><title>" + QByteArray("&e;").repeated(5000) + "</title></item>", {})
        << "its entities expand to more than 4194304 characters in all";
    // References inside attribute values count too, even in an attribute that plays no part in the
    // item's text.
    QTest::newRow("an entity's references in an attribute")
        << entity + rss("<item a=\"" + QByteArray("&e;").repeated(5000) + "\"><title>t</title></item>", {})
        << "its entities expand to more than 4194304 characters in all";
    // The item writes no attribute at all; the parser would supply the default from the DTD. The
    // references are therefore found only by counting inside the declarations as well.
    QTest::newRow("an attribute's default from the DTD")
        << "<!DOCTYPE rss [<!ENTITY e \"" + QByteArray(1000, 'x') + "\"><!ATTLIST item a CDATA \"" +
               QByteArray("&e;").repeated(5000) + "\">]>" + rss("<item><title>t</title></item>", {})
        << "its entities expand to more than 4194304 characters in all";
    // The names run from a0 to a19999 and are all different, because a repeated attribute is
    // malformed XML and the document would then be refused for another reason.
    QByteArray attributes;
    for (int i = 0; i < 20'000; ++i)
        attributes += " a" + QByteArray::number(i) + "=''";
    QTest::newRow("an element with 20,000 attributes")
        << rss("<item" + attributes + "><title>t</title></item>")
        << "an element has more than 256 attributes";
    // The same document in two-byte units, announced by its byte-order mark. A count that scanned
    // the raw bytes for ASCII would miss the attributes here. The length is doubled because the
    // constructor takes bytes, while size() counts one per Latin-1 character.
    QTest::newRow("in UTF-16 as well")
        << QByteArray("\xff\xfe") +
               QByteArray(
                   reinterpret_cast<const char *>(
                       QString::fromLatin1(rss("<item" + attributes + "><title>t</title></item>")).utf16()),
                   qsizetype(rss("<item" + attributes + "><title>t</title></item>").size() * 2))
        << "an element has more than 256 attributes";
}

void TestFeedParser::refusesWhatIsNoFeed()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, error);
    const ParseResult parsed = parseFeed(document);
    // A refusal must leave no document behind as well as give a message, since callers such as
    // lines() decide by the document alone.
    QVERIFY(!parsed.document);
    QVERIFY2(parsed.error.startsWith(error), qPrintable(parsed.error));
}

// Covers two separate limits: the one on what a single entity may expand to, and the one on the
// sum over the document, which parseFeed() takes as an optional second argument.
void TestFeedParser::entitiesStayBounded()
{
    // A billion laughs in miniature: each level ten times the one below, 10^7 characters in all.
    QByteArray dtd = "<!DOCTYPE rss [<!ENTITY l0 \"lol\">";
    // Level 1 holds ten references to l0, level 2 ten to l1, and so on, so &l7; stands for 10^7
    // copies of "lol" although the DTD is only a few hundred bytes long.
    for (int level = 1; level <= 7; ++level) {
        dtd += "<!ENTITY l" + QByteArray::number(level) + " \"";
        for (int i = 0; i < 10; ++i)
            dtd += "&l" + QByteArray::number(level - 1) + ';';
        dtd += "\">";
    }
    dtd += "]>";
    const ParseResult bomb = parseFeed(dtd + rss("<item><title>&l7;</title></item>", {}));
    QVERIFY(!bomb.document);
    QVERIFY2(bomb.error.contains(QStringLiteral("entity expansion limit")), qPrintable(bomb.error));

    // An entity within the bound is expanded; an external one is never fetched, and reads as nothing.
    QCOMPARE(lines("<!DOCTYPE rss [<!ENTITY who \"World\">]>" +
                   rss("<item><title>Hello &who;</title></item>", {})),
             QStringList{"Hello World"});
    // The reference vanishes and its neighbours close up to "ab". The parse neither fails nor
    // waits for the address.
    QCOMPARE(lines(R"(<!DOCTYPE rss [<!ENTITY ext SYSTEM "http://127.0.0.1:9/secret">]>)" +
                   rss("<item><title>a&ext;b</title></item>", {})),
             QStringList{"ab"});

    // All together they expand to the bound asked for and no further; a comment or CDATA holds no
    // reference, and entities declared through a parameter entity count at their most.
    const QByteArray entity = "<!DOCTYPE rss [<!ENTITY e \"" + QByteArray(1000, 'x') + "\">]>";
    // 1,000 references of 1,000 characters come to exactly 1,000,000, within the default bound.
    // The checks below then move the bound to either side of that sum: 999,999 refuses the
    // document and 1,000,100 accepts it.
    const QByteArray many =
        entity + rss("<item><title>" + QByteArray("&e;").repeated(1000) + "</title></item>", {});
    QCOMPARE(lines(many).value(0).size(), 1'000'000);
    QVERIFY(!parseFeed(many, 999'999).document);
    QVERIFY(parseFeed(many, 1'000'100).document);
    // Were these 2,000 references counted, they would come to 2,000,000 characters against a bound
    // of 10,000. Accepting the document shows that both places are skipped.
    QVERIFY(parseFeed(entity + rss("<!-- " + QByteArray("&e;").repeated(1000) + " --><item><title><![CDATA[" +
                                       QByteArray("&e;").repeated(1000) + "]]></title></item>",
                                   {}),
                      10'000)
                .document);
    // The declaration of e is hidden in the text of p. Its real expansion would be just 100 times
    // 8, or 800 characters, but the size cannot be read off directly, so the document is refused
    // under a bound of 10,000.
    const ParseResult hidden =
        parseFeed("<!DOCTYPE rss [<!ENTITY % p \"<!ENTITY e 'xxxxxxxx'>\">%p;]>" +
                      rss("<item><title>" + QByteArray("&e;").repeated(100) + "</title></item>", {}),
                  10'000);
    QVERIFY(!hidden.document);
}

void TestFeedParser::cleansTitles_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("html");
    QTest::addColumn<QString>("expected");
    // Named, hexadecimal and decimal references side by side; 9731 is 0x2603, the snowman. The
    // no-break space becomes an ordinary one.
    QTest::newRow("tags and entities") << "<b>Bold</b>&nbsp;&amp;&#x263A;&#9731; <a href='x'>link</a>" << true
                                       << QStringLiteral("Bold &☺☃ link");
    // A tag that breaks the line separates words, unlike <b> or <a>. The closing </p> and the <li>
    // after it still leave one space, because runs are collapsed afterwards.
    QTest::newRow("breaking tags are spaces")
        << "one<br>two<p>three</p><li>four" << true << "one two three four";
    // The "<b>" within the script must not be taken for a tag, so everything is skipped up to
    // </script>. No space is left where these parts stood.
    QTest::newRow("script, style and comments vanish")
        << "a<script>alert('x<b>')</script>b<style>p{}</style>c<!-- <b>note</b> -->d" << true << "abcd";
    // A tag needs a letter or the like after the "<"; a space or a digit there leaves the
    // character as text, as in "<3".
    QTest::newRow("a lone < is text") << "1 < 2 and 3 > 2, <3" << true << "1 < 2 and 3 > 2, <3";
    // What cannot be resolved is kept as written: an unknown name, a surrogate, a null character,
    // a bare ampersand and a reference lacking its semicolon.
    QTest::newRow("unknown and broken references stay")
        << "&bogus; &#xD800; &#0; & x &amp" << true << "&bogus; &#xD800; &#0; & x &amp";
    QTest::newRow("plain text keeps its markup") << "<b>&amp;</b>" << false << "<b>&amp;</b>";
    QTest::newRow("white space collapsed and trimmed")
        << " \t a \r\n\n b \u00a0 c \u3000" << false << "a b c";
    // NEL, U+0085, is itself a control, so it has to be recognised as white space before the
    // controls are dropped, or "b" and "c" would run together.
    QTest::newRow("controls dropped, NEL a space")
        << "a\u0001b\u007f\u0085c\u001bd\u009f" << false << "ab cd";
    QTest::newRow("bidirectional controls dropped")
        << "\u202eevil\u202c \u2066iso\u2069 \u200fmark\u200e \u061c" << false << "evil iso mark";
    // A lone surrogate cannot be written as an escape in a literal, hence the QChar pieces. The
    // row "pairs survive" is the counterpart: a complete pair must pass.
    QTest::newRow("byte-order marks and lone surrogates dropped")
        << QStringLiteral("\ufeffa") + QChar(0xD800) + QStringLiteral("b") + QChar(0xDC00) << false << "ab";
    // A cell is a character: what shapes or joins others would be a blank one.
    QTest::newRow("format characters dropped, one rule for all")
        << QStringLiteral("a\u200bb\u200cc\u200dd\u2060e\u00adf\u180eg\u2061h\U000E0041i\u0600j") << false
        << "abcdefghij";
    QTest::newRow("a hexadecimal reference with a capital X")
        << "&#X26;&#X263a;" << true << QStringLiteral("&☺");
    // A base letter and its combining mark are composed into one code point, so that each takes
    // one cell, not two.
    QTest::newRow("NFC") << QStringLiteral("e\u0301 A\u030a") << false << QStringLiteral("é Å");
    QTest::newRow("pairs survive") << QStringLiteral("😀 x") << false << QStringLiteral("😀 x");
    QTest::newRow("tokens are just text") << "/n /d /t" << false << "/n /d /t";
}

void TestFeedParser::cleansTitles()
{
    QFETCH(QString, text);
    QFETCH(bool, html);
    QFETCH(QString, expected);
    QCOMPARE(cleanText(text, html ? Markup::Html : Markup::Plain), expected);
}

void TestFeedParser::cutsToWhatAPassHolds()
{
    QCOMPARE(cutToLength(QStringLiteral("short"), 10), QStringLiteral("short"));
    // Of the 16 characters the dots take 3, leaving 13: "the quick bro". The cut then moves back
    // to the last whole word, giving 12 in all. The next line has no space to move back to and is
    // cut in the middle, 3 characters and the dots.
    QCOMPARE(cutToLength(QStringLiteral("the quick brown fox"), 16), QStringLiteral("the quick..."));
    QCOMPARE(cutToLength(QStringLiteral("abcdefghij"), 6), QStringLiteral("abc..."));
    // Characters are code points: a pair is never halved.
    QCOMPARE(cutToLength(QStringLiteral("😀😀😀😀😀"), 4), QStringLiteral("😀..."));
    // A title of 1,048,576 characters without a space: the parser lets it through and only
    // cutToLength() shortens it. With no word boundary the cut fills the limit exactly, and for
    // ASCII size() equals the number of characters.
    const QString huge(1 << 20, u'x');
    const ParseResult parsed = parseFeed(rss("<item><title>" + huge.toLatin1() + "</title></item>"));
    QVERIFY(parsed.document);
    const QString title = cutToLength(itemLines(*parsed.document, 1, false).value(0), MaxTextLength);
    QCOMPARE(title.size(), MaxTextLength);
    QVERIFY(title.endsWith(QStringLiteral("...")));
}

void TestFeedParser::readsMessagePayloads_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected"); // or "!" and the error
    // An empty field name takes the whole payload as text; a name makes the payload be read as
    // JSON.
    QTest::newRow("the payload itself") << QByteArray("21.5 °C") << "" << QStringLiteral("21.5 °C");
    QTest::newRow("not UTF-8") << QByteArray("caf\xe9") << ""
                               << "!the message is not UTF-8";
    // The bytes c0 af encode "/" in two bytes where one suffices. UTF-8 forbids such forms, so a
    // lenient decoder fails here.
    QTest::newRow("overlong UTF-8") << QByteArray("\xc0\xaf") << ""
                                    << "!the message is not UTF-8";
    QTest::newRow("a field") << QByteArray(R"({"t":"warm","n":1})") << "t"
                             << "warm";
    // Dots in the field name step into nested objects, and a number is turned into text without
    // added digits.
    QTest::newRow("a nested number") << QByteArray(R"({"a":{"b":21.5}})") << "a.b"
                                     << "21.5";
    QTest::newRow("a boolean") << QByteArray(R"({"on":true})") << "on"
                               << "true";
    QTest::newRow("no such field") << QByteArray(R"({"a":1})") << "b"
                                   << "!the message has no field b";
    // The path stops at a number, which is reported like a missing field and with the full path,
    // not just the part that failed.
    QTest::newRow("through a non-object") << QByteArray(R"({"a":1})") << "a.b"
                                          << "!the message has no field a.b";
    QTest::newRow("an array field") << QByteArray(R"({"a":[1]})") << "a"
                                    << "!the message's field a is no string, number or boolean";
    QTest::newRow("not JSON") << QByteArray("warm") << "t"
                              << "!the message is no JSON object";
    // The length is given because the first byte is zero and would end a C string at once. With a
    // field asked for, invalid UTF-8 is reported as bad JSON, unlike in the row without one.
    QTest::newRow("binary") << QByteArray("\x00\x01\xff", 3) << "t"
                            << "!the message is no JSON object";
}

void TestFeedParser::readsMessagePayloads()
{
    QFETCH(QByteArray, payload);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    QString error;
    const std::optional<QString> text = payloadText(payload, field, &error);
    // The mark "!" selects the failing branch, so no expected text may itself begin with it.
    if (expected.startsWith(u'!')) {
        QVERIFY(!text);
        QCOMPARE(error, expected.mid(1));
    } else {
        QCOMPARE(text, std::optional<QString>(expected));
    }
}

void TestFeedParser::readsAddressesAndDurations()
{
    QString error;
    // In a web address "#" starts a fragment; here it is an MQTT wildcard and must stay in the
    // topic, as must "+". The topic comes without the slash that separates it from the host.
    MqttAddress a = parseMqttAddress(QStringLiteral("mqtts://sign@127.0.0.1:8884/home/+/temp/#"), &error);
    QCOMPARE(a.host, QStringLiteral("127.0.0.1"));
    QCOMPARE(a.port, 8884);
    QVERIFY(a.tls);
    QCOMPARE(a.user, QStringLiteral("sign"));
    QCOMPARE(a.topic, QStringLiteral("home/+/temp/#"));
    // The brackets only delimit an IPv6 address and are not part of the host. Without a port, mqtt
    // falls back to 1883.
    a = parseMqttAddress(QStringLiteral("mqtt://[::1]/t"), &error);
    QCOMPARE(a.host, QStringLiteral("::1"));
    QCOMPARE(a.port, 1883);
    // In turn: a password in the address, no topic, port 0, no host and a foreign scheme. An empty
    // host is the sign of failure, and the error is cleared each time so that an earlier one
    // cannot satisfy the check.
    for (const char *bad : {"mqtt://u:secret@h/t", "mqtt://h", "mqtt://h:0/t", "mqtt:///t", "http://h/t"}) {
        error.clear();
        QVERIFY2(parseMqttAddress(QString::fromLatin1(bad), &error).host.isEmpty(), bad);
        QVERIFY(!error.isEmpty());
    }
    error.clear();
    // The message may end up in a terminal or a log, so it must not repeat the password it
    // complains about.
    parseMqttAddress(QStringLiteral("mqtt://u:secret@h/t"), &error);
    QVERIFY(!error.contains(QStringLiteral("secret")));

    QCOMPARE(parseDuration(QStringLiteral("10m")), 600'000);
    QCOMPARE(parseDuration(QStringLiteral("1.5s")), 1500);
    QCOMPARE(parseDuration(QStringLiteral("250ms")), 250);
    QCOMPARE(parseDuration(QStringLiteral("2h")), 7'200'000);
    // A number without a unit means seconds. Results are in milliseconds, and -1 stands for
    // anything unusable, negative durations included.
    QCOMPARE(parseDuration(QStringLiteral("90")), 90'000);
    QCOMPARE(parseDuration(QStringLiteral("-1s")), -1);
    QCOMPARE(parseDuration(QStringLiteral("soon")), -1);
}

void TestFeedParser::refusesBadCommandLines_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    QTest::newRow("no source") << QStringList{} << "vantrel-feed: no source; see vantrel-feed --help";
    // A valid source is given along with the mistake, so that the missing source cannot be what is
    // reported.
    QTest::newRow("unknown option")
        << QStringList{"--bogus", "f.xml"}
        << "vantrel-feed: --bogus: no such option; vantrel-feed --help lists them";
    QTest::newRow("missing value") << QStringList{"--items"} << "vantrel-feed: --items: needs a value";
    QTest::newRow("value on a switch")
        << QStringList{"--once=yes", "f.xml"} << "vantrel-feed: --once: takes no value";
    QTest::newRow("no items") << QStringList{"--items", "0", "f.xml"}
                              << "vantrel-feed: --items takes 1 to 1000";
    QTest::newRow("not a source") << QStringList{"ftp://h/f.xml"}
                                  << "vantrel-feed: not a source: ftp://h/f.xml";
}

// Each mistake is one line naming what is wrong, and the usage exit code; nothing runs.
void TestFeedParser::refusesBadCommandLines()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    // The program's name comes first, as in argv, and is not taken for a source.
    const ParsedCommandLine parsed =
        parseCommandLine(QStringList{QStringLiteral("vantrel-feed")} + arguments);
    QVERIFY(!parsed.run);
    QCOMPARE(parsed.exitCode, int(Usage));
    QCOMPARE(parsed.error, error);
}

// The wait doubles with the second argument: 1 gives the interval itself, 3 gives 2^2 = 4 times,
// and beyond 16 times it stops growing. The third argument, the server's own request, wins when it
// is longer. A two-hour interval would reach 32 hours at 16 times, so the cap of one day applies.
void TestFeedParser::waitsAsTheServerAsks()
{
    const qint64 every = 600'000;
    QCOMPARE(HttpSource::backoffMs(every, 1, 0), every);
    QCOMPARE(HttpSource::backoffMs(every, 3, 0), 4 * every);
    QCOMPARE(HttpSource::backoffMs(every, 30, 0), 16 * every);
    QCOMPARE(HttpSource::backoffMs(every, 1, 2 * every), 2 * every);
    // Never past a day, however long --every.
    QCOMPARE(HttpSource::backoffMs(7'200'000, 10, 0), 24 * 3'600'000LL);

    // A fixed time is passed in rather than the clock being read, which makes the differences to
    // the header dates exact.
    const QDateTime now = QDateTime::fromString(QStringLiteral("2024-01-01T12:00:00Z"), Qt::ISODate);
    QCOMPARE(HttpSource::freshForMs("public, max-age=3600", {}, now), 3'600'000);
    // Without a max-age the Expires date counts: ten minutes after now is 600,000 ms. An
    // unreadable date gives 0, and an excessive max-age is held to one day.
    QCOMPARE(HttpSource::freshForMs("no-cache", "Mon, 01 Jan 2024 12:10:00 GMT", now), 600'000);
    QCOMPARE(HttpSource::freshForMs({}, "garbage", now), 0);
    QCOMPARE(HttpSource::freshForMs("max-age=99999999", {}, now), 24 * 3'600'000LL);
    // Retry-After comes either as seconds or as a date. A date already past gives 0, never a
    // negative wait.
    QCOMPARE(HttpSource::retryAfterMs("120", now), 120'000);
    QCOMPARE(HttpSource::retryAfterMs("Mon, 01 Jan 2024 12:01:00 GMT", now), 60'000);
    QCOMPARE(HttpSource::retryAfterMs("Mon, 01 Jan 2024 11:00:00 GMT", now), 0);
}

// This main creates a QCoreApplication and no GUI, so the test needs no display. The moc file is
// included because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestFeedParser)
#include "tst_feedparser.moc"
