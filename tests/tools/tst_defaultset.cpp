// SPDX-License-Identifier: MIT
#include "banner/banner.h"
#include "banner/picturerow.h"
#include "glyphchecks.h"
#include "glyphs/manifest.h"

#include <QDir>
#include <QRegularExpression>
#include <QtTest>

namespace {

const QString Folder = QStringLiteral(VANTREL_DEFAULT_GLYPHS "/");

QImage glyph(const QString &fileName)
{
    return QImage(Folder + fileName).convertToFormat(QImage::Format_RGB32);
}

} // namespace

// The set the build draws is what a first run points at.
class TestDefaultSet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void isComplete();
    void holdsLatin1AndTheCommonSigns();
    void bannerShowsItsGlyphs();
};

void TestDefaultSet::isComplete()
{
    verifyCompleteSet(Folder);
}

// Western European text shows out of the box: every Latin-1 character that has something to show,
// the typographic quotes and dashes, the euro, each in its code-point file. The folder holds
// nothing but glyph files.
void TestDefaultSet::holdsLatin1AndTheCommonSigns()
{
    QList<uint> wanted{0x60, 0x20AC, 0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2026};
    for (uint c = 0xA1; c <= 0xFF; ++c) {
        if (c != 0xAD) // the soft hyphen shows nothing
            wanted.append(c);
    }
    for (const uint c : wanted) {
        verifyGlyphFile(Folder + QString::asprintf("U+%04X.bmp", c), QSize(20, 26));
        if (QTest::currentTestFailed())
            return;
    }
    QVERIFY(glyph("U+00E9.bmp") != glyph("_e.bmp"));

    const QStringList named = expectedGlyphFiles();
    const QRegularExpression codePoint(QStringLiteral("^U\\+[0-9A-F]{4,6}\\.bmp$"));
    const QStringList files = QDir(Folder).entryList(QDir::Files | QDir::Hidden);
    // Beside the glyphs, only the manifest that says how they were drawn.
    for (const QString &name : files)
        QVERIFY2(named.contains(name) || codePoint.match(name).hasMatch() || name == GlyphManifest::FileName,
                 qPrintable(name));
}

// A short text entering from the right: after three frames its three characters stand in the last
// three cells, drawn from the default set's files, and the rest of the row is blank.
void TestDefaultSet::bannerShowsItsGlyphs()
{
    BannerState state;
    PictureRow row;
    Banner banner(
        state, row, [] { return Folder; },
        [&state] {
            state.vantreltext = QStringLiteral("Hi!");
            return true;
        });
    QCOMPARE(banner.Start(), Banner::StartResult::Started);
    for (int frame = 0; frame < 3; ++frame)
        QVERIFY(banner.Tick());

    const auto shown = [&](int cellIndex) {
        return row.picture(cellIndex).convertToFormat(QImage::Format_RGB32);
    };
    for (int cell = 0; cell < 17; ++cell)
        QCOMPARE(shown(cell), glyph("space.bmp"));
    QCOMPARE(shown(17), glyph("H.bmp"));
    QCOMPARE(shown(18), glyph("_i.bmp"));
    QCOMPARE(shown(19), glyph("!.bmp"));
    QVERIFY(glyph("H.bmp") != glyph("space.bmp"));
}

QTEST_MAIN(TestDefaultSet)
#include "tst_defaultset.moc"
