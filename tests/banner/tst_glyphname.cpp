// SPDX-License-Identifier: MIT
#include "banner/glyphname.h"

#include <QSet>
#include <QtTest>

// Checks the mapping between characters and glyph bitmap file names in both directions. Each data
// function fills a table that the test of the same name runs through row by row, while the
// exhaustive test walks the whole 16-bit range and compares what it collects with the published
// list of files. A missing name is a result of its own, distinct from the blank glyph, so the
// tests turn an empty optional into a marker text before comparing. The functions under test take
// their input as arguments, and the tests share no state, so their order does not matter.
class TestGlyphName : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fileName_data();
    void fileName();
    void everyUnitMapsIntoTheFolder();
    void filesOfACharacter_data();
    void filesOfACharacter();
};

namespace {
// Stands in for an empty optional in string columns. It lacks the ".bmp" ending, so it cannot be
// mistaken for an expected file.
const QString NoGlyph = QStringLiteral("<none>");
}

void TestGlyphName::fileName_data()
{
    QTest::addColumn<QString>("ch");
    QTest::addColumn<QString>("file");

    // Lowercase takes an underscore and uppercase does not: 'a' gives "_a.bmp", 'A' gives "A.bmp".
    // The two stay apart even where file names ignore case.
    for (char16_t c = u'a'; c <= u'z'; ++c) {
        const QString s(QChar{c});
        QTest::addRow("lower %c", char(c)) << s << u'_' + s + QStringLiteral(".bmp");
        const QString upper(QChar(c).toUpper());
        // ASCII capitals lie 32 below their small letters, 97 - 32 = 65 for 'A'; this only labels
        // the row.
        QTest::addRow("upper %c", char(c - 32)) << upper << upper + QStringLiteral(".bmp");
    }
    for (char16_t c = u'0'; c <= u'9'; ++c)
        QTest::addRow("digit %c", char(c)) << QString(QChar{c}) << QString(QChar{c}) + QStringLiteral(".bmp");
    for (const char16_t c : u"!$,+-=()^#@%&_[]{};~'") {
        // Iterating over a string literal also visits its terminating zero, which has a row of its
        // own below.
        if (c != 0)
            QTest::addRow("self-named %c", char(c))
                << QString(QChar{c}) << QString(QChar{c}) + QStringLiteral(".bmp");
    }
    // Characters whose file is named by a word, among them '/', which cannot stand in a file name.
    const struct
    {
        char16_t ch;
        const char *file;
    } named[] = {{u'.', "period.bmp"},    {u'?', "question.bmp"}, {u'"', "quote.bmp"},
                 {u'*', "star.bmp"},      {u':', "colon.bmp"},    {u'|', "pipe.bmp"},
                 {u'\\', "backslsh.bmp"}, {u'/', "frwdslsh.bmp"}, {u'>', "gt.bmp"},
                 {u'<', "lt.bmp"}};
    for (const auto &row : named)
        QTest::addRow("named %c", char(row.ch)) << QString(QChar{row.ch}) << QString::fromLatin1(row.file);

    const QString blank = QStringLiteral("space.bmp");
    QTest::newRow("empty") << QString() << blank;
    QTest::newRow("space") << QStringLiteral(" ") << blank;
    QTest::newRow("tab") << QStringLiteral("\t") << blank;
    QTest::newRow("carriage return") << QStringLiteral("\r") << blank;
    QTest::newRow("line feed") << QStringLiteral("\n") << blank;
    QTest::newRow("grave accent") << QStringLiteral("`") << blank;
    QTest::newRow("NUL") << QString(QChar(0)) << blank;
    QTest::newRow("e acute") << QString(QChar(0xe9)) << blank;
    QTest::newRow("E acute") << QString(QChar(0xc9)) << blank;
    QTest::newRow("no-break space") << QString(QChar(0xa0)) << blank;
    QTest::newRow("euro sign") << QString(QChar(0x20ac)) << blank;
    // Half of a surrogate pair on its own; the lookup sees a single UTF-16 unit and answers with
    // the blank.
    QTest::newRow("high surrogate") << QString(QChar(0xd83d)) << blank;
    // Recognised only through Unicode lowercasing: no glyph at all.
    QTest::newRow("kelvin sign") << QString(QChar(0x212a)) << NoGlyph;
}

void TestGlyphName::fileName()
{
    QFETCH(QString, ch);
    QFETCH(QString, file);
    QCOMPARE(GlyphFileName(ch).value_or(NoGlyph), file);
}

