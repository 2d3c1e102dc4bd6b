// SPDX-License-Identifier: MIT
#include "banner/banner.h"
#include "banner/glyphname.h"
#include "probes.h"
#include "support/fixedclock.h"
#include "support/formfixture.h"
#include "text/filechannel.h"
#include "text/preparetext.h"
#include "ui/dialogs/frmpicpath.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using namespace probes;

// Text files and paths that are not what a user means to give: any bytes, any size, files that
// change into something else while the banner runs, and names no one types. The rules: the file
// is read as UTF-8 when its bytes are UTF-8 and byte for byte otherwise, only as much of it as the
// banner can show is read, a file that cannot be read stops the banner (at Start, or at the end
// of the pass), and nothing crashes or hangs.
class TestHostileText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void fileContents_data();
    void fileContents();
    void hugeFileStaysFastAndSmall();
    void aLongTypedTextKeepsTheWindowGoing_data();
    void aLongTypedTextKeepsTheWindowGoing();
    void fileChangesWhileRunning_data();
    void fileChangesWhileRunning();
    void aFifoRenamedOverTheFileNeverBlocks();
    void unusualNames_data();
    void unusualNames();

private:
    QTemporaryDir m_settingsDir;
};

namespace {

// Counts loads and nothing else: a pass of the longest text makes over a million of them.
class CountingRow : public CellRow
{
public:
    bool setCellPicture(int cellIndex, const QString &) override
    {
        ++loads;
        return cellIndex >= 0 && cellIndex < CellCount;
    }
    qint64 loads = 0;
};

// Runs ticks and checks every crossing frame of a long text against the prepared text.
void checkFrames(Form1 &w, const FormFixture &f, int ticks)
{
    for (int t = 0; t < ticks; ++t) {
        const BannerState before = w.run().state();
        w.Timer1_Timer();
        if (before.mode != BannerState::Crossing || before.vantreltext.size() < 20)
            continue;
        const QStringList cells = f.cellNames();
        for (int k = 0; k < 20; ++k) {
            const qsizetype j = before.position - 1 + k;
            const QStringView ch =
                j < before.vantreltext.size() ? QStringView(before.vantreltext).sliced(j, 1) : QStringView();
            QCOMPARE(cells[k], *GlyphFileName(ch));
        }
    }
}

// Changes the chosen text file (path, in folder) while the banner runs; false when it could not.
using FileChange = std::function<bool(const QString &folder, const QString &path)>;

} // namespace

Q_DECLARE_METATYPE(FileChange)

void TestHostileText::initTestCase()
{
    isolateSettings(m_settingsDir);
}

