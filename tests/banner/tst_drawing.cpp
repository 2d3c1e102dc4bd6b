// SPDX-License-Identifier: MIT
#include "banner/banner.h"
#include "banner/picturerow.h"
#include "support/fakerow.h"
#include "support/glyphfolder.h"

#include <QFile>
#include <QtTest>

// A real row whose pictures can be named through the folder that wrote them.
class RecordingRow : public PictureRow
{
public:
    // Counts the row's reports that a cell's picture changed, not the draws asked for, so a draw
    // that changes nothing leaves it alone.
    int repaints = 0;

protected:
    void pictureChanged(int) override { ++repaints; }
};

// The tests work at two levels. FakeRow touches no files and records the paths asked for, which
// shows the lookup order; RecordingRow with a GlyphFolder decodes real files, which shows what a
// cell ends up holding. ShowChar counts cells and characters from 1, while BlankCell and the row's
// own indexes count from 0, so ShowChar(3, 1) is checked in picture(2).
class TestDrawing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void showChar_data();
    void showChar();
    void cellNumbersOutsideTheRowDoNothing();
    void missingGlyphKeepsThePreviousPicture();
    void unreadablePicturesKeepThePreviousPicture_data();
    void unreadablePicturesKeepThePreviousPicture();
    void replacedFileShowsAtTheNextDraw();
    void codePointFilesFollowTheSameRules();
    void folderIsReadAtEveryLoad();
    void blankRowStopsAtTheFirstFailure();
    void sameContentIsNotRepainted();
};

// Each row gives the text, the 1-based character index, the file expected from the named glyphs
// and the code-point file tried before it. An empty file means the cell stays untouched; an empty
// code point means no such lookup may happen.
void TestDrawing::showChar_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("charIndex");
    QTest::addColumn<QString>("file");      // what a folder of the 94 named glyphs shows
    QTest::addColumn<QString>("codePoint"); // the file looked for first, if any

    // The leading underscore keeps a and A in separate files even where file names ignore letter
    // case.
    QTest::newRow("lower a") << "a" << 1 << "_a.bmp"
                             << "";
    QTest::newRow("capital A") << "A" << 1 << "A.bmp"
                               << "";
    QTest::newRow("period") << "x." << 2 << "period.bmp"
                            << "";
    QTest::newRow("underscore") << "_" << 1 << "_.bmp"
                                << "";
    // A real space goes straight to the blank glyph, whereas a tab or grave accent is first looked
    // for under its code point.
    QTest::newRow("space") << " " << 1 << "space.bmp"
                           << "";
    QTest::newRow("carriage return") << "\r" << 1 << "space.bmp"
                                     << "U+000D.bmp";
    QTest::newRow("line feed") << "\n"
                               << 1 << "space.bmp"
                               << "U+000A.bmp";
    QTest::newRow("tab") << "\t" << 1 << "space.bmp"
                         << "U+0009.bmp";
    QTest::newRow("grave") << "`" << 1 << "space.bmp"
                           << "U+0060.bmp";
    QTest::newRow("accented") << QStringLiteral("\u00e9") << 1 << "space.bmp"
                              << "U+00E9.bmp";
    QTest::newRow("euro") << QStringLiteral("x\u20ac") << 2 << "space.bmp"
                          << "U+20AC.bmp";
    // The emoji takes two UTF-16 units but counts as one character, so index 2 is the x. Counting
    // units would land on the second half of the emoji.
    QTest::newRow("emoji, one character") << QStringLiteral("\U0001F600x") << 2 << "_x.bmp"
                                          << "";
    QTest::newRow("emoji") << QStringLiteral("a\U0001F600") << 2 << "space.bmp"
                           << "U+1F600.bmp";
    QTest::newRow("one past the end") << "ab" << 3 << "space.bmp"
                                      << "";
    // The string has two units but one character, so index 2 is already past the end and gives a
    // blank with no code-point lookup.
    QTest::newRow("one past the end of emoji") << QStringLiteral("\U0001F600") << 2 << "space.bmp"
                                               << "";
    QTest::newRow("far past the end") << "ab" << 30000 << "space.bmp"
                                      << "";
    QTest::newRow("index 0 draws nothing") << "ab" << 0 << ""
                                           << "";
    // This character has no file name at all, not even the blank one. Its code-point file is
    // tried, and when that is missing the cell is left as it was.
    QTest::newRow("kelvin sign draws nothing") << QStringLiteral("\u212a") << 1 << ""
                                               << "U+212A.bmp";
}

