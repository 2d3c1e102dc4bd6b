// SPDX-License-Identifier: MIT
#include "banner/glyphname.h"

#include <QSet>
#include <QtTest>

// Checks the mapping in both directions: fileName compares chosen characters with their expected
// files, and everyUnitMapsIntoTheFolder runs through every UTF-16 unit, then goes from each listed
// file back to a character.
class TestGlyphName : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fileName_data();
    void fileName();
    void everyUnitMapsIntoTheFolder();
};

namespace {
// Stands for an absent result, so that "no file" can sit in the same string column as the file
// names.
const QString NoGlyph = QStringLiteral("<none>");
}

// The expected files add up to the full folder: 26 lower-case and 26 upper-case letters, 10
// digits, 21 self-named signs, 10 spelled-out names and the blank make 94.
void TestGlyphName::fileName_data()
{
    QTest::addColumn<QString>("ch");
    QTest::addColumn<QString>("file");

    for (char16_t c = u'a'; c <= u'z'; ++c) {
        const QString s(QChar{c});
        QTest::addRow("lower %c", char(c)) << s << u'_' + s + QStringLiteral(".bmp");
        const QString upper(QChar(c).toUpper());
        QTest::addRow("upper %c", char(c - 32)) << upper << upper + QStringLiteral(".bmp");
    }
    for (char16_t c = u'0'; c <= u'9'; ++c)
        QTest::addRow("digit %c", char(c)) << QString(QChar{c}) << QString(QChar{c}) + QStringLiteral(".bmp");
    // Iterating over a string literal also visits its terminating zero, which is skipped below
    // because NUL maps to the blank glyph, not to a file of its own.
    for (const char16_t c : u"!$,+-=()^#@%&_[]{};~'") {
        if (c != 0)
            QTest::addRow("self-named %c", char(c))
                << QString(QChar{c}) << QString(QChar{c}) + QStringLiteral(".bmp");
    }
    // These signs have spelled-out names; a slash, for one, would separate folders in a path. The
    // shortened backslsh and frwdslsh are the exact names expected.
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
    // A string of one zero character, which is a different input from the empty string above.
    QTest::newRow("NUL") << QString(QChar(0)) << blank;
    QTest::newRow("e acute") << QString(QChar(0xe9)) << blank;
    QTest::newRow("E acute") << QString(QChar(0xc9)) << blank;
    QTest::newRow("no-break space") << QString(QChar(0xa0)) << blank;
    QTest::newRow("euro sign") << QString(QChar(0x20ac)) << blank;
    // Half of a surrogate pair on its own is still given the blank glyph.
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
    const QStringList listed = GlyphFileNames();
    const QSet<QString> folder(listed.cbegin(), listed.cend());
    QCOMPARE(listed.size(), 94);
    QCOMPARE(folder.size(), 94);
    QSet<QString> asked;
    // The counter is wider than the unit it stands for: a 16-bit one would wrap from 0xffff to 0
    // and the loop would never end.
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
    // Equality also rules out a listed file that no character asks for.
    QCOMPARE(asked, folder);
    for (const QString &name : listed) {
        const std::optional<char16_t> ch = GlyphFileCharacter(name);
        // A failed check leaves the test here, so the next line reads only a character that was
        // found.
        QVERIFY2(ch, qPrintable(name));
        // Many characters share space.bmp, so the trip starts from the file: whichever character
        // is returned must ask for that same file.
        QCOMPARE(GlyphFileName(QStringView(&*ch, 1)).value_or(NoGlyph), name);
    }
    // Names outside the list give no character. That includes a.bmp, which differs from A.bmp only
    // in case; the letter a uses _a.bmp.
    QCOMPARE(GlyphFileCharacter(u"U+00E9.bmp"), std::nullopt);
    QCOMPARE(GlyphFileCharacter(u"a.bmp"), std::nullopt);
}

// No application object is created, since the tests only call functions on strings.
QTEST_APPLESS_MAIN(TestGlyphName)
#include "tst_glyphname.moc"
