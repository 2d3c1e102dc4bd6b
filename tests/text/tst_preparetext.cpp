// SPDX-License-Identifier: MIT
#include "support/fixedclock.h"
#include "support/testfiles.h"
#include "text/characters.h"
#include "text/decode.h"
#include "text/filechannel.h"
#include "text/preparetext.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Checks how typed text or a file's bytes become the text of a pass: decoding, normalizing to NFC,
// expanding /n, /d and /t, then cutting to MaxTextLength characters. Most tests are a pair, a
// _data function that fills a table of input and expected result and a function of the same name
// that Qt Test runs once for each row. Time comes from a FixedClock handed to PrepareText, so
// stamps have known values. The file tests write into one temporary directory, which initTestCase
// checks before the others run, and several check that the shared FileChannel is closed again
// after a read.
Q_DECLARE_METATYPE(StampFormats)

namespace {

// No time zone is given, so the value is local time; seconds are zero.
QDateTime at(int year, int month, int day, int hour, int minute)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute));
}

// The pair is D83C DF8F, so size() gives 2 where CodePointCount gives 1. Tests repeat it to tell a
// limit in characters from one in UTF-16 units.
const QString Carp = QStringLiteral("\U0001F38F"); // one character, two UTF-16 units
// Four bytes, F0 9F 8E 8F. It is built from Carp and so must stay defined after it, as globals of
// one source file are initialized in order of definition.
const QByteArray CarpUtf8 = Carp.toUtf8();
const QByteArray ByteOrderMark("\xEF\xBB\xBF");

// A letter followed by forty combining marks whose order NFC would change (below, above, ...).
QString longCluster()
{
    QString text = QStringLiteral("a");
    // Even places take U+0301 (above, class 230) and odd ones U+0323 (below, class 220). NFC sorts
    // lower classes first, so a cluster that comes through unchanged was not normalized. With the
    // letter it is 41 units long.
    for (int i = 0; i < 40; ++i)
        text.append(QChar(i % 2 ? 0x0323 : 0x0301));
    return text;
}

} // namespace

// Each private slot is a test, except that the _data slots fill tables and initTestCase runs once
// before the rest. A new test needs its declaration under Q_SLOTS, or Qt Test does not find it.
class TestPrepareText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void expansions_data();
    void expansions();
    void aReturnIsAsWideAsTheRow_data();
    void aReturnIsAsWideAsTheRow();
    void stamps_data();
    void stamps();
    void stampsAsTheUserWrites_data();
    void stampsAsTheUserWrites();
    void clockIsReadAtEachReplacement();
    void passLengthFollowsTheClock();
    void typedLineBreaksBecomeCrLf();
    void textIsCutToTheCounterLimit_data();
    void textIsCutToTheCounterLimit();
    void codePoints_data();
    void codePoints();
    void normalizingInPartsMatchesTheWhole_data();
    void normalizingInPartsMatchesTheWhole();
    void normalizedByClusters_data();
    void normalizedByClusters();

    void fileIsDecoded_data();
    void fileIsDecoded();
    void boundedReadDecodesWhatItRead_data();
    void boundedReadDecodesWhatItRead();
    void fileIsCutToTheCounterLimit_data();
    void fileIsCutToTheCounterLimit();
    void fileIsReadByteForByte();
    void fileFailuresAssignNothing_data();
    void fileFailuresAssignNothing();
    void fileIsReadAfreshEachPass();
    void channelIsClosedAfterReading();

private:
    // Declared outside the slots so that Qt Test does not take it for a test.
    QString writeFile(const QString &name, const QByteArray &bytes);
    // Lives as long as the test object and removes its contents when destroyed. The file tests
    // share it, so each uses file names of its own.
    QTemporaryDir m_dir;
};

// A failure here makes Qt Test skip the tests, which would otherwise fail one by one for want of a
// directory.
void TestPrepareText::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

// Gives the path to read the bytes back from. Tests with several rows write the same name again
// for each row, and fileIsReadAfreshEachPass needs the second write to replace the first.
QString TestPrepareText::writeFile(const QString &name, const QByteArray &bytes)
{
    return putFile(m_dir.filePath(name), bytes);
}