void TestHostileText::fileContents_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("prepared");

    QByteArray everyByte;
    for (int b = 0; b < 256; ++b)
        everyByte.append(char(b));
    const QString latin1 = QString::fromLatin1(everyByte);
    // Not UTF-8 (0x80 stands alone), so each byte is one character; the same 256 characters
    // written as UTF-8 read the same.
    QTest::newRow("every byte value") << everyByte << latin1;
    QTest::newRow("every 8-bit character as UTF-8") << latin1.toUtf8() << latin1;
    QTest::newRow("NUL bytes only") << QByteArray(1000, '\0') << QString(1000, QChar(0));
    QTest::newRow("NULs around tokens")
        << QByteArray("A\0/n\0/d\0/t", 10)
        << QString("A") + QChar(0) + QString(20, ' ') + QChar(0) + "3/9/2026" + QChar(0) + "9:05 AM";
    QTest::newRow("UTF-16 with a byte-order mark")
        << QByteArray("\xff\xfeH\0i\0", 6) << QString::fromLatin1(QByteArray("\xff\xfeH\0i\0", 6));
    QTest::newRow("UTF-8") << QByteArray("J\xc3\xbcrgen") << QStringLiteral("J\u00fcrgen");
    QTest::newRow("UTF-8 with a byte-order mark")
        << QByteArray("\xef\xbb\xbfJ\xc3\xbcrgen") << QStringLiteral("J\u00fcrgen");
    QTest::newRow("UTF-8 with a stray byte")
        << QByteArray("J\xc3\xbcrgen\xff") << QString::fromLatin1("J\xc3\xbcrgen\xff");
    // Putting a long run of marks in order takes time that grows with its square: it is kept as
    // it stands, and Start stays quick.
    QByteArray marks("a");
    for (int i = 0; i < 50000; ++i)
        marks.append(i % 2 ? "\xcc\xa3" : "\xcc\x81");
    QTest::newRow("combining marks without end") << marks << QString::fromUtf8(marks).left(MaxTextLength);
    QTest::newRow("decomposed letters to the bound")
        << QByteArray("e\xcc\x81").repeated(40000) << QString(MaxTextLength, QChar(0xe9));
    QTest::newRow("lone CRs and LFs") << QByteArray("a\rb\nc\r\n\n\r") << QString("a\rb\nc\r\n\n\r");
    QTest::newRow("one line of 40000 characters") << QByteArray(40000, 'x') << QString(MaxTextLength, 'x');
    QTest::newRow("returns to the bound") << QByteArray("/n").repeated(20000) << QString(MaxTextLength, ' ');
    QTest::newRow("times to the bound")
        << QByteArray("/t").repeated(20000) << QString("9:05 AM").repeated(4681).left(MaxTextLength);
    QTest::newRow("dates and times to the bound")
        << QByteArray("/d/t").repeated(10000)
        << QString("3/9/20269:05 AM").repeated(2206).left(MaxTextLength);
    QTest::newRow("a token straddling the bound")
        << QByteArray(MaxTextLength - 1, 'x') + "/nEND" << QString(MaxTextLength - 1, 'x') + ' ';
    QTest::newRow("a token just past the bound")
        << QByteArray(MaxTextLength, 'x') + "/nEND" << QString(MaxTextLength, 'x');
}

void TestHostileText::fileContents()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, prepared);
    FormFixture f;
    Form1 &w = *f.form;
    QVERIFY(f.load());
    f.chooseTextFile("text.txt", content);

    CpuClock clock;
    clock.start();
    w.cmdStart_Click();
    QVERIFY2(clock.elapsed() < 1000,
             qPrintable(QString("Start took %1 ms of processor time").arg(clock.elapsed())));
    QCOMPARE(w.run().state().mode, BannerState::Entering);
    QCOMPARE(w.run().state().vantreltext.size(), prepared.size());
    QCOMPARE(w.run().state().vantreltext, prepared);
    QVERIFY(!FileChannel::one().isOpen());

    // Long enough for a whole pass of the 256 byte values and its restart.
    checkFrames(w, f, 300);
    QVERIFY(w.run().state().mode != BannerState::Stopped);
    QCOMPARE(w.run().state().vantreltext, prepared);
}

void TestHostileText::aLongTypedTextKeepsTheWindowGoing_data()
{
    QTest::addColumn<QString>("text");
    constexpr qsizetype Long = 250'000; // about what one request line can carry
    QTest::newRow("one letter, no space") << QString(Long, u'x');
    QTest::newRow("words") << QStringLiteral("word ").repeated(Long / 5);
    QTest::newRow("words after one long word")
        << QString(Long / 2, u'x') + QStringLiteral(" word").repeated(Long / 10);
}

