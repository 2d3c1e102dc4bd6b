// SPDX-License-Identifier: MIT
#include "banner/glyphname.h"
#include "probes.h"
#include "support/formfixture.h"
#include "text/filechannel.h"

#include <QPlainTextEdit>
#include <QRandomGenerator>

#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;
using namespace probes;

// Glyph files and picture folders that are not what they should be. The rules: a character whose
// file cannot be read as a picture leaves its cell as it was and the banner goes on; a blank glyph
// that cannot be read makes Start stop at once; nothing crashes, hangs or runs out of memory.
class TestHostileGlyphs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void glyphFile_data();
    void glyphFile();
    void largeGlyphsKeepMemoryBounded();
    void folderChangesWhileRunning_data();
    void folderChangesWhileRunning();

private:
    QTemporaryDir m_settingsDir;
};

namespace {

enum class Outcome {
    Refused, // the file is no picture: the cell keeps what it showed
    Either,  // the decoder may make something of it: any picture, or none
};

// Puts something hostile at path, where a glyph file belongs. False when it could not be made.
using MakeHostile = std::function<bool(const QString &path)>;

struct Hostile
{
    const char *name;
    Outcome outcome;
    MakeHostile make;
    bool deniedByPermissionsOnly = false; // no obstacle to root
};

QByteArray validGlyph()
{
    return solidPicture(qRgb(200, 10, 10));
}

// A file of these bytes.
MakeHostile bytes(const QByteArray &content)
{
    return [content](const QString &path) { return writeFile(path, content); };
}

MakeHostile symlinkTo(const QByteArray &target)
{
    return [target](const QString &path) {
        return ::symlink(target.constData(), QFile::encodeName(path).constData()) == 0;
    };
}

QList<Hostile> hostileFiles()
{
    const QByteArray valid = validGlyph();
    QByteArray noise(4096, '\0');
    QRandomGenerator random(9);
    for (char &c : noise)
        c = char(random.bounded(256));
    noise[0] = 'X';
    const QByteArray pixels(80 * 26, '\0');
    const QByteArray few(16, '\0');
    QByteArray runPastTheRow("\0\xff", 2);
    runPastTheRow.append(QByteArray(10, '\1'));

    return {
        {"zero bytes", Outcome::Refused, bytes({})},
        {"file header only", Outcome::Refused, bytes(valid.left(14))},
        {"headers without pixels", Outcome::Refused, bytes(valid.left(54))},
        // Cut short: the decoder would hand back the missing rows as whatever memory held.
        {"half the pixels", Outcome::Refused, bytes(valid.left(valid.size() / 2))},
        {"last byte missing", Outcome::Refused, bytes(valid.left(valid.size() - 1))},
        {"8 bits, last row missing", Outcome::Refused,
         bytes(bmp({.bitsPerPixel = 8}, QByteArray(20 * 25, '\1')))},
        {"top-down, last row missing", Outcome::Refused,
         bytes(bmp({.height = -26}, QByteArray(60 * 25, '\x40')))},
        {"text", Outcome::Refused, bytes("This is not a picture.\r\n")},
        {"random bytes", Outcome::Refused, bytes(noise)},
        {"PNG", Outcome::Refused, bytes(solidPicture(qRgb(200, 10, 10), "PNG"))},
        {"JPEG", Outcome::Refused, bytes(solidPicture(qRgb(200, 10, 10), "JPEG"))},
        {"directory", Outcome::Refused,
         [valid](const QString &path) { return QDir().mkdir(path) && writeFile(path + "/A.bmp", valid); }},
        {"FIFO", Outcome::Refused,
         [](const QString &path) { return ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0; }},
        {"link to /dev/zero", Outcome::Refused, symlinkTo("/dev/zero")},
        {"dangling link", Outcome::Refused, symlinkTo("/nonexistent/vantrel/A.bmp")},
        {"link loop", Outcome::Refused,
         [](const QString &path) { return symlinkTo(QFile::encodeName(path))(path); }},
        {"sparse 4 GiB", Outcome::Refused,
         [valid](const QString &path) {
             QFile file(path);
             return file.open(QIODevice::WriteOnly) && file.write(valid) == valid.size() &&
                    file.resize(4 * 1024 * MiB + 1);
         }},
        {"5 MB BMP", Outcome::Refused,
         bytes(bmp({.width = 1400, .height = 1200}, QByteArray(5 * MiB, '\x40')))},
        {"unreadable", Outcome::Refused,
         [valid](const QString &path) {
             return writeFile(path, valid) && QFile::setPermissions(path, QFileDevice::Permissions());
         },
         true},

        // Headers that lie about the picture.
        {"65535 x 65535", Outcome::Refused, bytes(bmp({.width = 65535, .height = 65535}, few))},
        {"2^31-1 wide", Outcome::Refused, bytes(bmp({.width = 0x7fffffff, .height = 1}, few))},
        {"height -2^31", Outcome::Refused, bytes(bmp({.width = 1, .height = INT32_MIN}, few))},
        {"size overflows 32 bits", Outcome::Refused,
         bytes(bmp({.width = 46341, .height = 46341, .bitsPerPixel = 32}, few))},
        {"negative width", Outcome::Refused, bytes(bmp({.width = -20}, pixels))},
        {"20000 x 20000 RLE8", Outcome::Refused,
         bytes(
             bmp({.width = 20000, .height = 20000, .bitsPerPixel = 8, .compression = 1}, rleEndOfBitmap()))},
        {"2000 x 2000 RLE8", Outcome::Either,
         bytes(bmp({.width = 2000, .height = 2000, .bitsPerPixel = 8, .compression = 1}, rleEndOfBitmap()))},
        {"2000 x 2000 RLE4", Outcome::Either,
         bytes(bmp({.width = 2000, .height = 2000, .bitsPerPixel = 4, .compression = 2}, rleEndOfBitmap()))},
        {"RLE8 run past the row", Outcome::Refused,
         bytes(bmp({.bitsPerPixel = 8, .compression = 1}, runPastTheRow))},
        {"RLE8 jump past the picture", Outcome::Either,
         bytes(
             bmp({.bitsPerPixel = 8, .compression = 1}, QByteArray("\0\2\xff\xff\0\2\xff\xff\5\1\0\1", 12)))},
        {"RLE on 24 bits", Outcome::Refused, bytes(bmp({.compression = 1}, rleEndOfBitmap()))},
        {"palette of 2^32-1 colours", Outcome::Refused,
         bytes(bmp({.bitsPerPixel = 8, .coloursUsed = 0xffffffff}, pixels))},
        {"pixels at offset 2^32-1", Outcome::Either, bytes(bmp({.pixelOffset = 0xffffffff}, pixels))},
        {"header size 2^32-1", Outcome::Refused, bytes(bmp({.headerSize = 0xffffffff}, pixels))},
        {"0 bits per pixel", Outcome::Refused, bytes(bmp({.bitsPerPixel = 0}, pixels))},
        {"33 bits per pixel", Outcome::Refused, bytes(bmp({.bitsPerPixel = 33}, pixels))},
        {"zero bit fields", Outcome::Either,
         bytes(bmp({.bitsPerPixel = 32, .compression = 3}, QByteArray(12, '\0') + pixels))},
        {"all-ones bit fields", Outcome::Refused,
         bytes(bmp({.bitsPerPixel = 32, .compression = 3}, QByteArray(12, '\xff') + pixels))},
    };
}

// What happens to the picture folder under the running banner.
enum class FolderChange {
    Vanishes,
    Emptied,
    ReplacedByAFile,
    ReplacedByAnotherSet,
    VanishesAndComesBack,
};

} // namespace