void TestPrepareText::expansions_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("prepared");

    // The width of a return when the request names no number of cells; aReturnIsAsWideAsTheRow
    // covers other widths.
    const QString gap(20, u' ');
    // 9:05 in the morning of 9 March 2026.
    QTest::newRow("return") << "a/nb" << QStringLiteral("a") + gap + QStringLiteral("b");
    QTest::newRow("two returns in a row") << "/n/n" << gap + gap;
    QTest::newRow("every return of a long text")
        << "Hello/nWorld/nAgain"
        << QStringLiteral("Hello") + gap + QStringLiteral("World") + gap + QStringLiteral("Again");
    QTest::newRow("three gaps") << "a/nb/nc/nd"
                                << QStringLiteral("a") + gap + QStringLiteral("b") + gap +
                                       QStringLiteral("c") + gap + QStringLiteral("d");
    QTest::newRow("date") << "/d"
                          << "3/9/2026";
    QTest::newRow("two dates") << "/d/d"
                               << "3/9/20263/9/2026";
    QTest::newRow("time") << "Hi /t"
                          << "Hi 9:05 AM";
    QTest::newRow("date then time") << "/d/t"
                                    << "3/9/20269:05 AM";
    QTest::newRow("all three") << "/t/n/d" << QStringLiteral("9:05 AM") + gap + QStringLiteral("3/9/2026");
    // Only the lowercase letters are tokens; a capital leaves both characters as typed.
    QTest::newRow("capital N") << "/N"
                               << "/N";
    QTest::newRow("capital D") << "/D"
                               << "/D";
    QTest::newRow("capital T") << "/T"
                               << "/T";
    // A slash with nothing behind it stays, and looking for its letter must not run past the end.
    QTest::newRow("final slash") << "abc/"
                                 << "abc/";
    // A doubled slash is no escape: the first has no token letter behind it and stays, the second
    // begins /n.
    QTest::newRow("slash before a token") << "//n" << QStringLiteral("/") + gap;
    QTest::newRow("backslash is no token") << "\\n"
                                           << "\\n";
    // An empty text is a success with an empty result, not a failure.
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("two lines") << "a\r\nb"
                               << "a\r\nb";
    QTest::newRow("decomposed letter") << "cafe\u0301"
                                       << "caf\u00e9";
    QTest::newRow("decomposed letter before a token") << "e\u0301/n" << QStringLiteral("\u00e9") + gap;
    // Normalized first: the n and its tilde are one letter, and no token is left.
    QTest::newRow("token letter with a mark") << "/n\u0303"
                                              << "/\u00f1";
    // Three jamo compose to the one syllable U+AC01, and the token behind them is still found
    // after the text has become shorter.
    QTest::newRow("Hangul jamo") << "\u1100\u1161\u11a8/d"
                                 << "\uac01"
                                    "3/9/2026";
    QTest::newRow("characters beyond the BMP") << Carp + QStringLiteral("/n") << Carp + gap;
}

void TestPrepareText::expansions()
{
    QFETCH(QString, typed);
    QFETCH(QString, prepared);
    FixedClock clock;
    // A value no row expects, so the row with the empty result passes only if PrepareText really
    // assigned it.
    QString text = QStringLiteral("untouched");
    QVERIFY(PrepareText({Source::Text, typed, {}}, clock.clock(), text));
    QCOMPARE(text, prepared);
}

void TestPrepareText::aReturnIsAsWideAsTheRow_data()
{
    QTest::addColumn<int>("cells");
    // 20 is the default width and stands among the others, so a width that was ignored would fail
    // four of the five rows.
    for (const int cells : {1, 5, 20, 57, 1000})
        QTest::addRow("%d cells", cells) << cells;
}

void TestPrepareText::aReturnIsAsWideAsTheRow()
{
    QFETCH(int, cells);
    FixedClock clock;
    QString text;
    // The last field is the width in cells. With 5 cells the text becomes 1 + 5 + 1 + 5 = 12
    // characters: the return at the end is as wide as the one in the middle.
    QVERIFY(PrepareText({Source::Text, QStringLiteral("a/nb/n"), {}, false, {}, cells}, clock.clock(), text));
    const QString gap(cells, u' ');
    QCOMPARE(text, QStringLiteral("a") + gap + QStringLiteral("b") + gap);
}