// A complete folder holds 94 files, no character whatever asks for a file outside them, and the
// list of them holds each once, with the character that asks for it.
void TestGlyphName::everyUnitMapsIntoTheFolder()
{
    // 26 small letters, 26 capitals, 10 digits, 21 self-named signs, 10 named by words and the
    // blank make 94. A duplicate would shrink the set but not the list, hence both sizes are
    // checked.
    const QStringList listed = GlyphFileNames();
    const QSet<QString> folder(listed.cbegin(), listed.cend());
    QCOMPARE(listed.size(), 94);
    QCOMPARE(folder.size(), 94);
    QSet<QString> asked;
    // The counter is wider than 16 bits because a char16_t would wrap from 0xffff to 0 and the
    // loop would never end.
    for (char32_t u = 0; u <= 0xffff; ++u) {
        const char16_t c = char16_t(u);
        const auto name = GlyphFileName(QStringView(&c, 1));
        if (!name)
            continue;
        if (!folder.contains(*name))
            QFAIL(qPrintable(
                QStringLiteral("U+%1 asks for %2").arg(int(u), 4, 16, QLatin1Char('0')).arg(*name)));
        asked.insert(*name);
    }
    // The loop showed that nothing falls outside the folder; equality adds that no listed file
    // goes unasked for.
    QCOMPARE(asked, folder);
    for (const QString &name : listed) {
        const std::optional<char16_t> ch = GlyphFileCharacter(name);
        QVERIFY2(ch, qPrintable(name));
        // Many characters share "space.bmp", so the round trip starts from the file: its character
        // must lead back to it.
        QCOMPARE(GlyphFileName(QStringView(&*ch, 1)).value_or(NoGlyph), name);
    }
    // Code point files are not in the list, and small 'a' lives in "_a.bmp", so neither name has a
    // character here.
    QCOMPARE(GlyphFileCharacter(u"U+00E9.bmp"), std::nullopt);
    QCOMPARE(GlyphFileCharacter(u"a.bmp"), std::nullopt);
}

void TestGlyphName::filesOfACharacter_data()
{
    // Wide enough for code points beyond 16 bits, such as 0x1F600.
    QTest::addColumn<uint>("ch");
    QTest::addColumn<QString>("codePoint"); // empty: none
    QTest::addColumn<QString>("named");

    QTest::newRow("a letter of its own") << uint('a') << QString() << "_a.bmp";
    QTest::newRow("a sign of its own") << uint('?') << QString() << "question.bmp";
    QTest::newRow("the space is the blank glyph") << uint(' ') << QString() << "space.bmp";
    // Four digits are a minimum: E9 becomes 00E9, while 1F600 and 10FFFD further down keep their
    // full length.
    QTest::newRow("padded to four digits") << 0xE9u << "U+00E9.bmp"
                                           << "space.bmp";
    QTest::newRow("upper-case hex") << 0x20ACu << "U+20AC.bmp"
                                    << "space.bmp";
    QTest::newRow("printable ASCII without a file") << uint('`') << "U+0060.bmp"
                                                    << "space.bmp";
    QTest::newRow("a control") << uint('\t') << "U+0009.bmp"
                               << "space.bmp";
    QTest::newRow("a byte-order mark") << 0xFEFFu << "U+FEFF.bmp"
                                       << "space.bmp";
    // Named only through its lowercase form: its code point's file or nothing.
    QTest::newRow("kelvin sign") << 0x212Au << "U+212A.bmp" << NoGlyph;
    QTest::newRow("five digits") << 0x1F600u << "U+1F600.bmp"
                                 << "space.bmp";
    QTest::newRow("last plane") << 0x10FFFDu << "U+10FFFD.bmp"
                                << "space.bmp";
}

// The banner, what the window finds missing and vantrel-glyphs all name a character's files so.
void TestGlyphName::filesOfACharacter()
{
    QFETCH(uint, ch);
    QFETCH(QString, codePoint);
    QFETCH(QString, named);
    const GlyphFiles files = GlyphFilesOf(char32_t(ch));
    QCOMPARE(files.codePoint, codePoint);
    QCOMPARE(files.named.value_or(NoGlyph), named);
    // The predicate must agree with the lookup: true exactly when a code point file is expected.
    QCOMPARE(HasCodePointFile(char32_t(ch)), !codePoint.isEmpty());
    // Holds for every row, even 'a', which has no code point file: forming the name does not
    // decide whether it is used.
    QCOMPARE(CodePointFileName(char32_t(ch)), CodePointName(char32_t(ch)) + QStringLiteral(".bmp"));
    if (!codePoint.isEmpty())
        QCOMPARE(CodePointFileName(char32_t(ch)), codePoint);
}

QTEST_APPLESS_MAIN(TestGlyphName)
#include "tst_glyphname.moc"