// A script's long text, as a remote text hands it to the run: the text box shows it, laid out and
// painted, in a moment, so the banner's frames and requests go on. (Where words are kept whole, a
// text with no space in it was laid out in time that grows with the square of its length: 8 s.)
void TestHostileText::aLongTypedTextKeepsTheWindowGoing()
{
    QFETCH(QString, text);
    FormFixture f;
    Form1 &w = *f.form;
    QVERIFY(f.load());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.txtVantrel->setPlainText(QStringLiteral("word ").repeated(10000)); // and what it replaces
    QCoreApplication::processEvents();

    const HangGuard guard("laying out a long typed text", 60s);
    CpuClock clock;
    clock.start();
    QVERIFY(w.run().useTypedText(text));
    QCoreApplication::processEvents();
    const qint64 ms = clock.elapsed();
    qInfo("%lld characters shown in the box in %lld ms of processor time", qlonglong(text.size()), ms);
    QCOMPARE(w.txtVantrel->toPlainText(), text);
    QVERIFY2(ms < 2000, qPrintable(QString("the window was held for %1 ms of processor time").arg(ms)));
    w.cmdStart_Click();
    QCOMPARE(w.run().state().vantreltext, text.left(MaxTextLength));
}

// 100 MB of text: Start and every pass read only what the banner can show.
void TestHostileText::hugeFileStaysFastAndSmall()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("huge.txt");
    {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        const QByteArray chunk = QByteArray("The quick brown fox /n jumps at /t on /d. ").repeated(25000);
        while (out.size() < 100 * MiB)
            QVERIFY(out.write(chunk) == chunk.size());
    }
    const qint64 fileSize = QFileInfo(path).size();
    QVERIFY(fileSize >= 100 * MiB);

    {
        FormFixture f;
        Form1 &w = *f.form;
        QVERIFY(f.load());
        f.chooserAnswer = path;
        w.optUse[0]->click();
        w.cmdBrowse_Click();

        const PeakGrowth memory;
        CpuClock clock;
        clock.start();
        w.cmdStart_Click();
        const qint64 startMs = clock.elapsed();
        QCOMPARE(w.run().state().mode, BannerState::Entering);
        QCOMPARE(w.run().state().vantreltext.size(), MaxTextLength);
        clock.restart();
        for (int i = 0; i < 100; ++i)
            w.Timer1_Timer();
        const qint64 ticksMs = clock.elapsed();
        const qint64 grown = memory.bytes();
        qInfo("window, in processor time: Start %lld ms, 100 frames %lld ms; peak resident growth %.1f MB "
              "for a %.0f MB file",
              startMs, ticksMs, double(grown) / MiB, double(fileSize) / MiB);
        QVERIFY2(startMs < 1000, qPrintable(QString("Start took %1 ms of processor time").arg(startMs)));
        QVERIFY2(grown < 16 * MiB + sanitizerSlack(), qPrintable(QString("grew by %1 MB").arg(grown / MiB)));
    }

    // Whole passes through the engine over the same file, each ending in a fresh preparation.
    BannerState state;
    CountingRow row;
    const TextInputs inputs{Source::File, {}, path};
    FixedClock clock;
    const Clock now = clock.clock();
    Banner banner(
        state, row, [] { return QStringLiteral("/glyphs/"); },
        [&] { return PrepareText(inputs, now, state.vantreltext); });
    const PeakGrowth memory;
    QElapsedTimer total;
    total.start();
    QCOMPARE(banner.Start(), Banner::StartResult::Started);
    qint64 slowestRestartUs = 0;
    for (int pass = 0; pass < 3; ++pass) {
        int frames = 0;
        bool restarted = false;
        while (!restarted) {
            const bool leaving = state.mode == BannerState::Leaving;
            CpuClock tick;
            tick.start();
            QVERIFY(banner.Tick());
            ++frames;
            restarted = leaving && state.mode == BannerState::Entering;
            if (restarted)
                slowestRestartUs = std::max(slowestRestartUs, tick.nsecsElapsed() / 1000);
            QVERIFY(frames <= MaxTextLength + 20);
        }
        // 20 entering, L - 20 crossing and 20 leaving frames.
        QCOMPARE(frames, MaxTextLength + 20);
        QCOMPARE(state.vantreltext.size(), MaxTextLength);
    }
    const qint64 grown = memory.bytes();
    qInfo("engine: 3 passes of %lld frames (%lld loads) in %lld ms, slowest restart %lld us of processor "
          "time, peak resident "
          "growth "
          "%.1f MB",
          MaxTextLength + 20, row.loads, total.elapsed(), slowestRestartUs, double(grown) / MiB);
    QVERIFY2(slowestRestartUs < 500000,
             qPrintable(QString("a restart took %1 us of processor time").arg(slowestRestartUs)));
    QVERIFY2(grown < 16 * MiB + sanitizerSlack(), qPrintable(QString("grew by %1 MB").arg(grown / MiB)));
}