// Days, months and hours carry no leading zero, minutes do. The edge cases are the twelve-hour
// clock's: hour 0 is 12 AM, hour 12 is 12 PM and hour 13 is 1 PM.
void TestPrepareText::stamps_data()
{
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");
    QTest::newRow("ninth of March, morning") << at(2026, 3, 9, 9, 5) << "3/9/2026"
                                             << "9:05 AM";
    QTest::newRow("eighteenth of May") << at(2027, 5, 18, 23, 59) << "5/18/2027"
                                       << "11:59 PM";
    QTest::newRow("December") << at(2026, 12, 31, 10, 0) << "12/31/2026"
                              << "10:00 AM";
    QTest::newRow("midnight") << at(2026, 1, 1, 0, 0) << "1/1/2026"
                              << "12:00 AM";
    QTest::newRow("noon") << at(2026, 1, 1, 12, 0) << "1/1/2026"
                          << "12:00 PM";
    QTest::newRow("half past noon") << at(2026, 1, 1, 12, 30) << "1/1/2026"
                                    << "12:30 PM";
    QTest::newRow("one in the afternoon") << at(2026, 1, 1, 13, 7) << "1/1/2026"
                                          << "1:07 PM";
}

void TestPrepareText::stamps()
{
    QFETCH(QDateTime, when);
    QFETCH(QString, date);
    QFETCH(QString, time);
    // The forms are fixed, whatever the user's locale.
    const QLocale saved;
    // German writes dates with dots and times in 24 hours, so a stamp that followed the default
    // locale would differ from every row. The saved locale is put back at the end because the
    // default is shared by the whole process.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(FormatStamp(when, DateFormat), date);
    QCOMPARE(FormatStamp(when, TimeFormat), time);
    QLocale::setDefault(saved);
}

void TestPrepareText::stampsAsTheUserWrites_data()
{
    // A column of this type, and the QFETCH that reads it, need the metatype declared at the top.
    QTest::addColumn<StampFormats>("formats");
    QTest::addColumn<QString>("prepared");
    // In German: the desktop's language names the months and decides its short forms.
    QTest::newRow("none given: the fixed forms") << StampFormats{} << "3/9/2026 9:05 AM";
    // Date and time are chosen separately: the one without a format keeps its fixed form.
    QTest::newRow("a date format") << StampFormats{QStringLiteral("dd.MM.yyyy"), {}} << "09.03.2026 9:05 AM";
    QTest::newRow("a time format") << StampFormats{{}, QStringLiteral("HH:mm")} << "3/9/2026 09:05";
    // Text in single quotes is taken literally, so Uhr is not read as format letters. The month's
    // name comes from the default locale, which the test sets to German.
    QTest::newRow("month names in the desktop's language")
        << StampFormats{QStringLiteral("d. MMMM"), QStringLiteral("H.mm 'Uhr'")} << "9. März 9.05 Uhr";
    // The third member asks for the locale's short forms. They fill in only where no format is
    // given, as the next row shows with a date format of its own.
    QTest::newRow("the desktop's short forms") << StampFormats{{}, {}, true} << "09.03.26 09:05";
    QTest::newRow("a format over the desktop's")
        << StampFormats{QStringLiteral("yyyy"), {}, true} << "2026 09:05";
}

void TestPrepareText::stampsAsTheUserWrites()
{
    QFETCH(StampFormats, formats);
    QFETCH(QString, prepared);
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    FixedClock clock;
    QString text;
    // One blank between the tokens keeps the two stamps apart in the expected text.
    QVERIFY(PrepareText({Source::Text, QStringLiteral("/d /t"), {}, false, formats}, clock.clock(), text));
    QLocale::setDefault(saved);
    QCOMPARE(text, prepared);
}

void TestPrepareText::clockIsReadAtEachReplacement()
{
    FixedClock clock;
    QString text;
    QVERIFY(PrepareText({Source::Text, QStringLiteral("/d /t /t /n"), {}}, clock.clock(), text));
    // One read for /d and one for each /t; /n needs no time. A stamp kept from an earlier token
    // would lower the count.
    QCOMPARE(clock.reads, 3);
}

void TestPrepareText::passLengthFollowsTheClock()
{
    FixedClock clock{at(2026, 3, 9, 9, 59)};
    QString text;
    QVERIFY(PrepareText({Source::Text, QStringLiteral("/t"), {}}, clock.clock(), text));
    // "9:59 AM" is 7 characters; a minute later "10:00 AM" is 8. The length of a pass can
    // therefore not be kept from the one before.
    QCOMPARE(text.size(), 7);
    clock.now = at(2026, 3, 9, 10, 0);
    QVERIFY(PrepareText({Source::Text, QStringLiteral("/t"), {}}, clock.clock(), text));
    QCOMPARE(text.size(), 8);
}