void TestDrawing::showChar()
{
    QFETCH(QString, text);
    QFETCH(int, charIndex);
    QFETCH(QString, file);
    QFETCH(QString, codePoint);
    const QString folder = QStringLiteral("/glyphs/");

    // Both branches of the lookup are run: first with the code-point file missing, then with it
    // present. Rows without a code point expect the same result from both passes.
    for (const bool hasCodePointFile : {false, true}) {
        BannerState state;
        state.vantreltext = text;
        FakeRow row;
        if (!hasCodePointFile)
            row.missing.insert(codePoint);
        Banner banner(
            state, row, [&] { return folder; }, [] { return true; });
        banner.ShowChar(7, std::int16_t(charIndex));
        // Builds the exact sequence of loads. A tab with no file of its own expects
        // /glyphs/U+0009.bmp, then /glyphs/space.bmp; with one, only the first.
        QStringList paths;
        if (!codePoint.isEmpty())
            paths.append(folder + codePoint);
        if (codePoint.isEmpty() || !hasCodePointFile) {
            QCOMPARE(row.cells().at(6), file);
            if (!file.isEmpty())
                paths.append(folder + file);
        } else {
            QCOMPARE(row.cells().at(6), codePoint);
        }
        QCOMPARE(row.paths, paths);
        // Drawing must leave the text as it was, also when the index lies far past its end.
        QCOMPARE(state.vantreltext, text);
    }
}

void TestDrawing::cellNumbersOutsideTheRowDoNothing()
{
    BannerState state;
    state.vantreltext = QStringLiteral("A");
    FakeRow row;
    Banner banner(
        state, row, [] { return QStringLiteral("/g/"); }, [] { return true; });
    // The row has 20 cells, so 0 and 21 are the nearest numbers outside it; 32767 is the largest
    // value the parameter can hold.
    for (const std::int16_t number :
         {std::int16_t(0), std::int16_t(21), std::int16_t(-1), std::int16_t(32767)})
        banner.ShowChar(number, 1);
    QCOMPARE(row.loads, 0);
    // Counted from 0 the last cell is 19, so 20 is already outside here, though it is a valid cell
    // number for ShowChar.
    QVERIFY(!banner.BlankCell(20));
    QVERIFY(!banner.BlankCell(-1));
    // The bad indexes must be turned down by the banner itself, before the row sees them.
    QCOMPARE(row.outOfRange, 0);
}

void TestDrawing::missingGlyphKeepsThePreviousPicture()
{
    GlyphFolder folder;
    folder.remove(QStringLiteral("Q.bmp"));
    BannerState state;
    state.vantreltext = QStringLiteral("AQ");
    RecordingRow row;
    Banner banner(
        state, row, [&] { return folder.path(); }, [] { return true; });

    banner.ShowChar(3, 1);
    QCOMPARE(folder.nameOf(row.picture(2)), QStringLiteral("A.bmp"));
    // Q is one of the named glyphs, so no blank stands in for its missing file: the load fails and
    // the A remains.
    banner.ShowChar(3, 2);
    QCOMPARE(folder.nameOf(row.picture(2)), QStringLiteral("A.bmp"));
}

void TestDrawing::unreadablePicturesKeepThePreviousPicture_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("not a picture") << QByteArray("hello, world\n");
    // The length is given because the bytes contain zeros; without it the array would end at the
    // first zero and hold 3 bytes instead of 6.
    QTest::newRow("truncated header") << QByteArray("BM\x36\x00\x00\x00", 6);
}

void TestDrawing::unreadablePicturesKeepThePreviousPicture()
{
    QFETCH(QByteArray, content);
    GlyphFolder folder;
    QFile bad(folder.filePath(QStringLiteral("B.bmp")));
    QVERIFY(bad.open(QIODevice::WriteOnly | QIODevice::Truncate));
    bad.write(content);
    // Closing flushes the file's buffer; before that the row could still find the file empty.
    bad.close();

    BannerState state;
    state.vantreltext = QStringLiteral("AB");
    RecordingRow row;
    Banner banner(
        state, row, [&] { return folder.path(); }, [] { return true; });
    // The readable A goes in first so that the failed draw of B has a picture to preserve.
    banner.ShowChar(1, 1);
    banner.ShowChar(1, 2);
    QCOMPARE(folder.nameOf(row.picture(0)), QStringLiteral("A.bmp"));
}

void TestDrawing::replacedFileShowsAtTheNextDraw()
{
    GlyphFolder folder;
    BannerState state;
    state.vantreltext = QStringLiteral("A");
    RecordingRow row;
    Banner banner(
        state, row, [&] { return folder.path(); }, [] { return true; });

    banner.ShowChar(1, 1);
    // The alpha byte is set to opaque on the expected side, since pixel() returns it that way for
    // a picture without transparency.
    QCOMPARE(row.picture(0).pixel(0, 0), GlyphFolder::colourOf(QStringLiteral("A.bmp")) | 0xff000000);
    // Same name, same size, new content: a cache keyed by the path would miss this.
    folder.write(QStringLiteral("A.bmp"), qRgb(1, 2, 3));
    banner.ShowChar(1, 1);
    QCOMPARE(row.picture(0).pixel(0, 0), qRgb(1, 2, 3));
}