void TestHostileText::fileChangesWhileRunning_data()
{
    QTest::addColumn<FileChange>("change");
    QTest::addColumn<bool>("stops"); // at the end of the pass; otherwise the next pass shows...
    QTest::addColumn<QString>("next");
    QTest::addColumn<bool>("deniedByPermissionsOnly");

    auto row = [](const char *name, bool stops, const QString &next, FileChange change,
                  bool permissions = false) {
        QTest::newRow(name) << change << stops << next << permissions;
    };
    auto link = [](const QByteArray &target, const QString &path) {
        return QFile::remove(path) && ::symlink(target.constData(), QFile::encodeName(path).constData()) == 0;
    };
    row("deleted", true, "", [](const QString &, const QString &path) { return QFile::remove(path); });
    row("turned into a directory", true, "",
        [](const QString &, const QString &path) { return QFile::remove(path) && QDir().mkdir(path); });
    row("replaced by a dangling link", true, "",
        [link](const QString &, const QString &path) { return link("/nonexistent/text.txt", path); });
    row("replaced by a link loop", true, "",
        [link](const QString &, const QString &path) { return link(QFile::encodeName(path), path); });
    row("its folder replaced by a file", true, "", [](const QString &folder, const QString &) {
        return QDir(folder).removeRecursively() && writeFile(folder, "AB");
    });
    row("replaced by a FIFO", true, "", [](const QString &, const QString &path) {
        return QFile::remove(path) && ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0;
    });
    row("replaced by a link to /dev/zero", true, "",
        [link](const QString &, const QString &path) { return link("/dev/zero", path); });
    row(
        "made unreadable", true, "",
        [](const QString &, const QString &path) {
            return QFile::setPermissions(path, QFileDevice::Permissions());
        },
        true);
    row("emptied", false, "", [](const QString &, const QString &path) { return writeFile(path, {}); });
    row("replaced by a new file", false, "NEW", [](const QString &, const QString &path) {
        return writeFile(path + ".new", "NEW") && ::rename(QFile::encodeName(path + ".new").constData(),
                                                           QFile::encodeName(path).constData()) == 0;
    });
    row("grown past the bound", false, QString(MaxTextLength, 'g'),
        [](const QString &, const QString &path) { return writeFile(path, QByteArray(8 * MiB, 'g')); });
}

