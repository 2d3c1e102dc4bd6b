// SPDX-License-Identifier: MIT
#include "banner/picturerow.h"
#include "support/glyphfolder.h"

#include <QBuffer>
#include <QFile>
#include <QtTest>

#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

// The real row remembers what each glyph file held last time; these check that what it
// remembers never stands in for what the file holds now.
class CountingRow : public PictureRow
{
public:
    using PictureRow::PictureRow;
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
    void folderGoneFailsEveryLoad_data();
    void folderGoneFailsEveryLoad();
    void unchangedFilesAreNotReadAgain();
    void nameOfAnotherCaseIsLookedAtAgain();
    void sharedMappingWritesShowAtEveryDraw();
    void lostReportsMakeEveryFileReadAgain();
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

// Whether the kernel reports every change to files in this folder; elsewhere the row reads every
// file at every draw, and what it skips cannot be checked here.
bool changesAreReported(const QString &folder)
{
    struct statfs info;
    if (::statfs(native(folder).constData(), &info) != 0)
        return false;
    switch (static_cast<unsigned long>(info.f_type)) {
    case 0xEF53UL:     // ext4
    case 0x01021994UL: // tmpfs
    case 0x58465342UL: // xfs
    case 0x9123683EUL: // btrfs
        return true;
    default:
        return false;
    }
}

// Writes over the start of a file through a shared mapping: no write call, so nothing reported.
class Mapping
{
public:
    explicit Mapping(const QString &path)
    {
        const int fd = ::open(native(path).constData(), O_RDWR | O_CLOEXEC);
        struct stat info;
        if (fd >= 0 && ::fstat(fd, &info) == 0) {
            m_size = std::size_t(info.st_size);
            void *at = ::mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            m_data = at == MAP_FAILED ? nullptr : static_cast<char *>(at);
        }
        if (fd >= 0)
            ::close(fd); // the mapping outlives the descriptor
    }
    ~Mapping()
    {
        if (m_data)
            ::munmap(m_data, m_size);
    }
    bool write(const QByteArray &bytes)
    {
        if (!m_data || std::size_t(bytes.size()) != m_size)
            return false;
        std::memcpy(m_data, bytes.constData(), m_size);
        return true;
    }

private:
    char *m_data = nullptr;
    std::size_t m_size = 0;
};

} // namespace

Q_DECLARE_METATYPE(Replace)
Q_DECLARE_METATYPE(ChangeReports::Use)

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
    QTest::addColumn<Replace>("prepare");
    QTest::addColumn<Replace>("replace");
    QTest::addColumn<ChangeReports::Use>("reports");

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
    const auto row = [](const char *name, QSize size, const Replace &replace, const Replace &prepare = {}) {
        // With the kernel's reports, and as on a file system that gives none.
        QTest::addRow("%s", name) << size << prepare << replace << ChangeReports::Use::WhereReliable;
        QTest::addRow("%s, no reports", name) << size << prepare << replace << ChangeReports::Use::Never;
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
    // Only the folder's path tells: the folder itself was neither moved nor changed.
    row("folder's parent renamed away, another in its place", QSize(20, 26),
        Replace([](const QString &root, const QByteArray &content) {
            QDir parent(root);
            return parent.cdUp() && parent.rename(QFileInfo(root).fileName(), "old-parent") &&
                   parent.mkpath(QFileInfo(root).fileName() + "/glyphs") &&
                   writeBytes(root + "/glyphs/A.bmp", content);
        }));
    row("removed, then written anew", QSize(20, 26),
        Replace([](const QString &root, const QByteArray &content) {
            return QFile::remove(root + "/glyphs/A.bmp") && writeBytes(root + "/glyphs/A.bmp", content);
        }));
    // Written under another name in another folder: the same file, so nothing happens to its name.
    const Replace hardLink = [](const QString &root, const QByteArray &) {
        return ::link(native(root + "/glyphs/A.bmp").constData(), native(root + "/same.bmp").constData()) ==
               0;
    };
    row("written through a hard link elsewhere", QSize(20, 26),
        Replace([](const QString &root, const QByteArray &content) {
            return writeBytes(root + "/same.bmp", content);
        }),
        hardLink);
    // A link read all along, through a link to a folder that is then pointed at another folder:
    // nothing happens to the glyph folder, nor to the file it led to.
    const Replace linkAway = [](const QString &root, const QByteArray &) {
        return QDir(root).mkdir("one") && QDir(root).mkdir("two") &&
               QFile::rename(root + "/glyphs/A.bmp", root + "/one/A.bmp") &&
               ::symlink("one", native(root + "/current").constData()) == 0 &&
               ::symlink("../current/A.bmp", native(root + "/glyphs/A.bmp").constData()) == 0;
    };
    row("a link through a link to a folder, pointed elsewhere", QSize(20, 26),
        Replace([](const QString &root, const QByteArray &content) {
            return writeBytes(root + "/two/A.bmp", content) &&
                   ::symlink("two", native(root + "/next").constData()) == 0 &&
                   ::rename(native(root + "/next").constData(), native(root + "/current").constData()) == 0;
        }),
        linkAway);
}

