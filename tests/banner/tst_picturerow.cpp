// SPDX-License-Identifier: MIT
#include "banner/picturerow.h"
#include "support/glyphfolder.h"

#include <QBuffer>
#include <QFile>
#include <QtTest>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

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
    void replacedBetweenFramesShowsInEveryCell_data();
    void replacedBetweenFramesShowsInEveryCell();
    void unreadableInAFrameIsReadAgainInTheNext();
};

namespace {

QRgb pixel(const QImage &picture)
{
    return picture.isNull() ? 0 : picture.pixel(0, 0) | 0xff000000;
}

QByteArray bmpBytes(QRgb colour, QSize size)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "BMP");
    return bytes;
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

// Puts new content where root/glyphs/A.bmp was, in one of the ways a file changes on disk.
using Replace = std::function<bool(const QString &root, const QByteArray &content)>;

} // namespace

Q_DECLARE_METATYPE(Replace)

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

void TestPictureRow::replacedBetweenFramesShowsInEveryCell_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<Replace>("replace");

    // Same size, same time stamp, same inode: only the bytes tell.
    const Replace inPlace = [](const QString &root, const QByteArray &content) {
        const QByteArray path = native(root + "/glyphs/A.bmp");
        struct stat before;
        if (::stat(path.constData(), &before) != 0 || before.st_size != content.size())
            return false;
        const timespec times[2] = {before.st_atim, before.st_mtim};
        return writeBytes(QString::fromLocal8Bit(path), content) &&
               ::utimensat(AT_FDCWD, path.constData(), times, 0) == 0;
    };
    const auto row = [](const char *name, QSize size, const Replace &replace) {
        QTest::addRow("%s", name) << size << replace;
    };
    row("rewritten in place, same size and time", QSize(20, 26), inPlace);
    row("large picture rewritten in place", QSize(600, 600), inPlace);
    row("renamed over", QSize(20, 26), Replace([](const QString &root, const QByteArray &content) {
            return writeBytes(root + "/new.bmp", content) &&
                   ::rename(native(root + "/new.bmp").constData(),
                            native(root + "/glyphs/A.bmp").constData()) == 0;
        }));
    row("replaced by a link", QSize(20, 26), Replace([](const QString &root, const QByteArray &content) {
            return writeBytes(root + "/elsewhere.bmp", content) && QFile::remove(root + "/glyphs/A.bmp") &&
                   ::symlink("../elsewhere.bmp", native(root + "/glyphs/A.bmp").constData()) == 0;
        }));
    row("folder renamed away, another in its place", QSize(20, 26),
        Replace([](const QString &root, const QByteArray &content) {
            return QDir(root).rename("glyphs", "old") && QDir(root).mkdir("glyphs") &&
                   writeBytes(root + "/glyphs/A.bmp", content);
        }));
    row("folder replaced by a link to another", QSize(20, 26),
        Replace([](const QString &root, const QByteArray &content) {
            return QDir(root).rename("glyphs", "old") && QDir(root).mkdir("other") &&
                   writeBytes(root + "/other/A.bmp", content) &&
                   ::symlink("other", native(root + "/glyphs").constData()) == 0;
        }));
}

// A frame reads each file once for all the cells that show it; the next frame reads it again,
// whichever way the file or its folder was replaced in between.
void TestPictureRow::replacedBetweenFramesShowsInEveryCell()
{
    QFETCH(QSize, size);
    QFETCH(Replace, replace);
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkdir("glyphs"));
    const QString path = root.filePath("glyphs/A.bmp");
    QVERIFY(writeBytes(path, bmpBytes(qRgb(1, 1, 1), size)));

    CountingRow row;
    const auto frame = [&] {
        row.beginFrame();
        for (int cell : {3, 7, 9})
            QVERIFY(row.setCellPicture(cell, path));
        row.endFrame();
    };
    frame();
    QCOMPARE(pixel(row.picture(3)), qRgb(1, 1, 1));
    QCOMPARE(row.picture(3).constBits(), row.picture(9).constBits());
    frame(); // unchanged: nothing to repaint
    QCOMPARE(row.changed.size(), 3);

    QVERIFY(replace(root.path(), bmpBytes(qRgb(2, 2, 2), size)));
    frame();
    for (int cell : {3, 7, 9})
        QCOMPARE(pixel(row.picture(cell)), qRgb(2, 2, 2));
    QCOMPARE(row.changed, (QList<int>{3, 7, 9, 3, 7, 9}));
}

void TestPictureRow::unreadableInAFrameIsReadAgainInTheNext()
{
    GlyphFolder folder(QStringList{"A.bmp"});
    const QString path = folder.filePath("A.bmp");
    CountingRow row;
    folder.write("A.bmp", qRgb(50, 50, 50));
    QVERIFY(row.setCellPicture(0, path));
    folder.remove("A.bmp");
    row.beginFrame();
    QVERIFY(!row.setCellPicture(0, path));
    QVERIFY(!row.setCellPicture(1, path));
    row.endFrame();
    QCOMPARE(pixel(row.picture(0)), qRgb(50, 50, 50));
    QVERIFY(row.picture(1).isNull());
    folder.write("A.bmp", qRgb(60, 60, 60));
    row.beginFrame();
    QVERIFY(row.setCellPicture(1, path));
    QVERIFY(row.setCellPicture(0, path));
    row.endFrame();
    QCOMPARE(pixel(row.picture(0)), qRgb(60, 60, 60));
    QCOMPARE(pixel(row.picture(1)), qRgb(60, 60, 60));
}

QTEST_GUILESS_MAIN(TestPictureRow)
#include "tst_picturerow.moc"