Q_DECLARE_METATYPE(Outcome)
Q_DECLARE_METATYPE(MakeHostile)
Q_DECLARE_METATYPE(FolderChange)

void TestHostileGlyphs::initTestCase()
{
    isolateSettings(m_settingsDir);
}

void TestHostileGlyphs::glyphFile_data()
{
    QTest::addColumn<QString>("glyph");
    QTest::addColumn<MakeHostile>("make");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<bool>("deniedByPermissionsOnly");

    for (const Hostile &hostile : hostileFiles()) {
        QTest::addRow("A.bmp: %s", hostile.name)
            << "A.bmp" << hostile.make << hostile.outcome << hostile.deniedByPermissionsOnly;
        if (hostile.outcome == Outcome::Refused)
            QTest::addRow("space.bmp: %s", hostile.name)
                << "space.bmp" << hostile.make << hostile.outcome << hostile.deniedByPermissionsOnly;
    }
}

void TestHostileGlyphs::glyphFile()
{
    QFETCH(QString, glyph);
    QFETCH(MakeHostile, make);
    QFETCH(Outcome, outcome);
    QFETCH(bool, deniedByPermissionsOnly);
    if (deniedByPermissionsOnly && runningAsRoot())
        QSKIP("Running as root, where permission bits do not deny reading; the other unreadable rows "
              "(directory, FIFO, links) cover failing opens.");

    FormFixture f;
    Form1 &w = *f.form;
    const QString path = f.glyphs.filePath(glyph);
    QVERIFY(QFile::remove(path));
    QVERIFY2(make(path), qPrintable(path));

    const PeakGrowth memory;
    CpuClock clock;
    clock.start();
    {
        const HangGuard guard("loading a hostile glyph file", 30s);
        // Given for this run, as --picture-folder gives it: a stored folder whose space.bmp is no
        // file would open the chooser instead.
        QVERIFY(w.Load(QDir::cleanPath(f.glyphs.path())));
        w.txtVantrel->setPlainText("BA");
        w.cmdStart_Click();

        if (glyph == "space.bmp") {
            // No blank glyph: the row was never blanked and Start says no by stopping.
            QCOMPARE(w.run().state().mode, BannerState::Stopped);
            QVERIFY(!w.Timer1->isActive());
            QCOMPARE(w.windowTitle(), QStringLiteral("Vantrel - Stopped"));
            QCOMPARE(f.cellNames(), QStringList(20, QString()));
        } else {
            QCOMPARE(w.run().state().mode, BannerState::Entering);
            w.Timer1_Timer(); // cell 20: B
            w.Timer1_Timer(); // cells 19-20: B A, where A cannot be shown
            QStringList expected(18, "space.bmp");
            expected << "B.bmp"
                     << "B.bmp";
            if (outcome == Outcome::Refused)
                QCOMPARE(f.cellNames(), expected);
            else
                QCOMPARE(f.cellNames().mid(0, 19), expected.mid(0, 19));
            // The rest of the pass and the whole next one (21 frames each) run on.
            for (int i = 0; i < 40; ++i)
                w.Timer1_Timer();
            QCOMPARE(w.run().state().mode, BannerState::Entering);
            QVERIFY(w.Timer1->isActive());
        }
    }
    QVERIFY2(clock.elapsed() < 5000,
             qPrintable(QString("took %1 ms of processor time").arg(clock.elapsed())));
    const qint64 grown = memory.bytes();
    qInfo("%s: peak resident growth %.1f MB", QTest::currentDataTag(), double(grown) / MiB);
    QVERIFY2(grown < 64 * MiB + sanitizerSlack(), qPrintable(QString("grew by %1 bytes").arg(grown)));
}

