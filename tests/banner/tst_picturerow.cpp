#include "banner/picturerow.h"
#include "support/glyphfolder.h"

#include <QFile>
#include <QtTest>

// The real row remembers what each glyph file held last time; these check that what it
// remembers never stands in for what the file holds now.
class CountingRow : public PictureRow
{
public:
    QList<int> changed;

protected:
    void pictureChanged(int cellIndex) override { changed.append(cellIndex); }
};

class TestPictureRow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyDrawShowsWhatTheFileHoldsNow();
    void cellsNotDrawnKeepTheirPicture();
    void sameFileInAnotherCellIsNotRedecoded();
    void glyphLargerThanOneRead();
    void failedReadKeepsThePicture();
};

namespace {

QRgb pixel(const QImage &picture)
{
    return picture.isNull() ? 0 : picture.pixel(0, 0) | 0xff000000;
}

} // namespace

void TestPictureRow::everyDrawShowsWhatTheFileHoldsNow()
{
    GlyphFolder folder(QStringList{"A.bmp"});
    const QString path = folder.filePath("A.bmp");
    CountingRow row;
    // Back and forth between two contents, and the same content written again.
    const QRgb colours[] = {qRgb(1, 2, 3), qRgb(4, 5, 6), qRgb(1, 2, 3), qRgb(1, 2, 3), qRgb(4, 5, 6)};
    const int expectedChanges[] = {1, 2, 3, 3, 4};
    for (std::size_t i = 0; i < std::size(colours); ++i) {
        folder.write("A.bmp", colours[i]);
        QVERIFY(row.setCellPicture(4, path));
        QCOMPARE(pixel(row.picture(4)), colours[i]);
        QCOMPARE(row.changed.size(), expectedChanges[i]);
    }
}

void TestPictureRow::cellsNotDrawnKeepTheirPicture()
{
    GlyphFolder folder(QStringList{"A.bmp"});
    const QString path = folder.filePath("A.bmp");
    CountingRow row;
    folder.write("A.bmp", qRgb(10, 10, 10));
    QVERIFY(row.setCellPicture(0, path));
    QVERIFY(row.setCellPicture(1, path));
    folder.write("A.bmp", qRgb(20, 20, 20));
    QVERIFY(row.setCellPicture(1, path));
    QCOMPARE(pixel(row.picture(0)), qRgb(10, 10, 10));
    QCOMPARE(pixel(row.picture(1)), qRgb(20, 20, 20));
    // The first cell drawn again picks up the new content too.
    QVERIFY(row.setCellPicture(0, path));
    QCOMPARE(pixel(row.picture(0)), qRgb(20, 20, 20));
    QCOMPARE(row.changed, (QList<int>{0, 1, 1, 0}));
}

void TestPictureRow::sameFileInAnotherCellIsNotRedecoded()
{
    GlyphFolder folder(QStringList{"A.bmp"});
    const QString path = folder.filePath("A.bmp");
    CountingRow row;
    QVERIFY(row.setCellPicture(0, path));
    QVERIFY(row.setCellPicture(1, path));
    // One decoded picture, shared: its pixels live at one address.
    QCOMPARE(row.picture(0).constBits(), row.picture(1).constBits());
    QCOMPARE(row.changed, (QList<int>{0, 1}));
}

void TestPictureRow::glyphLargerThanOneRead()
{
    // About 90 KB on disk: more than the row reads at one go. The file stores its rows bottom
    // up, so a read cut short would lose the top half.
    GlyphFolder folder(QStringList{});
    QImage big(300, 100, QImage::Format_RGB32);
    big.fill(qRgb(0, 0, 200));
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 300; ++x)
            big.setPixel(x, y, qRgb(200, 0, 0));
    const QString path = folder.filePath("W.bmp");
    QVERIFY(big.save(path, "BMP"));
    QVERIFY(QFileInfo(path).size() > 64 * 1024);

    CountingRow row;
    QVERIFY(row.setCellPicture(2, path));
    const QImage &shown = row.picture(2);
    QCOMPARE(shown.size(), QSize(300, 100));
    QCOMPARE(shown.pixel(0, 0) | 0xff000000, qRgb(200, 0, 0));
    QCOMPARE(shown.pixel(299, 99) | 0xff000000, qRgb(0, 0, 200));

    // A small glyph after it still loads whole.
    folder.write("A.bmp", qRgb(7, 8, 9));
    QVERIFY(row.setCellPicture(2, folder.filePath("A.bmp")));
    QCOMPARE(row.picture(2).size(), QSize(20, 26));
    QCOMPARE(pixel(row.picture(2)), qRgb(7, 8, 9));
}

void TestPictureRow::failedReadKeepsThePicture()
{
    GlyphFolder folder(QStringList{"A.bmp"});
    const QString path = folder.filePath("A.bmp");
    CountingRow row;
    folder.write("A.bmp", qRgb(30, 30, 30));
    QVERIFY(row.setCellPicture(0, path));
    // Gone, then back with other content: what was remembered of it must not come back instead.
    folder.remove("A.bmp");
    QVERIFY(!row.setCellPicture(0, path));
    QCOMPARE(pixel(row.picture(0)), qRgb(30, 30, 30));
    QFile broken(path);
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("BM not a picture");
    broken.close();
    QVERIFY(!row.setCellPicture(0, path));
    QCOMPARE(pixel(row.picture(0)), qRgb(30, 30, 30));
    folder.write("A.bmp", qRgb(40, 40, 40));
    QVERIFY(row.setCellPicture(0, path));
    QCOMPARE(pixel(row.picture(0)), qRgb(40, 40, 40));
    QCOMPARE(row.changed, (QList<int>{0, 0}));
}

QTEST_GUILESS_MAIN(TestPictureRow)
#include "tst_picturerow.moc"