// A lone LF gains a CR, while a CR LF already there is left as it is and not doubled. Empty text
// stays empty.
void TestPrepareText::typedLineBreaksBecomeCrLf()
{
    QCOMPARE(TypedTextWithCrLf(QStringLiteral("one\ntwo\n")), QStringLiteral("one\r\ntwo\r\n"));
    QCOMPARE(TypedTextWithCrLf(QStringLiteral("one\r\ntwo")), QStringLiteral("one\r\ntwo"));
    QCOMPARE(TypedTextWithCrLf(QString()), QString());
}

void TestPrepareText::textIsCutToTheCounterLimit_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("prepared");
    // The rows are built from the constant, except one that writes 32765 out, so a changed limit
    // is noticed.
    const qsizetype limit = MaxTextLength;
    const QString x(limit, u'x');
    QTest::newRow("at the limit") << x << x;
    QTest::newRow("one over") << x + u'y' << x;
    QTest::newRow("far over") << QString(100000, u'x') << x;
    QTest::newRow("40,000 characters") << QString(40000, u'x') << QString(32765, u'x');
    // A token straddling the cut still expands, and its blanks fill the text to the limit.
    QTest::newRow("token across the cut")
        << x.first(limit - 1) + QStringLiteral("/n") << x.first(limit - 1) + u' ';
    // The 4,000 characters typed are far below the limit; their 2,000 gaps of 20 blanks make
    // 40,000, which is over it.
    QTest::newRow("gaps grow past the limit")
        << QString(QStringLiteral("/n")).repeated(2000) << QString(limit, u' ');

    // The limit counts characters: a pair of UTF-16 units is one, and is never split.
    QTest::newRow("pairs at the limit") << Carp.repeated(limit) << Carp.repeated(limit);
    QTest::newRow("one pair over") << Carp.repeated(limit + 1) << Carp.repeated(limit);
    // The limit in characters but one more in units: a cut by units would leave half a pair at the
    // end.
    QTest::newRow("a pair past the limit's units") << x.first(limit - 1) + Carp << x.first(limit - 1) + Carp;
    QTest::newRow("a pair after the limit") << x.first(limit - 1) + Carp + Carp << x.first(limit - 1) + Carp;
    QTest::newRow("pairs and a token across the cut")
        << Carp.repeated(limit - 1) + QStringLiteral("/n") << Carp.repeated(limit - 1) + u' ';
    // A surrogate without its partner counts as one character, so the cut still falls after as
    // many units as the limit.
    QTest::newRow("lone surrogates") << QString(limit + 1, QChar(0xdc00)) << QString(limit, QChar(0xdc00));
    // Normalizing shortens the text before the cut, which counts what is left.
    QTest::newRow("decomposed letters")
        << QStringLiteral("e\u0301").repeated(limit + 10) << QString(limit, QChar(0xe9));
}

void TestPrepareText::textIsCutToTheCounterLimit()
{
    QFETCH(QString, typed);
    QFETCH(QString, prepared);
    FixedClock clock;
    QString text;
    QVERIFY(PrepareText({Source::Text, typed, {}}, clock.clock(), text));
    // Compared first, so that a wrong cut is reported as two lengths and not as two very long
    // strings.
    QCOMPARE(text.size(), prepared.size());
    QCOMPARE(text, prepared);
}

// Only a high surrogate directly followed by a low one makes a pair; any other surrogate counts as
// a character by itself.
void TestPrepareText::codePoints_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("firstTwo");
    const QChar high(0xd800), low(0xdc00);
    QTest::newRow("empty") << QString() << 0 << QString();
    QTest::newRow("ASCII") << "abc" << 3 << "ab";
    QTest::newRow("a pair second") << QStringLiteral("a") + Carp + u'b' << 3 << QStringLiteral("a") + Carp;
    QTest::newRow("pairs only") << Carp + Carp + Carp << 3 << Carp + Carp;
    QTest::newRow("high surrogate last") << QString(u'a') + high << 2 << QString(u'a') + high;
    QTest::newRow("low before high") << QString(low) + high + u'a' << 3 << QString(low) + high;
    // The first high stands alone and the second pairs with the low, so three units are two
    // characters and the first two are the whole text.
    QTest::newRow("two highs, then a low") << QString(high) + high + low << 2 << QString(high) + high + low;
}