void TestHostileText::fileChangesWhileRunning()
{
    QFETCH(FileChange, change);
    QFETCH(bool, stops);
    QFETCH(QString, next);
    QFETCH(bool, deniedByPermissionsOnly);
    if (deniedByPermissionsOnly && runningAsRoot())
        QSKIP("Running as root, where permission bits do not deny reading; the directory, FIFO and link rows "
              "cover files that cannot be read.");

    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("texts"));
    const QString folder = dir.filePath("texts");
    const QString path = folder + "/text.txt";
    QVERIFY(writeFile(path, "AB"));

    FormFixture f;
    Form1 &w = *f.form;
    QVERIFY(f.load());
    f.chooserAnswer = path;
    w.optUse[0]->click();
    w.cmdBrowse_Click();
    w.cmdStart_Click();
    QCOMPARE(w.run().state().mode, BannerState::Entering);
    const int descriptors = openDescriptors();
    for (int i = 0; i < 3; ++i)
        w.Timer1_Timer();

    QVERIFY(change(folder, path));

    const HangGuard guard("reading a changed text file at the end of a pass", 30s);
    // The pass of AB has 21 frames: it runs to its end on the text it has.
    for (int i = 3; i < 20; ++i) {
        w.Timer1_Timer();
        QVERIFY(w.run().state().mode != BannerState::Stopped);
    }
    w.Timer1_Timer(); // the last frame, and the next pass's preparation
    QVERIFY(!FileChannel::one().isOpen());
    QCOMPARE(openDescriptors(), descriptors);
    if (stops) {
        QCOMPARE(w.run().state().mode, BannerState::Stopped);
        QVERIFY(!w.Timer1->isActive());
        QCOMPARE(w.windowTitle(), QStringLiteral("Vantrel - Stopped"));
        QVERIFY(w.cmdBrowse->isEnabled());
        QCOMPARE(w.run().state().vantreltext, QStringLiteral("AB"));
        // And Start, with the file as it is now, stops again at once.
        w.cmdStart_Click();
        QCOMPARE(w.run().state().mode, BannerState::Stopped);
    } else {
        QCOMPARE(w.run().state().mode, BannerState::Entering);
        QVERIFY(w.Timer1->isActive());
        QCOMPARE(w.run().state().vantreltext, next);
    }
}

// A FIFO put in the file's place at any moment, also between a look at the name and the open:
// each read gives the text or nothing, at once, never an open waiting for a writer.
void TestHostileText::aFifoRenamedOverTheFileNeverBlocks()
{
#ifdef VANTREL_PORTABLE_PLATFORM
    QSKIP("The portable file channel looks at the name before it opens it, and can be caught between.");
#endif
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath("text.txt"));
    const QByteArray fifo = QFile::encodeName(dir.filePath("fifo"));
    const QByteArray regular = QFile::encodeName(dir.filePath("regular"));
    const QByteArray swap = QFile::encodeName(dir.filePath("swap"));
    QVERIFY(::mkfifo(fifo.constData(), 0644) == 0);
    QVERIFY(writeFile(QFile::decodeName(regular), "AB"));

    // Each in turn linked to a spare name and renamed over the text file, as fast as it goes.
    std::atomic<bool> stop = false;
    std::thread swapper([&] {
        for (bool toFifo = true; !stop; toFifo = !toFifo) {
            ::unlink(swap.constData());
            if (::link((toFifo ? fifo : regular).constData(), swap.constData()) == 0)
                ::rename(swap.constData(), path.constData());
        }
    });
    const auto stopSwapping = qScopeGuard([&] {
        stop = true;
        swapper.join();
    });

    const HangGuard guard("opening a text file that a FIFO replaces", 30s);
    int texts = 0, refused = 0;
    for (int i = 0; i < 20000; ++i) {
        const std::optional<QString> read = ReadSourceFile(QFile::decodeName(path));
        if (read) {
            QCOMPARE(*read, QStringLiteral("AB"));
            ++texts;
        } else {
            ++refused;
        }
    }
    QVERIFY(!FileChannel::one().isOpen());
    qInfo("%d reads gave the text, %d found no regular file", texts, refused);
}

void TestHostileText::unusualNames_data()
{
    QTest::addColumn<QByteArray>("name"); // as the file system holds it
    QTest::addColumn<bool>("usable");

    QTest::newRow("spaces") << QByteArray("  my  glyphs ") << true;
    QTest::newRow("non-ASCII") << QString::fromUtf8("J\u00fcrgen \u5b57\u5f62 \U0001F38F \u00e7").toUtf8()
                               << true;
    QTest::newRow("255-byte name") << (QString(127, QChar(0xe9)) + 'x').toUtf8() << true;
    QTest::newRow("shell and glob characters") << QByteArray("a*b?c[d]{e}$f`g'h\"i;j&k|l\\m") << true;
    QTest::newRow("percent markers") << QByteArray("%1 %2 %L1 %% %n") << true;
    QTest::newRow("a line break") << QByteArray("two\nlines") << true;
    QTest::newRow("leading dash") << QByteArray("-rf") << true;
    QTest::newRow("three dots") << QByteArray("...") << true;
    // The choosers hand over Qt's text for a name, and these bytes have none: chosen there, the name
    // cannot be opened (from the command line it can: tst_commandline).
    QTest::newRow("not UTF-8") << QByteArray("bad\xff\xfe") << false;
}

