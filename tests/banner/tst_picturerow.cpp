// SPDX-License-Identifier: MIT
#include "banner/picturerow.h"
#include "support/glyphfolder.h"
#include "support/testfiles.h"

#include <QBuffer>
#include <QFile>
#include <QScopeGuard>
#include <QtTest>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <linux/aio_abi.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

// The real row remembers what each glyph file held last time; these check that what it
// remembers never stands in for what the file holds now, however the file was changed.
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
    void folderGoneFailsEveryLoad();
    void eachFileIsReadOnceAFrame();
    void missingNameIsLookedUpAtEveryDraw();
    void sharedMappingWritesShowAtTheNextFrame_data();
    void sharedMappingWritesShowAtTheNextFrame();
    void writesThroughADescriptorOpenedBeforeShow_data();
    void writesThroughADescriptorOpenedBeforeShow();
    void fileMountedOverTheNameShows();
    void replacedFilesAreNotKeptOpen();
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

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

// Puts new content where root/glyphs/A.bmp was, in one of the ways a file changes on disk.
using Replace = std::function<bool(const QString &root, const QByteArray &content)>;

// Does something to the folder of root/glyphs/A.bmp, or to the row, between two frames.
using Disturb = std::function<bool(const QString &folder, PictureRow &row)>;

// Writes over a file through a shared mapping: no write call at all.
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
Q_DECLARE_METATYPE(Disturb)
Q_DECLARE_METATYPE(std::function<int(int, const QByteArray &)>)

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

    // Same size, same time stamp, same inode: only the bytes tell.
    const Replace inPlace = [](const QString &root, const QByteArray &content) {
        const QByteArray path = native(root + "/glyphs/A.bmp");
        struct stat before;
        if (::stat(path.constData(), &before) != 0 || before.st_size != content.size())
            return false;
        const timespec times[2] = {before.st_atim, before.st_mtim};
        return writeFile(QString::fromLocal8Bit(path), content) &&
               ::utimensat(AT_FDCWD, path.constData(), times, 0) == 0;
    };
    const auto row = [](const char *name, QSize size, const Replace &replace, const Replace &prepare = {}) {
        QTest::addRow("%s", name) << size << prepare << replace;
    };
    row("rewritten in place, same size and time", QSize(20, 26), inPlace);
    row("large picture rewritten in place", QSize(600, 600), inPlace);
    row("renamed over", QSize(20, 26), Replace([](const QString &root, const QByteArray &content) {
            return writeFile(root + "/new.bmp", content) &&
                   ::rename(native(root + "/new.bmp").constData(),
                            native(root + "/glyphs/A.bmp").constData()) == 0;
        }));
    row("replaced by a link", QSize(20, 26), Replace([](const QString &root, const QByteArray &content) {
            return writeFile(root + "/elsewhere.bmp", content) && QFile::remove(root + "/glyphs/A.bmp") &&
                   ::symlink("../elsewhere.bmp", native(root + "/glyphs/A.bmp").constData()) == 0;
        }));
    row("folder renamed away, another in its place", QSize(20, 26),
        Replace([](const QString &root, const QByteArray &content) {
            return QDir(root).rename("glyphs", "old") && QDir(root).mkdir("glyphs") &&
                   writeFile(root + "/glyphs/A.bmp", content);
        }));
    row("folder replaced by a link to another", QSize(20, 26),
        Replace([](const QString &root, const QByteArray &content) {
            return QDir(root).rename("glyphs", "old") && QDir(root).mkdir("other") &&
                   writeFile(root + "/other/A.bmp", content) &&
                   ::symlink("other", native(root + "/glyphs").constData()) == 0;
        }));
    // Only the folder's path tells: the folder itself was neither moved nor changed.
    row("folder's parent renamed away, another in its place", QSize(20, 26),
        Replace([](const QString &root, const QByteArray &content) {
            QDir parent(root);
            return parent.cdUp() && parent.rename(QFileInfo(root).fileName(), "old-parent") &&
                   parent.mkpath(QFileInfo(root).fileName() + "/glyphs") &&
                   writeFile(root + "/glyphs/A.bmp", content);
        }));
    row("removed, then written anew", QSize(20, 26),
        Replace([](const QString &root, const QByteArray &content) {
            return QFile::remove(root + "/glyphs/A.bmp") && writeFile(root + "/glyphs/A.bmp", content);
        }));
    // Written under another name in another folder: the same file, so nothing happens to its name.
    const Replace hardLink = [](const QString &root, const QByteArray &) {
        return ::link(native(root + "/glyphs/A.bmp").constData(), native(root + "/same.bmp").constData()) ==
               0;
    };
    row("written through a hard link elsewhere", QSize(20, 26),
        Replace([](const QString &root, const QByteArray &content) {
            return writeFile(root + "/same.bmp", content);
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
            return writeFile(root + "/two/A.bmp", content) &&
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
    // One level down, so that the folder's parent can be replaced too.
    QTemporaryDir base;
    const QString root = base.filePath("top");
    QVERIFY(QDir(base.path()).mkpath("top/glyphs"));
    const QString path = root + "/glyphs/A.bmp";
    QVERIFY(writeFile(path, bmpBytes(qRgb(1, 1, 1), size)));
    if (prepare)
        QVERIFY(prepare(root, {}));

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

// The folder's parent renamed with nothing put in its place: the folder itself neither moved nor
// changed, but its path names nothing now, and nothing known of its files may stand in for them.
void TestPictureRow::folderGoneFailsEveryLoad()
{
    QTemporaryDir base;
    QVERIFY(QDir(base.path()).mkpath("top/glyphs"));
    const QString a = base.filePath("top/glyphs/A.bmp"), b = base.filePath("top/glyphs/B.bmp");
    QVERIFY(writeFile(a, bmpBytes(qRgb(1, 1, 1), QSize(20, 26))));
    QVERIFY(writeFile(b, bmpBytes(qRgb(2, 2, 2), QSize(20, 26))));
    CountingRow row;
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

// Each frame reads every file it shows once, however many cells show it and whatever was done to
// the file or its folder since; a file that comes back the same is not painted again.
void TestPictureRow::eachFileIsReadOnceAFrame()
{
    GlyphFolder folder(QStringList{"A.bmp", "B.bmp"});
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
    QCOMPARE(row.fileReads(), 18u);
    QCOMPARE(folder.nameOf(row.picture(2)), QStringLiteral("A.bmp"));
    QCOMPARE(folder.nameOf(row.picture(1)), QStringLiteral("B.bmp"));
    QCOMPARE(row.changed, (QList<int>{0, 1, 2}));

    // A file put under the missing name, whole, by renaming it there.
    QVERIFY(writeFile(folder.filePath("new"), bmpBytes(qRgb(9, 9, 9), QSize(20, 26))));
    QVERIFY(QFile::rename(folder.filePath("new"), missing));
    frame();
    QCOMPARE(pixel(row.picture(3)), qRgb(9, 9, 9));
    QCOMPARE(row.fileReads(), 21u);

    // Permissions changed, a file opened by someone else: read once a frame all the same.
    QVERIFY(QFile::setPermissions(b, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    {
        QFile reader(a);
        QVERIFY(reader.open(QIODevice::ReadOnly));
    }
    frame();
    QCOMPARE(row.fileReads(), 24u);
    QCOMPARE(row.changed, (QList<int>{0, 1, 2, 3}));
}

// A name with no file is looked up at every draw. Where a folder ignores letter case (FAT, exFAT,
// case-folding folders), a file put there as "u+0416.bmp" is what opening "U+0416.bmp" finds.
void TestPictureRow::missingNameIsLookedUpAtEveryDraw()
{
    GlyphFolder folder(QStringList{"A.bmp"});
    const QString missing = folder.filePath("U+0416.bmp");
    CountingRow row;
    QVERIFY(!row.setCellPicture(0, missing));
    QVERIFY(!row.setCellPicture(0, missing));
    QCOMPARE(row.fileReads(), 2u);
    QVERIFY(writeFile(folder.filePath("u+0416.bmp"), bmpBytes(qRgb(3, 3, 3), QSize(20, 26))));
    row.setCellPicture(0, missing);
    QCOMPARE(row.fileReads(), 3u);
    QVERIFY(writeFile(missing, bmpBytes(qRgb(4, 4, 4), QSize(20, 26))));
    QVERIFY(row.setCellPicture(0, missing));
    QCOMPARE(pixel(row.picture(0)), qRgb(4, 4, 4));
}

void TestPictureRow::sharedMappingWritesShowAtTheNextFrame_data()
{
    QTest::addColumn<Disturb>("between");

    QTest::newRow("nothing in between") << Disturb([](const QString &, PictureRow &) { return true; });
    QTest::newRow("folder touched") << Disturb([](const QString &folder, PictureRow &) {
        return ::utimensat(AT_FDCWD, native(folder).constData(), nullptr, 0) == 0;
    });
    QTest::newRow("folder's permissions changed") << Disturb(
        [](const QString &folder, PictureRow &) { return ::chmod(native(folder).constData(), 0750) == 0; });
    QTest::newRow("a name of another case made and removed")
        << Disturb([](const QString &folder, PictureRow &) {
               return writeFile(folder + "/a.BMP", "x") && QFile::remove(folder + "/a.BMP");
           });
    QTest::newRow("moved out of the folder and back") << Disturb([](const QString &folder, PictureRow &) {
        return QFile::rename(folder + "/A.bmp", folder + "/../A.bmp") &&
               QFile::rename(folder + "/../A.bmp", folder + "/A.bmp");
    });
    // More than a queue of change reports holds (16,384 by default on Linux).
    QTest::newRow("a flood of names made in the folder") << Disturb([](const QString &folder, PictureRow &) {
        const QByteArray prefix = native(folder) + "/x";
        for (int i = 0; i < 17000; ++i) {
            const int fd =
                ::open((prefix + QByteArray::number(i)).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
            if (fd < 0)
                return false;
            ::close(fd);
        }
        return true;
    });
    QTest::newRow("a file of another folder drawn") << Disturb([](const QString &folder, PictureRow &row) {
        const QString other = folder + "/../other.bmp";
        return writeFile(other, bmpBytes(qRgb(9, 9, 9), QSize(20, 26))) && row.setCellPicture(1, other);
    });
}

// A shared mapping writes a file with no write call. Every write through it shows at the next
// frame, before and after anything else done to the file, its name or its folder.
void TestPictureRow::sharedMappingWritesShowAtTheNextFrame()
{
    QFETCH(Disturb, between);
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkdir("glyphs"));
    const QString folder = root.filePath("glyphs");
    const QString path = folder + "/A.bmp";
    QVERIFY(writeFile(path, bmpBytes(qRgb(1, 1, 1), QSize(20, 26))));
    CountingRow row;
    QVERIFY(row.setCellPicture(0, path));
    QCOMPARE(pixel(row.picture(0)), qRgb(1, 1, 1));
    Mapping mapping(path);
    QVERIFY(mapping.write(bmpBytes(qRgb(2, 2, 2), QSize(20, 26))));
    QVERIFY(row.setCellPicture(0, path));
    QCOMPARE(pixel(row.picture(0)), qRgb(2, 2, 2));
    QVERIFY(between(folder, row));
    QVERIFY(row.setCellPicture(0, path));
    QCOMPARE(pixel(row.picture(0)), qRgb(2, 2, 2));
    for (const QRgb colour : {qRgb(3, 3, 3), qRgb(4, 4, 4)}) {
        QVERIFY(mapping.write(bmpBytes(colour, QSize(20, 26))));
        QVERIFY(row.setCellPicture(0, path));
        QCOMPARE(pixel(row.picture(0)), colour);
    }
}

namespace {

// Writes bytes at the start of the file open as fd through Linux's own asynchronous I/O, and waits
// for it: -1 when this kernel has none to give.
int aioWrite(int fd, const QByteArray &bytes)
{
    aio_context_t context = 0;
    if (::syscall(SYS_io_setup, 1, &context) != 0)
        return -1;
    iocb request{};
    request.aio_fildes = std::uint32_t(fd);
    request.aio_lio_opcode = IOCB_CMD_PWRITE;
    request.aio_buf = std::uint64_t(quintptr(bytes.constData()));
    request.aio_nbytes = std::uint64_t(bytes.size());
    iocb *requests[] = {&request};
    io_event done{};
    const bool written = ::syscall(SYS_io_submit, context, 1, requests) == 1 &&
                         ::syscall(SYS_io_getevents, context, 1, 1, &done, nullptr) == 1 &&
                         done.res == bytes.size();
    ::syscall(SYS_io_destroy, context);
    return written ? 1 : 0;
}

} // namespace

void TestPictureRow::writesThroughADescriptorOpenedBeforeShow_data()
{
    // Writes bytes over the file open as fd: 1 written, 0 failed, -1 not possible here.
    QTest::addColumn<std::function<int(int, const QByteArray &)>>("write");
    QTest::newRow("pwrite") << std::function<int(int, const QByteArray &)>(
        [](int fd, const QByteArray &bytes) {
            return ::pwrite(fd, bytes.constData(), std::size_t(bytes.size()), 0) == bytes.size() ? 1 : 0;
        });
    QTest::newRow("Linux AIO (io_submit)") << std::function<int(int, const QByteArray &)>(aioWrite);
    QTest::newRow("a shared mapping of it")
        << std::function<int(int, const QByteArray &)>([](int fd, const QByteArray &bytes) {
               void *at =
                   ::mmap(nullptr, std::size_t(bytes.size()), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
               if (at == MAP_FAILED)
                   return 0;
               std::memcpy(at, bytes.constData(), std::size_t(bytes.size()));
               ::munmap(at, std::size_t(bytes.size()));
               return 1;
           });
}

// A program that opened a glyph file before the banner first read it writes it through that
// descriptor: each write shows at the next frame.
void TestPictureRow::writesThroughADescriptorOpenedBeforeShow()
{
    using Write = std::function<int(int, const QByteArray &)>;
    QFETCH(Write, write);
    GlyphFolder folder(QStringList{"A.bmp"});
    const QString path = folder.filePath("A.bmp");
    QVERIFY(writeFile(path, bmpBytes(qRgb(1, 1, 1), QSize(20, 26))));
    const int fd = ::open(native(path).constData(), O_RDWR | O_CLOEXEC);
    QVERIFY(fd >= 0);
    const auto closing = qScopeGuard([fd] { ::close(fd); });
    CountingRow row;
    QVERIFY(row.setCellPicture(0, path));
    QCOMPARE(pixel(row.picture(0)), qRgb(1, 1, 1));
    for (const QRgb colour : {qRgb(2, 2, 2), qRgb(3, 3, 3)}) {
        const int written = write(fd, bmpBytes(colour, QSize(20, 26)));
        if (written < 0)
            QSKIP("this kernel gives no asynchronous I/O (io_setup failed)");
        QCOMPARE(written, 1);
        const CellRow::Frame frame(row);
        QVERIFY(row.setCellPicture(0, path));
        QVERIFY(row.setCellPicture(5, path));
        QCOMPARE(pixel(row.picture(0)), colour);
        QCOMPARE(pixel(row.picture(5)), colour);
    }
}

// Another file mounted over a glyph's name, written while mounted, and the mount taken away: each
// shows at the next frame.
void TestPictureRow::fileMountedOverTheNameShows()
{
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkdir("glyphs"));
    const QString path = root.filePath("glyphs/A.bmp"), other = root.filePath("other.bmp");
    QVERIFY(writeFile(path, bmpBytes(qRgb(1, 1, 1), QSize(20, 26))));
    QVERIFY(writeFile(other, bmpBytes(qRgb(2, 2, 2), QSize(20, 26))));
    CountingRow row;
    QVERIFY(row.setCellPicture(0, path));
    QCOMPARE(pixel(row.picture(0)), qRgb(1, 1, 1));

    if (::mount(native(other).constData(), native(path).constData(), nullptr, MS_BIND, nullptr) != 0) {
        const QByteArray reason = QByteArray("cannot bind-mount a file here: ") + std::strerror(errno);
        QSKIP(reason.constData());
    }
    bool mounted = true;
    const auto unmount = [&] {
        mounted = mounted && ::umount2(native(path).constData(), MNT_DETACH) != 0;
        return !mounted;
    };
    const auto cleanup = qScopeGuard([&] { unmount(); });
    QVERIFY(row.setCellPicture(0, path));
    QCOMPARE(pixel(row.picture(0)), qRgb(2, 2, 2));
    Mapping mapping(other);
    QVERIFY(mapping.write(bmpBytes(qRgb(3, 3, 3), QSize(20, 26))));
    QVERIFY(row.setCellPicture(0, path));
    QCOMPARE(pixel(row.picture(0)), qRgb(3, 3, 3));
    QVERIFY(unmount());
    QVERIFY(row.setCellPicture(0, path));
    QCOMPARE(pixel(row.picture(0)), qRgb(1, 1, 1));
}

namespace {

// How many descriptors of this process are open on a file of that name, whether or not the file is
// still in its folder.
int descriptorsOn(const QString &name)
{
    const QDir fds(QStringLiteral("/proc/self/fd"));
    int count = 0;
    for (const QString &fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = QFile::symLinkTarget(fds.filePath(fd));
        count += target.endsWith(u'/' + name) || target.endsWith(u'/' + name + QStringLiteral(" (deleted)"));
    }
    return count;
}

} // namespace

// A file replaced on disk is let go of once its new one has been read, and a name that leads to
// nothing holds nothing open.
void TestPictureRow::replacedFilesAreNotKeptOpen()
{
    GlyphFolder folder(QStringList{"A.bmp"});
    const QString path = folder.filePath("A.bmp");
    CountingRow row;
    for (int i = 1; i <= 5; ++i) {
        QVERIFY(writeFile(folder.filePath("next"), bmpBytes(qRgb(i, i, i), QSize(20, 26))));
        QCOMPARE(::rename(native(folder.filePath("next")).constData(), native(path).constData()), 0);
        QVERIFY(row.setCellPicture(0, path));
        QCOMPARE(pixel(row.picture(0)), qRgb(i, i, i));
    }
    QVERIFY2(descriptorsOn("A.bmp") <= 1, qPrintable(QString::number(descriptorsOn("A.bmp"))));
    folder.remove("A.bmp");
    QVERIFY(!row.setCellPicture(0, path));
    QCOMPARE(descriptorsOn("A.bmp"), 0);
}

QTEST_GUILESS_MAIN(TestPictureRow)
#include "tst_picturerow.moc"