void TestDrawing::codePointFilesFollowTheSameRules()
{
    // The 94 named glyphs and one code-point file; é has it, ü does not.
    GlyphFolder folder;
    folder.write(QStringLiteral("U+00E9.bmp"), qRgb(10, 20, 30));
    BannerState state;
    state.vantreltext = QStringLiteral("\u00e9\u00fc");
    RecordingRow row;
    Banner banner(
        state, row, [&] { return folder.path(); }, [] { return true; });
    // Masks off the alpha byte so that only red, green and blue are compared.
    const auto shown = [&](int cell) { return row.picture(cell).pixel(0, 0) & 0xffffff; };
    const QRgb blank = GlyphFolder::colourOf(QStringLiteral("space.bmp")) & 0xffffff;

    banner.ShowChar(1, 1);
    banner.ShowChar(2, 2);
    QCOMPARE(shown(0), qRgb(10, 20, 30) & 0xffffff);
    QCOMPARE(shown(1), blank); // no file of its own: the blank glyph, as before
    // Replaced on disk: the next draw shows the new picture.
    folder.write(QStringLiteral("U+00E9.bmp"), qRgb(40, 50, 60));
    banner.ShowChar(1, 1);
    QCOMPARE(shown(0), qRgb(40, 50, 60) & 0xffffff);
    // A file that cannot be read as a picture is passed over for the blank glyph.
    QFile bad(folder.filePath(QStringLiteral("U+00E9.bmp")));
    QVERIFY(bad.open(QIODevice::WriteOnly | QIODevice::Truncate));
    bad.write("not a picture");
    bad.close();
    banner.ShowChar(1, 1);
    // An unreadable code-point file leads to the blank glyph, unlike an unreadable B.bmp, which
    // leaves the earlier picture standing.
    QCOMPARE(shown(0), blank);
    // Good again, then removed.
    folder.write(QStringLiteral("U+00E9.bmp"), qRgb(70, 80, 90));
    // The cell must show a colour again before the removal; it is blank at this point, and a draw
    // that did nothing would otherwise pass the last check.
    banner.ShowChar(1, 1);
    QCOMPARE(shown(0), qRgb(70, 80, 90) & 0xffffff);
    folder.remove(QStringLiteral("U+00E9.bmp"));
    banner.ShowChar(1, 1);
    QCOMPARE(shown(0), blank);
}

void TestDrawing::folderIsReadAtEveryLoad()
{
    GlyphFolder first;
    GlyphFolder second;
    second.write(QStringLiteral("A.bmp"), qRgb(9, 9, 9));
    QString folder = first.path();
    BannerState state;
    state.vantreltext = QStringLiteral("AA");
    RecordingRow row;
    Banner banner(
        state, row, [&] { return folder; }, [] { return true; });

    banner.ShowChar(1, 1);
    banner.ShowChar(2, 2);
    // The banner's callback refers to this variable, so the assignment alone changes the folder
    // used by the next load.
    folder = second.path();
    banner.ShowChar(2, 2);
    // Cell 0 was not drawn after the switch and keeps the first folder's A; a new folder does not
    // redraw cells by itself.
    QCOMPARE(first.nameOf(row.picture(0)), QStringLiteral("A.bmp"));
    QCOMPARE(row.picture(1).pixel(0, 0), qRgb(9, 9, 9));
}

void TestDrawing::blankRowStopsAtTheFirstFailure()
{
    BannerState state;
    FakeRow row;
    Banner banner(
        state, row, [] { return QStringLiteral("/g/"); }, [] { return true; });
    QVERIFY(banner.BlankRow());
    // One load for each of the 20 cells, even though they all show the same file.
    QCOMPARE(row.loads, 20);
    QCOMPARE(row.cells(), QStringList(20, QStringLiteral("space.bmp")));

    // Real files: a folder without the blank glyph fails at cell 0 and draws nothing.
    GlyphFolder empty(QStringList{});
    // A new row holds null pictures, so a null one after the failed calls shows that nothing was
    // put there.
    RecordingRow pictures;
    Banner real(
        state, pictures, [&] { return empty.path(); }, [] { return true; });
    QVERIFY(!real.BlankRow());
    QVERIFY(!real.BlankCell(5));
    QVERIFY(pictures.picture(0).isNull());
}

void TestDrawing::sameContentIsNotRepainted()
{
    GlyphFolder folder;
    BannerState state;
    state.vantreltext = QStringLiteral("AB");
    RecordingRow row;
    Banner banner(
        state, row, [&] { return folder.path(); }, [] { return true; });
    banner.ShowChar(1, 1);
    banner.ShowChar(1, 1);
    banner.ShowChar(1, 1);
    // Only the first draw changes the cell, from no picture to A; the other two load equal
    // content.
    QCOMPARE(row.repaints, 1);
    banner.ShowChar(1, 2);
    QCOMPARE(row.repaints, 2);
}

// A core application without a GUI is enough, as the pictures are plain QImage objects and no
// window is opened.
QTEST_GUILESS_MAIN(TestDrawing)
#include "tst_drawing.moc"