void TestPrepareText::codePoints()
{
    QFETCH(QString, text);
    QFETCH(int, count);
    QFETCH(QString, firstTwo);
    QCOMPARE(CodePointCount(text), count);
    QCOMPARE(LeftCodePoints(text, 2).toString(), firstTwo);
    // Asking for one more than there are gives the whole text.
    QCOMPARE(LeftCodePoints(text, count + 1).size(), text.size());
}

void TestPrepareText::normalizingInPartsMatchesTheWhole_data()
{
    QTest::addColumn<QString>("piece");
    QTest::newRow("decomposed Latin") << "e\u0301a\u0323\u0302o\u0308";
    QTest::newRow("marks out of order") << "a\u0302\u0323 q\u0307\u0323";
    QTest::newRow("Greek with three marks") << "\u03b1\u0313\u0300\u0345\u03c9";
    QTest::newRow("Hangul jamo") << "\u1100\u1161\u11a8\u1100\u1161\uac00\u11a8";
    QTest::newRow("vowels in two halves") << "\u0b47\u0b3e\u0cc6\u0cc2\u0cd5\u0dd9\u0dcf";
    // U+0F73 has combining class 0 but decomposes to the marks U+0F71 and U+0F72, which must be
    // sorted among the marks before it. A cut in front of it would give another result than the
    // whole.
    QTest::newRow("a starter that decomposes to marks") << "\u0f40\u0f72\u0f73\u0f71";
    // U+0958 stays decomposed in NFC, so the text can grow as well as shrink, and U+2126 becomes
    // the Greek omega U+03A9.
    QTest::newRow("excluded from composing") << "\u0958\u2126x";
    QTest::newRow("composing beyond the BMP") << "\U00011099\U000110ba\U0001f38f";
    QTest::newRow("lone surrogates") << QChar(0xd800) + QStringLiteral("e\u0301") + QChar(0xdc00) +
                                            QChar(0x0301);
}

// NfcText hands the text to Qt in parts, cut only where a cluster starts. The piece is repeated,
// behind every offset, past several parts, so that some cut falls at each place within it.
void TestPrepareText::normalizingInPartsMatchesTheWhole()
{
    QFETCH(QString, piece);
    // With a piece of 7 units the offsets run from 0 to 6, which moves each unit of the piece
    // through the places where a cut could fall.
    for (qsizetype offset = 0; offset < piece.size(); ++offset) {
        QString text = QString(offset, u'x');
        // The text must keep 400 characters after composing, for the largest early stop below. The
        // piece beyond the BMP is the tightest: six units become two characters, so 200 repeats
        // give exactly 400.
        while (text.size() < 1200)
            text += piece;
        const QString whole = text.normalized(QString::NormalizationForm_C);
        QCOMPARE(NfcText(text), whole);
        // Stopping early gives the first characters of the same result.
        for (qsizetype enough : {1, 150, 400}) {
            // NfcText may give more than was asked for, as it works in parts, but never less while
            // the text lasts. Hence only the first characters are compared.
            const QString head = NfcText(text, enough);
            QVERIFY(CodePointCount(head) >= enough);
            QCOMPARE(LeftCodePoints(head, enough), LeftCodePoints(whole, enough));
        }
    }
}

void TestPrepareText::normalizedByClusters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("normalized");
    // Its 41 units must exceed MaxClusterLength: the row with one mark more takes that many from
    // it, and the rows that expect the cluster unchanged hold only beyond the limit.
    const QString cluster = longCluster();
    const QString longest = cluster.first(MaxClusterLength);
    QTest::newRow("longest normalized") << longest << longest.normalized(QString::NormalizationForm_C);
    // Past the limit the cluster is passed through exactly as it came, marks unsorted, and not cut
    // or partly normalized.
    QTest::newRow("one mark more") << cluster.first(MaxClusterLength + 1)
                                   << cluster.first(MaxClusterLength + 1);
    // Only the overlong cluster is left alone; the letters on both sides of it still compose.
    QTest::newRow("between decomposed letters")
        << QStringLiteral("e\u0301") + cluster + QStringLiteral("e\u0301")
        << QStringLiteral("\u00e9") + cluster + QStringLiteral("\u00e9");
    // Marks at the start of a text have no letter to belong to, yet form a cluster that the same
    // limit applies to.
    QTest::newRow("marks without a letter") << cluster.sliced(1) + u'x' << cluster.sliced(1) + u'x';
    // Qt 6.4 leaves the e and its mark apart when they follow this pair composed beyond the BMP.
    QTest::newRow("after a composition beyond the BMP")
        << QStringLiteral("\U00011099\U000110ba") + QStringLiteral("e\u0301").repeated(200)
        << QStringLiteral("\U0001109a") + QString(200, QChar(0xe9));
}