// A frame reads each file once for all the cells that show it; the next frame reads it again,
// whichever way the file or its folder was replaced in between.
void TestPictureRow::replacedBetweenFramesShowsInEveryCell()
{
    QFETCH(QSize, size);
    QFETCH(Replace, prepare);
    QFETCH(Replace, replace);
    QFETCH(ChangeReports::Use, reports);
    // One level down, so that the folder's parent can be replaced too.
    QTemporaryDir base;
    const QString root = base.filePath("top");
    QVERIFY(QDir(base.path()).mkpath("top/glyphs"));
    const QString path = root + "/glyphs/A.bmp";
    QVERIFY(writeBytes(path, bmpBytes(qRgb(1, 1, 1), size)));
    if (prepare)
        QVERIFY(prepare(root, {}));

    CountingRow row(reports);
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

    QVERIFY(replace(root, bmpBytes(qRgb(2, 2, 2), size)));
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

void TestPictureRow::folderGoneFailsEveryLoad_data()
{
    QTest::addColumn<ChangeReports::Use>("reports");
    QTest::newRow("reports") << ChangeReports::Use::WhereReliable;
    QTest::newRow("no reports") << ChangeReports::Use::Never;
}

// The folder's parent renamed with nothing put in its place: the folder itself neither moved nor
// changed, but its path names nothing now, and nothing known of its files may stand in for them.
void TestPictureRow::folderGoneFailsEveryLoad()
{
    QFETCH(ChangeReports::Use, reports);
    QTemporaryDir base;
    QVERIFY(QDir(base.path()).mkpath("top/glyphs"));
    const QString a = base.filePath("top/glyphs/A.bmp"), b = base.filePath("top/glyphs/B.bmp");
    QVERIFY(writeBytes(a, bmpBytes(qRgb(1, 1, 1), QSize(20, 26))));
    QVERIFY(writeBytes(b, bmpBytes(qRgb(2, 2, 2), QSize(20, 26))));
    CountingRow row(reports);
    QVERIFY(row.setCellPicture(0, a));
    QVERIFY(row.setCellPicture(1, b));
    QVERIFY(QDir(base.path()).rename("top", "gone"));
    QVERIFY(!row.setCellPicture(0, b));
    QVERIFY(!row.setCellPicture(1, a));
    QCOMPARE(pixel(row.picture(0)), qRgb(1, 1, 1));
    QCOMPARE(pixel(row.picture(1)), qRgb(2, 2, 2));
    // Back where it was: the same folder, read afresh.
    QVERIFY(QDir(base.path()).rename("gone", "top"));
    QVERIFY(row.setCellPicture(0, b));
    QCOMPARE(pixel(row.picture(0)), qRgb(2, 2, 2));
}

// A file nothing was done to is not read again: not for another cell, nor in a later frame. Any
// change to it or to its name brings it back at the next draw.
void TestPictureRow::unchangedFilesAreNotReadAgain()
{
    GlyphFolder folder(QStringList{"A.bmp", "B.bmp"});
    if (!changesAreReported(folder.path()))
        QSKIP("the temporary folder's file system reports no changes: every file is read at every draw");
    const QString a = folder.filePath("A.bmp"), b = folder.filePath("B.bmp");
    const QString missing = folder.filePath("U+0416.bmp");
    CountingRow row;
    const auto frame = [&] {
        const CellRow::Frame scope(row);
        QVERIFY(row.setCellPicture(0, a));
        QVERIFY(row.setCellPicture(1, b));
        QVERIFY(row.setCellPicture(2, a));
        row.setCellPicture(3, missing);
    };
    frame();
    QCOMPARE(row.fileReads(), 3u); // A, B and the file that is not there
    for (int i = 0; i < 5; ++i)
        frame();
    QCOMPARE(row.fileReads(), 3u);
    QCOMPARE(folder.nameOf(row.picture(2)), QStringLiteral("A.bmp"));
    QCOMPARE(folder.nameOf(row.picture(1)), QStringLiteral("B.bmp"));

    // A file put under the missing name, whole, by renaming it there.
    QVERIFY(writeBytes(folder.filePath("new"), bmpBytes(qRgb(9, 9, 9), QSize(20, 26))));
    QVERIFY(QFile::rename(folder.filePath("new"), missing));
    frame();
    QCOMPARE(pixel(row.picture(3)), qRgb(9, 9, 9));
    QCOMPARE(row.fileReads(), 4u);
    frame();
    QCOMPARE(row.fileReads(), 4u);

    // Its permissions changed: read once more, and left alone again after that.
    QVERIFY(QFile::setPermissions(b, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    frame();
    frame();
    QCOMPARE(row.fileReads(), 5u);

    // Opened by someone else, who may write it at any time without a report: read at every draw.
    {
        QFile reader(a);
        QVERIFY(reader.open(QIODevice::ReadOnly));
    }
    for (int i = 0; i < 3; ++i)
        frame();
    QCOMPARE(row.fileReads(), 8u);

    // Where no reports are used, every file is read at every draw.
    CountingRow plain(ChangeReports::Use::Never);
    for (int i = 0; i < 3; ++i) {
        const CellRow::Frame scope(plain);
        QVERIFY(plain.setCellPicture(0, a));
        QVERIFY(plain.setCellPicture(1, a));
        QVERIFY(plain.setCellPicture(2, b));
    }
    QCOMPARE(plain.fileReads(), 6u);
}

// Where a folder ignores letter case (FAT, exFAT, case-folding folders), a file put there as
// "u+0416.bmp" is what opening "U+0416.bmp" finds; so such a name has the file looked at again.
void TestPictureRow::nameOfAnotherCaseIsLookedAtAgain()
{
    GlyphFolder folder(QStringList{"A.bmp"});
    if (!changesAreReported(folder.path()))
        QSKIP("the temporary folder's file system reports no changes: every file is read at every draw");
    const QString missing = folder.filePath("U+0416.bmp");
    CountingRow row;
    QVERIFY(!row.setCellPicture(0, missing));
    QVERIFY(!row.setCellPicture(0, missing));
    QCOMPARE(row.fileReads(), 1u);
    QVERIFY(writeBytes(folder.filePath("u+0416.bmp"), bmpBytes(qRgb(3, 3, 3), QSize(20, 26))));
    row.setCellPicture(0, missing);
    QCOMPARE(row.fileReads(), 2u);
}

// A shared mapping writes a file with no write call and no report of it: a file mapped after the
// row read it shows every write made through the mapping, at the next draw.
void TestPictureRow::sharedMappingWritesShowAtEveryDraw()
{
    QTemporaryDir root;
    const QString path = root.filePath("A.bmp");
    QVERIFY(writeBytes(path, bmpBytes(qRgb(1, 1, 1), QSize(20, 26))));
    CountingRow row;
    QVERIFY(row.setCellPicture(0, path));
    QCOMPARE(pixel(row.picture(0)), qRgb(1, 1, 1));
    QVERIFY(row.setCellPicture(0, path));
    Mapping mapping(path);
    for (const QRgb colour : {qRgb(2, 2, 2), qRgb(3, 3, 3), qRgb(4, 4, 4)}) {
        QVERIFY(mapping.write(bmpBytes(colour, QSize(20, 26))));
        QVERIFY(row.setCellPicture(0, path));
        QCOMPARE(pixel(row.picture(0)), colour);
    }
}

// Reports that were lost when the kernel's queue overflowed cannot vouch for any file.
void TestPictureRow::lostReportsMakeEveryFileReadAgain()
{
    QTemporaryDir root;
    if (!changesAreReported(root.path()))
        QSKIP("the temporary folder's file system reports no changes");
    QFile limitFile(QStringLiteral("/proc/sys/fs/inotify/max_queued_events"));
    const int limit = limitFile.open(QIODevice::ReadOnly) ? limitFile.readAll().trimmed().toInt() : 0;
    if (limit <= 0 || limit > 200000)
        QSKIP("the kernel's queue of reports is too long to fill here");
    const QString path = root.filePath("A.bmp");
    QVERIFY(writeBytes(path, bmpBytes(qRgb(1, 1, 1), QSize(20, 26))));
    CountingRow row;
    QVERIFY(row.setCellPicture(0, path));
    QVERIFY(row.setCellPicture(0, path));
    QCOMPARE(row.fileReads(), 1u);

    // Fill the queue with names the row never reads, then change the file: that report is lost.
    const QByteArray folder = native(root.path()) + '/';
    for (int i = 0; i <= limit; ++i) {
        const int fd =
            ::open((folder + "x" + QByteArray::number(i)).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
    QVERIFY(writeBytes(path, bmpBytes(qRgb(2, 2, 2), QSize(20, 26))));
    QVERIFY(row.setCellPicture(0, path));
    QCOMPARE(pixel(row.picture(0)), qRgb(2, 2, 2));
}

QTEST_GUILESS_MAIN(TestPictureRow)
#include "tst_picturerow.moc"
