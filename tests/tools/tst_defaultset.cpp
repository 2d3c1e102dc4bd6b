#include "banner/banner.h"
#include "banner/picturerow.h"
#include "glyphchecks.h"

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
    void bannerShowsItsGlyphs();
};

void TestDefaultSet::isComplete()
{
    verifyCompleteSet(Folder);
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