void TestPrepareText::normalizedByClusters()
{
    QFETCH(QString, text);
    QFETCH(QString, normalized);
    // Checked directly and through PrepareText. The rows hold no token and stay under the length
    // limit, so both must give the same.
    QCOMPARE(NfcText(text), normalized);
    FixedClock clock;
    QString prepared;
    QVERIFY(PrepareText({Source::Text, text, {}}, clock.clock(), prepared));
    QCOMPARE(prepared, normalized);
}

void TestPrepareText::fileIsDecoded_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("read");     // by ReadSourceFile, as the preview shows it
    QTest::addColumn<QString>("prepared"); // for a pass

    // The parameters turn literals into the columns' types. Streamed directly, a literal would be
    // stored as a QString and not fit the QByteArray column.
    auto row = [](const char *name, const QByteArray &bytes, const QString &read, const QString &prepared) {
        QTest::newRow(name) << bytes << read << prepared;
    };
    auto latin1 = [](const QByteArray &bytes) { return QString::fromLatin1(bytes); };
    // Holds sequences of two, three and four bytes next to ASCII, 16 bytes in all.
    const QString jurgen = QStringLiteral("J\u00fcrgen \u20ac ") + Carp;
    const QByteArray jurgenUtf8 = jurgen.toUtf8();

    row("ASCII", "Hi /d", "Hi /d", "Hi 3/9/2026");
    row("UTF-8", jurgenUtf8, jurgen, jurgen);
    row("UTF-8 after a byte-order mark", ByteOrderMark + jurgenUtf8, jurgen, jurgen);
    // The mark is taken off and nothing is left, which is an empty text and not a failed read.
    row("a byte-order mark alone", ByteOrderMark, "", "");
    // The first mark tells the encoding; a second is a character (written so: from UTF-8, QString
    // would drop it).
    const QString markAndA = QChar(0xfeff) + QStringLiteral("a");
    row("a second byte-order mark", ByteOrderMark + ByteOrderMark + "a", markAndA, markAndA);
    // The length is given because a plain literal would end at its NUL.
    row("NUL bytes", QByteArray("a\0b", 3), QStringLiteral("a") + QChar(0) + u'b',
        QStringLiteral("a") + QChar(0) + u'b');
    // Reading alone neither normalizes nor expands; both happen only for a pass.
    row("decomposed", "e\xcc\x81/n", "e\u0301/n", QStringLiteral("\u00e9") + QString(20, u' '));
    // Bytes that are not UTF-8 as a whole are one 8-bit character each, every one of them.
    row("8-bit", "caf\xe9", "caf\u00e9", "caf\u00e9");
    // One bad byte decides for the whole file: all 17 bytes become 17 characters, the valid
    // sequences before it included.
    row("UTF-8 with one stray byte", jurgenUtf8 + "\xff", latin1(jurgenUtf8 + "\xff"),
        latin1(jurgenUtf8 + "\xff"));
    // The mark is dropped only where the rest is UTF-8. Here its three bytes stay as characters,
    // seven in all with the text.
    row("a byte-order mark before 8-bit text", ByteOrderMark + "caf\xe9", latin1(ByteOrderMark + "caf\xe9"),
        latin1(ByteOrderMark + "caf\xe9"));
    // C0 AF would spell a slash in two bytes where one is enough, which UTF-8 forbids; the next
    // row does it in three.
    row("overlong two bytes", "/\xc0\xaf", "/\u00c0\u00af", "/\u00c0\u00af");
    row("overlong three bytes", "\xe0\x80\xaf", "\u00e0\u0080\u00af", "\u00e0\u0080\u00af");
    // These bytes would give U+D800, and those of the next row U+110000, one past the last code
    // point.
    row("a surrogate", "\xed\xa0\x80", "\u00ed\u00a0\u0080", "\u00ed\u00a0\u0080");
    row("past U+10FFFF", "\xf4\x90\x80\x80", latin1("\xf4\x90\x80\x80"), latin1("\xf4\x90\x80\x80"));
    row("lead byte F5", "\xf5\x80\x80\x80", latin1("\xf5\x80\x80\x80"), latin1("\xf5\x80\x80\x80"));
    row("a lone continuation byte", "a\x80", "a\u0080", "a\u0080");
    // The end of the file is no bound: a sequence broken off there is not UTF-8.
    row("a sequence broken off at the end", "ab\xe2\x82", "ab\u00e2\u0082", "ab\u00e2\u0082");
}