// Each name as a text file's and as the picture folder's.
void TestHostileText::unusualNames()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, usable);
    QVERIFY(name.size() <= 255);

    QTemporaryDir dir;
    const QByteArray raw = QFile::encodeName(dir.path()) + '/' + name;
    const QString path = QFile::decodeName(raw);
    // By bytes: Qt cannot name what a name without Unicode text holds, nor remove it.
    const auto removeRaw = qScopeGuard([&raw] { std::filesystem::remove_all(raw.toStdString()); });

    // As a text file.
    {
        const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "Hi", 2), 2);
        ::close(fd);
        FormFixture f;
        Form1 &w = *f.form;
        QVERIFY(f.load());
        f.chooserAnswer = path;
        w.optUse[0]->click();
        w.cmdBrowse_Click();
        QCOMPARE(w.txtFile->text(), path);
        w.cmdStart_Click();
        if (usable) {
            QCOMPARE(w.run().state().mode, BannerState::Entering);
            QCOMPARE(w.run().state().vantreltext, QStringLiteral("Hi"));
            QCOMPARE(w.windowTitle(), QStringLiteral("Vantrel - Running [") + path + ']');
        } else {
            QCOMPARE(w.run().state().mode, BannerState::Stopped);
        }
        QCOMPARE(::unlink(raw.constData()), 0);
    }

    // As the picture folder, chosen with the folder chooser at the first start.
    QCOMPARE(::mkdir(raw.constData(), 0755), 0);
    for (const QString &glyph : GlyphFileNames()) {
        const QByteArray bytes = solidPicture(GlyphFolder::colourOf(glyph));
        const int fd = ::open((raw + '/' + QFile::encodeName(glyph)).constData(), O_WRONLY | O_CREAT, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
        ::close(fd);
    }
    FormFixture f;
    Form1 &w = *f.form;
    if (!usable) {
        // Stored by an earlier run under a name this one cannot open: no folder to start from, so the
        // chooser opens as on a first run, and Cancel there ends the program as it would then.
        QVERIFY(f.settings.setPicPath(path + '/'));
        const ModalAnswerer cancel([](QWidget *dialog) {
            QVERIFY(qobject_cast<frmPicPath *>(dialog));
            qobject_cast<frmPicPath *>(dialog)->cmdCancel->click();
        });
        QVERIFY(!f.load());
        QCOMPARE(cancel.count(), 1);
        return;
    }
    QVERIFY(f.settings.setPicPath(QString()));
    const ModalAnswerer answerer([&](QWidget *dialog) {
        auto *chooser = qobject_cast<frmPicPath *>(dialog);
        chooser->Dir1->setPath(path);
        QCOMPARE(chooser->Dir1->path(), path);
        chooser->cmdOK->click();
    });
    QVERIFY(f.load());
    QCOMPARE(w.txtPicPath->text(), path + '/');
    QCOMPARE(Settings().picPath(), path + '/');
    w.txtVantrel->setPlainText("Hi");
    w.cmdStart_Click();
    w.Timer1_Timer();
    w.Timer1_Timer();
    QStringList shown;
    for (int i = 0; i < CellRow::CellCount; ++i)
        shown.append(glyphNameOf(w.picVantrel->picture(i)));
    QStringList expected(18, "space.bmp");
    expected << "H.bmp"
             << "_i.bmp";
    QCOMPARE(shown, expected);
}

QTEST_MAIN(TestHostileText)
#include "tst_hostiletext.moc"