// A folder whose every glyph decodes to a picture far larger than a cell: what the row keeps is
// bounded by the cells it fills, not by how many different pictures it has met.
void TestHostileGlyphs::largeGlyphsKeepMemoryBounded()
{
    FormFixture f;
    Form1 &w = *f.form;
    QString text;
    for (char16_t c = 33; c < 127; ++c) {
        if (c != u'`' && !(c >= u'a' && c <= u'z'))
            text.append(QChar(c));
    }
    text += "abcdefghijklmnopqrstuvwxyz ";
    const QStringList names = GlyphFileNames();
    QCOMPARE(text.size(), names.size());
    // 600 x 600 pictures, each of its own colour, in a few bytes of RLE each: 1.4 MB decoded.
    for (const QString &name : names) {
        const BmpHeader header{.width = 600,
                               .height = 600,
                               .bitsPerPixel = 8,
                               .compression = 1,
                               .paletteColour = GlyphFolder::colourOf(name) & RGB_MASK};
        QVERIFY(writeFile(f.glyphs.filePath(name), bmp(header, rleEndOfBitmap())));
    }

    const PeakGrowth memory;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(f.load());
    w.txtVantrel->setPlainText(text);
    w.cmdStart_Click();
    QCOMPARE(w.run().state().position, 20);
    // Two passes: 20 entering, 74 crossing and 20 leaving frames each.
    int frames = 0;
    QStringList crossing;
    do {
        w.Timer1_Timer();
        ++frames;
        if (frames == 20 + 37)
            crossing = f.cellNames();
    } while (frames < 2 * 114 && w.run().state().mode != BannerState::Stopped);
    QCOMPARE(w.run().state().mode, BannerState::Entering);
    QCOMPARE(w.run().state().position, 20);
    QStringList expected;
    for (int k = 0; k < 20; ++k)
        expected.append(*GlyphFileName(QStringView(text).sliced(37 + k, 1)));
    QCOMPARE(crossing, expected);

    const qint64 grown = memory.bytes();
    qInfo("%d frames in %lld ms, peak resident growth %.1f MB", frames, clock.elapsed(), double(grown) / MiB);
    // Twenty cells of 1.4 MB each, and room to spare; all 94 pictures would be 135 MB.
    QVERIFY2(grown < 96 * MiB + sanitizerSlack(), qPrintable(QString("grew by %1 MB").arg(grown / MiB)));
}