void TestPrepareText::fileIsDecoded()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, read);
    QFETCH(QString, prepared);
    const QString path = writeFile(QStringLiteral("decoded.txt"), bytes);
    QCOMPARE(ReadSourceFile(path).value_or(QStringLiteral("failed")), read);
    FixedClock clock;
    QString text;
    QVERIFY(PrepareText({Source::File, {}, path}, clock.clock(), text));
    QCOMPARE(text, prepared);
}

void TestPrepareText::boundedReadDecodesWhatItRead_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("maxChars");
    QTest::addColumn<QString>("read");
    // Two characters take at most a byte-order mark and eight bytes: 11.
    QTest::newRow("ASCII") << QByteArray(20, 'x') << 2 << QString(11, u'x');
    // Of twelve bytes eleven are read. The third character lacks its last byte and is dropped, and
    // its remains do not make the text count as 8-bit.
    QTest::newRow("a sequence broken off by the bound") << CarpUtf8.repeated(3) << 2 << Carp + Carp;
    // The worst case the bound is made for: 3 bytes of mark and twice 4 are exactly 11.
    QTest::newRow("a byte-order mark and the longest characters")
        << ByteOrderMark + CarpUtf8.repeated(3) << 2 << Carp + Carp;
    // The bound falls after the first byte of the last letter: 2 + 8 + 1 = 11.
    QTest::newRow("broken off after a short one")
        << QByteArray("\xc3\xa9xxxxxxxx\xc3\xa9") << 2 << QStringLiteral("\u00e9xxxxxxxx");
    QTest::newRow("not UTF-8 before the bound")
        << QByteArray("\xffxxxxxxxxxxxxx") << 2 << QStringLiteral("\u00ffxxxxxxxxxx");
    // Eleven bytes and no more: the file ends in the broken sequence, so it is not UTF-8.
    QTest::newRow("broken off where the file ends at the bound")
        << QByteArray("xxxxxxxxxx\xc3") << 2 << QStringLiteral("xxxxxxxxxx\u00c3");
}

void TestPrepareText::boundedReadDecodesWhatItRead()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, maxChars);
    QFETCH(QString, read);
    const QString path = writeFile(QStringLiteral("bounded.txt"), bytes);
    QCOMPARE(ReadSourceFile(path, maxChars).value_or(QStringLiteral("failed")), read);
    QVERIFY(!FileChannel::one().isOpen());
}

void TestPrepareText::fileIsCutToTheCounterLimit_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("prepared");
    const qsizetype limit = MaxTextLength;
    QTest::newRow("longest characters past the read bound")
        << CarpUtf8.repeated(limit + 5000) << Carp.repeated(limit);
    // The read stops inside the last e-acute; what came before is still UTF-8.
    const qsizetype bound = BytesForChars((limit + 1) * MaxCodePointsPerNfcChar);
    const QByteArray eAcute("\xc3\xa9");
    QTest::newRow("a sequence broken off by the read bound")
        << eAcute + QByteArray(bound - 3, 'x') + eAcute
        << QStringLiteral("\u00e9") + QString(limit - 1, u'x');
    QTest::newRow("decomposed letters")
        << QByteArray("e\xcc\x81").repeated(limit + 10) << QString(limit, QChar(0xe9));
    // Composing shortens the text: what is read must still fill it. Three jamo make a syllable.
    QTest::newRow("syllables as loose jamo")
        << QStringLiteral("\u1100\u1161\u11a8").toUtf8().repeated(limit + 10)
        << QString(limit, QChar(0xac01));
    // Four code points, eight bytes, make one character. Reading only as many code points as the
    // limit would fill a quarter of the text.
    QTest::newRow("the longest decompositions")
        << QStringLiteral("\u03b1\u0313\u0300\u0345").toUtf8().repeated(limit + 10)
        << QString(limit, QChar(0x1f82));
}