void TestHostileGlyphs::folderChangesWhileRunning_data()
{
    QTest::addColumn<FolderChange>("change");
    QTest::newRow("vanishes") << FolderChange::Vanishes;
    QTest::newRow("emptied") << FolderChange::Emptied;
    QTest::newRow("replaced by a file") << FolderChange::ReplacedByAFile;
    QTest::newRow("replaced by another set") << FolderChange::ReplacedByAnotherSet;
    QTest::newRow("vanishes and comes back") << FolderChange::VanishesAndComesBack;
}

void TestHostileGlyphs::folderChangesWhileRunning()
{
    QFETCH(FolderChange, change);
    FormFixture f;
    Form1 &w = *f.form;
    QVERIFY(f.load());
    const QString folder = QDir::cleanPath(f.glyphs.path());
    w.txtVantrel->setPlainText("HELLO");
    w.cmdStart_Click();
    for (int i = 0; i < 7; ++i)
        w.Timer1_Timer();
    QCOMPARE(w.run().state().mode, BannerState::Crossing);
    const QStringList before = f.cellNames();
    const int descriptors = openDescriptors();

    QVERIFY(QDir(folder).removeRecursively());
    auto cleanUp = qScopeGuard([&] {
        QFile::remove(folder);
        QDir(folder).removeRecursively();
    });
    switch (change) {
    case FolderChange::Vanishes:
    case FolderChange::VanishesAndComesBack:
        break;
    case FolderChange::Emptied:
        QVERIFY(QDir().mkdir(folder));
        break;
    case FolderChange::ReplacedByAFile:
        QVERIFY(writeFile(folder, "not a folder"));
        break;
    case FolderChange::ReplacedByAnotherSet:
        // The same names in colours no glyph of the old set has.
        QVERIFY(QDir().mkdir(folder));
        for (const QString &name : GlyphFileNames())
            QVERIFY(writeFile(folder + '/' + name, solidPicture(~GlyphFolder::colourOf(name) & RGB_MASK)));
        break;
    }
    // Without a readable set in place the row holds its frame; the folder comes back after 5 frames.
    const bool comesBack = change == FolderChange::VanishesAndComesBack;
    const bool anotherSet = change == FolderChange::ReplacedByAnotherSet;

    // The rest of this pass (17 frames) and a part of the next (13 frames).
    for (int i = 0; i < 30; ++i) {
        if (comesBack && i == 5) {
            QVERIFY(QDir().mkdir(folder));
            QVERIFY(writeGlyphSet(folder));
        }
        w.Timer1_Timer();
        QVERIFY(w.run().state().mode != BannerState::Stopped);
        if (!anotherSet && !(comesBack && i >= 5))
            QCOMPARE(f.cellNames(), before);
    }
    QVERIFY(w.Timer1->isActive());
    // Nothing leaks; the row lets go of its handle on a folder that is no longer there.
    QVERIFY(openDescriptors() <= descriptors);
    QVERIFY(!FileChannel::one().isOpen());

    if (anotherSet) {
        // The next pass blanked the whole row again, so every cell is drawn from the new set.
        for (int i = 0; i < CellRow::CellCount; ++i) {
            QVERIFY(!w.picVantrel->picture(i).isNull());
            QCOMPARE(glyphNameOf(w.picVantrel->picture(i)), QString());
        }
    } else if (comesBack) {
        // Frame 13 of a pass of HELLO: the word in cells 8 to 12.
        QStringList expected(7, "space.bmp");
        expected << "H.bmp"
                 << "E.bmp"
                 << "L.bmp"
                 << "L.bmp"
                 << "O.bmp";
        expected += QStringList(8, "space.bmp");
        QCOMPARE(f.cellNames(), expected);
    } else {
        // Without a blank glyph a new Start stops at once; the row keeps its frame.
        w.cmdStop_Click();
        w.cmdStart_Click();
        QCOMPARE(w.run().state().mode, BannerState::Stopped);
        QVERIFY(!w.Timer1->isActive());
        QCOMPARE(f.cellNames(), before);
    }
}

QTEST_MAIN(TestHostileGlyphs)
#include "tst_hostileglyphs.moc"