void TestPrepareText::fileIsCutToTheCounterLimit()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, prepared);
    const QString path = writeFile(QStringLiteral("long.txt"), bytes);
    FixedClock clock;
    QString text;
    QVERIFY(PrepareText({Source::File, {}, path}, clock.clock(), text));
    QCOMPARE(text.size(), prepared.size());
    QCOMPARE(text, prepared);
}

void TestPrepareText::fileIsReadByteForByte()
{
    QByteArray every;
    // The counter is an int because an 8-bit one would wrap before reaching 256 and never end the
    // loop.
    for (int b = 0; b < 256; ++b)
        every.append(char(b));
    const QString path = writeFile(QStringLiteral("bytes.txt"), every + "\r\n/n");
    FixedClock clock;

    // Not UTF-8 (0x80 stands alone): one character a byte, all 256 of them.
    const std::optional<QString> raw = ReadSourceFile(path);
    QVERIFY(raw);
    QCOMPARE(raw->size(), 256 + 4);
    // In the 8-bit reading a byte's value is its code point, NUL and the control characters
    // included.
    for (int b = 0; b < 256; ++b)
        QCOMPARE(raw->at(b).unicode(), char16_t(b));
    QVERIFY(raw->endsWith(QStringLiteral("\r\n/n")));

    QString text;
    QVERIFY(PrepareText({Source::File, QStringLiteral("ignored"), path}, clock.clock(), text));
    // The typed text is ignored when the source is a file. Only the closing /n changes: 258
    // characters stay and 20 blanks follow.
    QCOMPARE(text, raw->chopped(2) + QString(20, u' '));

    // An empty file is a success that replaces the earlier text, unlike the failures in the next
    // test.
    const QString empty = writeFile(QStringLiteral("empty.txt"), {});
    text = QStringLiteral("before");
    QVERIFY(PrepareText({Source::File, {}, empty}, clock.clock(), text));
    QCOMPARE(text, QString());
}

// The directory exists by now, since initTestCase runs before any table is filled.
void TestPrepareText::fileFailuresAssignNothing_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("empty path") << QString();
    QTest::newRow("missing file") << m_dir.filePath(QStringLiteral("absent.txt"));
    QTest::newRow("directory") << m_dir.path();
}

void TestPrepareText::fileFailuresAssignNothing()
{
    QFETCH(QString, path);
    FixedClock clock;
    QString text = QStringLiteral("kept");
    QVERIFY(!ReadSourceFile(path));
    // A failing file does not fall back to the typed text, and the caller's string keeps its
    // earlier value.
    QVERIFY(!PrepareText({Source::File, QStringLiteral("typed"), path}, clock.clock(), text));
    QCOMPARE(text, QStringLiteral("kept"));
    QVERIFY(!FileChannel::one().isOpen());
}

void TestPrepareText::fileIsReadAfreshEachPass()
{
    const QString path = writeFile(QStringLiteral("changing.txt"), "first");
    FixedClock clock;
    QString text;
    QVERIFY(PrepareText({Source::File, {}, path}, clock.clock(), text));
    QCOMPARE(text, QStringLiteral("first"));
    writeFile(QStringLiteral("changing.txt"), "second/d");
    QVERIFY(PrepareText({Source::File, {}, path}, clock.clock(), text));
    QCOMPARE(text, QStringLiteral("second3/9/2026"));
    // With the file gone the pass fails, although its text was read a moment ago; the result of
    // the last good pass stays in place.
    QFile::remove(path);
    QVERIFY(!PrepareText({Source::File, {}, path}, clock.clock(), text));
    QCOMPARE(text, QStringLiteral("second3/9/2026"));
}

void TestPrepareText::channelIsClosedAfterReading()
{
    const QString first = writeFile(QStringLiteral("one.txt"), "one");
    const QString second = writeFile(QStringLiteral("two.txt"), "two");
    FileChannel &channel = FileChannel::one();
    // Whatever another command left open on the channel is closed by the next read.
    QVERIFY(channel.open(first));
    QCOMPARE(ReadSourceFile(second).value_or(QString()), QStringLiteral("two"));
    QVERIFY(!channel.isOpen());
    // Three bytes lie within the bound for two characters, so the whole file comes back.
    QCOMPARE(ReadSourceFile(first, 2).value_or(QString()), QStringLiteral("one"));
}

// Makes a main() without an application object, so a test added here cannot rely on one or on its
// event loop.
QTEST_APPLESS_MAIN(TestPrepareText)
#include "tst_preparetext.moc"
