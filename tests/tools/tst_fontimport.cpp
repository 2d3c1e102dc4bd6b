// SPDX-License-Identifier: MIT
// vantrel-glyphs --import, run as the user runs it, on small fonts made here whose every pixel is
// known, and on the bitmap fonts Debian ships where they are installed.
#include "fontfixtures.h"
#include "glyphchecks.h"
#include "glyphs/glyphset.h"
#include "glyphs/gunzip.h"
#include "support/testfiles.h"
#include "toolrun.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>

namespace {

const QColor Ink(0x3c, 0xf0, 0x3c);
const QColor Paper(0x10, 0x20, 0x30);

QImage glyph(const QString &folder, const QString &name)
{
    return QImage(QDir(folder).filePath(name)).convertToFormat(QImage::Format_RGB32);
}

// The PCF bdftopcf makes of a BDF; empty when it is not installed.
QByteArray pcfOf(const QByteArray &bdf)
{
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("font.bdf"));
    const QString out = dir.filePath(QStringLiteral("font.pcf"));
    if (QStandardPaths::findExecutable(QStringLiteral("bdftopcf")).isEmpty() || !writeFile(in, bdf))
        return {};
    QProcess tool;
    tool.start(QStringLiteral("bdftopcf"), {QStringLiteral("-o"), out, in});
    tool.waitForFinished(60000);
    return tool.exitCode() == 0 ? contents(out) : QByteArray();
}

// Where a picture has ink, by a colour other than the paper's: its bounding box.
QRect inkBox(const QImage &picture, QColor paper)
{
    QRect box;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (picture.pixelColor(x, y) != paper)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

// One expected glyph file: its rows of font pixels, where the top-left one lands, and the scale.
struct Placed
{
    QString file;
    QStringList rows;
    QPoint topLeft;
    int scale = 2;
};

using Fixture = std::function<QByteArray()>;

// The fixture BDF's glyphs at scale 2: its line of 7 rows above the baseline (the bar's) and 2
// below, 5 columns wide, lies centred at (5, 4); each glyph is placed by its offsets from there.
QList<Placed> bdfPlacements()
{
    return {
        {"A.bmp", fixtureGlyph(U'A').rows, {5, 6}},          {"_j.bmp", fixtureGlyph(U'j').rows, {3, 6}},
        {"pipe.bmp", fixtureGlyph(U'|').rows, {9, 4}},       {"U+00E9.bmp", fixtureGlyph(0xE9).rows, {5, 2}},
        {"U+1F600.bmp", fixtureGlyph(0x1F600).rows, {5, 8}}, {"space.bmp", {}, {0, 0}},
    };
}

// The PSF 2 cells, 6x10 with two rows below the baseline, at scale 2 centred at (4, 3).
QList<Placed> psf2Placements()
{
    return {
        {"H.bmp", cellH(), {4, 3}},
        {"U+041D.bmp", cellH(), {4, 3}},
        {"_g.bmp", cellG(), {4, 3}},
        {"U+1F600.bmp", cellH(), {4, 3}},
    };
}

// The hex glyphs, 8x16 with five rows below the baseline, at scale 1 centred at (6, 5); the wide
// one is centred on its advance of 16, four columns to the left.
QList<Placed> hexPlacements()
{
    QStringList bar(16, QString(16, u'.'));
    bar[8] = bar[9] = QStringLiteral(".##############.");
    QStringList h = QStringList(3, QString(8, u'.')) + cellH();
    QStringList g = QStringList(3, QString(8, u'.')) + cellG();
    return {
        {"H.bmp", h, {6, 5}, 1},
        {"_g.bmp", g, {6, 5}, 1},
        {"U+4E00.bmp", bar, {2, 5}, 1},
    };
}

const QStringList FixtureChars{"--chars", "U+00E9,U+2014,U+1F600,U+041D,U+4E00"};

// Runs an import of the bytes as a font file into a new folder of root; its run.
Run importInto(const QTemporaryDir &root, const QByteArray &font, const QStringList &options,
               const QString &fileName = QStringLiteral("font"))
{
    const QString path = root.filePath(fileName);
    if (!writeFile(path, font))
        return {};
    return runTool(QStringList{"--import", path} + options + QStringList{root.filePath("set")});
}

// A .hex font of many glyphs, each its own: a set long enough to draw that a run can be stopped
// part-way.
QByteArray manyGlyphsHex(int count)
{
    QByteArray font = "0020:" + QByteArray(32, '0') + "\n0048:" + QByteArray(32, 'F') + "\n";
    for (int i = 0; i < count; ++i) {
        const char32_t c = 0x4E00 + char32_t(i);
        QByteArray rows;
        for (int row = 0; row < 16; ++row)
            rows += QByteArray::number((c * 2654435761u + uint(row) * 40503u) & 0xFFFFu, 16)
                        .rightJustified(4, '0');
        font += QByteArray::number(uint(c), 16).toUpper() + ':' + rows.toUpper() + '\n';
    }
    return font;
}

// A folder's every entry and what its files hold, as one digest: equal for the same set only.
QByteArray digestOf(const QString &path)
{
    QStringList names;
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        names.append(QDir(path).relativeFilePath(it.next()));
    if (names.isEmpty())
        return QByteArray();
    names.sort();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString &name : std::as_const(names)) {
        hash.addData(name.toUtf8() + '\0');
        hash.addData(contents(QDir(path).filePath(name)) + '\0');
    }
    return hash.result().toHex();
}

ino_t inodeOf(const QString &path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// Whether a mount namespace of the test's own can be made here, with a tmpfs in it: where user
// namespaces are shut, the tests that need one are skipped.
bool canMountInANamespace()
{
    static const bool can = [] {
        QTemporaryDir dir;
        QProcess probe;
        probe.start(QStringLiteral("unshare"),
                    {"-rm", "sh", "-c", "mount -t tmpfs -o size=64k none \"$1\"", "sh", dir.path()});
        return probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit &&
               probe.exitCode() == 0;
    }();
    return can;
}

QStringList entriesOf(const QString &path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                QDir::Name);
}

} // namespace

class TestFontImport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyFormatLandsOnItsPixels_data();
    void everyFormatLandsOnItsPixels();
    void ledStyleLightsTheGridsDots();
    void ledStyleHasRoomBetweenItsDots_data();
    void ledStyleHasRoomBetweenItsDots();
    void legacyEncodingIsMappedToUnicode();
    void fallbackChainAndAllCharacters();
    void hostileFontsAreRefused_data();
    void hostileFontsAreRefused();
    void inflatingStopsAtTheBound();
    void noticesAndSummary();
    void progressOnATerminalOnly();
    void interruptedRunLeavesOneSetWhole_data();
    void interruptedRunLeavesOneSetWhole();
    void fullDiskLeavesOneSetWhole_data();
    void fullDiskLeavesOneSetWhole();
    void readOnlySetIsLeftAsItIs_data();
    void readOnlySetIsLeftAsItIs();
    void oneRunAtATime();
    void sheetShowsEveryGlyph();
    void addsInTheSetsOwnLook();
    void anotherLookIsRefused_data();
    void anotherLookIsRefused();
    void debianFonts_data();
    void debianFonts();
    void legacyFontsMatchTheirUnicodeTwins_data();
    void legacyFontsMatchTheirUnicodeTwins();
};

void TestFontImport::everyFormatLandsOnItsPixels_data()
{
    QTest::addColumn<QByteArray>("font");
    QTest::addColumn<QList<Placed>>("placed");
    QTest::addColumn<QStringList>("absent");

    const QByteArray bdf = fixtureBdf();
    // Too wide at the scale the named characters fit: left out, not cut.
    const QStringList noDash{"U+2014.bmp", "U+041D.bmp", "U+4E00.bmp"};
    QTest::newRow("bdf") << bdf << bdfPlacements() << noDash;
    QTest::newRow("bdf gzipped") << gzipped(bdf) << bdfPlacements() << noDash;
    // A PCF's codes go up to U+FFFF: bdftopcf leaves the smiley out.
    QList<Placed> inPcf = bdfPlacements();
    inPcf.removeIf([](const Placed &p) { return p.file == u"U+1F600.bmp"; });
    if (const QByteArray pcf = pcfOf(bdf); !pcf.isEmpty()) {
        QTest::newRow("pcf") << pcf << inPcf << noDash;
        QTest::newRow("pcf gzipped") << gzipped(pcf) << inPcf << noDash;
    }
    // The acute sequence of the H glyph names no character of its own.
    QTest::newRow("psf2") << psf2Fixture() << psf2Placements()
                          << QStringList{"U+0301.bmp", "A.bmp", "U+00E9.bmp"};
    // A table may map a glyph to U+FEFF too: a character, if none that a cell shows.
    QTest::newRow("psf2 with U+FEFF in its table")
        << QByteArray(psf2Fixture()).replace("g\xff", "g\xef\xbb\xbf\xff") << psf2Placements()
        << QStringList{"U+FEFF.bmp", "A.bmp"};
    // A longer header than the 32 bytes of version 0: the glyphs start where it says.
    QByteArray longerHeader = psf2Fixture();
    qToLittleEndian(quint32(40), longerHeader.data() + 8);
    longerHeader.insert(32, QByteArray(8, '\x7f'));
    QTest::newRow("psf2 with a longer header") << longerHeader << psf2Placements() << QStringList{"A.bmp"};
    QTest::newRow("psf2 gzipped") << gzipped(psf2Fixture()) << psf2Placements() << QStringList{"U+0301.bmp"};
    QTest::newRow("psf1") << psf1Fixture()
                          << QList<Placed>{{"H.bmp", cellH(), {2, 3}}, {"_g.bmp", cellG(), {2, 3}}}
                          << QStringList{"A.bmp", "U+041D.bmp"};
    QTest::newRow("hex") << hexFixture() << hexPlacements() << QStringList{"A.bmp"};
    // Beyond U+FFFF a code point takes six digits.
    QByteArray sixDigits = hexFixture();
    const qsizetype h = sixDigits.indexOf("0048:");
    sixDigits += "01F600" + sixDigits.mid(h + 4, sixDigits.indexOf('\n', h) - h - 4) + '\n';
    QList<Placed> withSmiley = hexPlacements();
    withSmiley.append({"U+1F600.bmp", withSmiley.front().rows, {6, 5}, 1});
    QTest::newRow("hex with a six-digit code point") << sixDigits << withSmiley << QStringList{"A.bmp"};
    QTest::newRow("hex gzipped") << gzipped(hexFixture()) << hexPlacements() << QStringList{"A.bmp"};
}

// Each format read by its own reader lands on the same kind of grid: every font pixel a square of
// the scale, on the font's baseline, centred on its advance, negative offsets included.
void TestFontImport::everyFormatLandsOnItsPixels()
{
    QFETCH(QByteArray, font);
    QFETCH(QList<Placed>, placed);
    QFETCH(QStringList, absent);
    QVERIFY(!font.isEmpty());

    QTemporaryDir root;
    const Run run = importInto(
        root, font,
        FixtureChars + QStringList{"--style", "pixel", "--color", Ink.name(), "--background", Paper.name()});
    QCOMPARE(run.exitCode, 0);
    const QString set = root.filePath("set");
    for (const Placed &p : placed)
        QCOMPARE(glyph(set, p.file), pixelPicture(p.rows, p.topLeft, p.scale, Ink, Paper));
    for (const QString &file : absent)
        QVERIFY2(!QFileInfo::exists(QDir(set).filePath(file)), qPrintable(file));
    for (const QString &file : filesIn(set)) {
        if (file.endsWith(u".bmp"))
            verifyGlyphFile(QDir(set).filePath(file), QSize(20, 26));
    }
}

// Each lit font pixel is a dot of the LED grid; the unlit dots of the grid cover the picture at the
// same pitch, faintly.
void TestFontImport::ledStyleLightsTheGridsDots()
{
    QTemporaryDir root;
    QCOMPARE(importInto(root, fixtureBdf(), {"--color", Ink.name(), "--background", Paper.name()}).exitCode,
             0);
    // At scale 2 a dot is one pixel, on every odd column from 1 (the grid's origin is at 5) and every
    // even row.
    const QColor unlit(qRound(Paper.red() + (Ink.red() - Paper.red()) * 0.18),
                       qRound(Paper.green() + (Ink.green() - Paper.green()) * 0.18),
                       qRound(Paper.blue() + (Ink.blue() - Paper.blue()) * 0.18));
    QImage expected(20, 26, QImage::Format_RGB32);
    expected.fill(Paper);
    for (int y = 0; y < 26; y += 2) {
        for (int x = 1; x < 20; x += 2)
            expected.setPixelColor(x, y, unlit);
    }
    const QStringList &rows = fixtureGlyph(U'A').rows;
    for (int y = 0; y < rows.size(); ++y) {
        for (int x = 0; x < rows[y].size(); ++x) {
            if (rows[y][x] == u'#')
                expected.setPixelColor(5 + 2 * x, 6 + 2 * y, Ink);
        }
    }
    QCOMPARE(glyph(root.filePath("set"), "A.bmp"), expected);
}

void TestFontImport::ledStyleHasRoomBetweenItsDots_data()
{
    QTest::addColumn<QString>("font"); // empty: the fixture BDF
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QString>("warning"); // empty: none

    // Which scale a font takes is the plan's (tst_glyphplan); here, that the run says so.
    QTest::newRow("a font that fits only at scale 1 says so")
        << "/usr/share/consolefonts/Lat15-Terminus16.psf.gz" << QStringList() << 1
        << "vantrel-glyphs: warning: the fonts fit a 20x26 picture only at scale 1, where the led style's "
           "dots "
           "touch and its glyphs look like a block: --style pixel draws them as they are";
    QTest::newRow("--scale 1 is kept, and the one that would do is named")
        << QString() << QStringList{"--scale", "1"} << 1
        << "vantrel-glyphs: warning: at --scale 1 the led style's dots touch and its glyphs look like a "
           "block: "
           "--scale 2 gives the LED look";
    QTest::newRow("the pixel style at scale 1 says nothing")
        << QString() << QStringList{"--scale", "1", "--style", "pixel"} << 1 << QString();
}

// Where the led style's dots touch, the run says what would give them room, and writes the set at the
// scale it found.
void TestFontImport::ledStyleHasRoomBetweenItsDots()
{
    QFETCH(QString, font);
    QFETCH(QStringList, options);
    QFETCH(int, scale);
    QFETCH(QString, warning);
    if (!font.isEmpty() && !QFileInfo::exists(font))
        QSKIP("the font is not installed");

    QTemporaryDir root;
    if (font.isEmpty()) {
        font = root.filePath("font.bdf");
        QVERIFY(writeFile(font, fixtureBdf()));
    }
    const QString licence = root.filePath("LICENCE");
    QVERIFY(writeFile(licence, "Free to use.\n"));
    const QString set = root.filePath("set");
    const Run run =
        runTool(QStringList{"--import", font, "--licence-file", licence} + options + QStringList{set});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.errLines, warning.isEmpty() ? QStringList() : QStringList{warning});
    QVERIFY2(
        contents(QDir(set).filePath("vantrel-glyphs.ini")).contains("scale=" + QByteArray::number(scale)),
        contents(QDir(set).filePath("vantrel-glyphs.ini")).constData());
    verifyGlyphFile(QDir(set).filePath("A.bmp"), QSize(20, 26));
}

// A PCF in ISO 8859-5 stores the Cyrillic А at code 0xB0: it becomes U+0410, and the codes the font
// leaves empty give nothing.
void TestFontImport::legacyEncodingIsMappedToUnicode()
{
    const QByteArray pcf = pcfOf(fixtureBdf("ISO8859", "5", [](char32_t c) -> uint {
        return c == U'A' ? 0xB0 : c == U'H' || c == U' ' ? uint(c) : 0;
    }));
    if (pcf.isEmpty())
        QSKIP("bdftopcf is not installed");
    QTemporaryDir root;
    const Run run = importInto(
        root, pcf,
        {"--style", "pixel", "--chars", "U+0410", "--color", Ink.name(), "--background", Paper.name()});
    QCOMPARE(run.exitCode, 0);
    const QString set = root.filePath("set");
    // Without the bar and the j the line is 6 rows above and 2 below: scale 3, from (2, 1).
    QCOMPARE(glyph(set, "U+0410.bmp"), pixelPicture(fixtureGlyph(U'A').rows, {2, 1}, 3, Ink, Paper));
    QVERIFY(QFileInfo::exists(QDir(set).filePath("H.bmp")));
    QVERIFY(!QFileInfo::exists(QDir(set).filePath("A.bmp")));
}

// The first font of the chain that has a character gives it; --chars all takes every character of
// every font, and only those.
void TestFontImport::fallbackChainAndAllCharacters()
{
    QTemporaryDir root;
    const QString bdf = root.filePath("fixture.bdf");
    const QString psf = root.filePath("fixture.psf");
    QVERIFY(writeFile(bdf, fixtureBdf()) && writeFile(psf, psf2Fixture()));
    const QString set = root.filePath("set");
    const Run run = runTool({"--import", psf, "--import", bdf, "--chars", "all", "--style", "pixel",
                             "--color", Ink.name(), "--background", Paper.name(), set});
    QCOMPARE(run.exitCode, 0);
    // Both fonts' lines, 8 above and 2 below, and the widest advance, 6, fit at scale 2 from (4, 3);
    // the BDF's A, 5 wide, stands on the same baseline.
    QCOMPARE(glyph(set, "H.bmp"), pixelPicture(cellH(), {4, 3}, 2, Ink, Paper));
    QCOMPARE(glyph(set, "A.bmp"), pixelPicture(fixtureGlyph(U'A').rows, {4, 7}, 2, Ink, Paper));
    QCOMPARE(glyph(set, "U+00E9.bmp"), pixelPicture(fixtureGlyph(0xE9).rows, {4, 3}, 2, Ink, Paper));
    QStringList codePointFiles = filesIn(set).filter(QRegularExpression("^U\\+"));
    QCOMPARE(codePointFiles, (QStringList{"U+00E9.bmp", "U+041D.bmp", "U+1F600.bmp"}));
    QCOMPARE(glyph(set, "U+1F600.bmp"), pixelPicture(cellH(), {4, 3}, 2, Ink, Paper));
}

void TestFontImport::hostileFontsAreRefused_data()
{
    QTest::addColumn<QByteArray>("font");
    QTest::addColumn<QString>("message");

    const QByteArray bdf = fixtureBdf();
    QByteArray psf = psf2Fixture();
    const auto patched = [](QByteArray bytes, int at, quint32 value) {
        qToLittleEndian(value, bytes.data() + at);
        return bytes;
    };
    QTest::newRow("empty") << QByteArray() << "is not a BDF, PCF";
    QTest::newRow("bdf cut short") << bdf.left(bdf.size() / 2) << "is cut short";
    QTest::newRow("bdf rows past the box")
        << QByteArray(bdf).replace("BBX 4 6 0 0", "BBX 4 3 0 0") << "bitmap rows for glyph";
    QTest::newRow("bdf ink past the box")
        << QByteArray(bdf).replace("\n60\n", "\n6F\n") << "ink outside the box";
    QTest::newRow("bdf ink one column past the box")
        << QByteArray(bdf).replace("\n60\n", "\n68\n") << "ink outside the box";
    QTest::newRow("bdf huge box") << QByteArray(bdf).replace("BBX 4 6 0 0", "BBX 40000 6 0 0")
                                  << "box of 40000x6";
    QTest::newRow("bdf absurd count")
        << QByteArray(bdf).replace("CHARS 8", "CHARS 999999999") << "claims 999999999";
    QTest::newRow("bdf absurd ascent")
        << QByteArray(bdf).replace("FONT_ASCENT 6", "FONT_ASCENT 100000") << "absurd ascent";
    if (const QByteArray pcf = pcfOf(bdf); !pcf.isEmpty())
        QTest::newRow("pcf cut short") << pcf.left(pcf.size() - 100) << "FreeType";
    // A PCF's strings may hold any byte; a line break in its character set stays out of the line.
    if (const QByteArray pcf = pcfOf(fixtureBdf("XYZZY1", "9")); !pcf.isEmpty())
        QTest::newRow("pcf character set with a line break")
            << QByteArray(pcf).replace("XYZZY1", "XY\nZY1") << "character set XY ZY1-9";
    QTest::newRow("psf cut short") << psf.left(psf.size() - 30) << "shorter than the 4 glyphs";
    QTest::newRow("psf lies about its count") << patched(psf, 16, 0x7fffffff) << "claims 2147483647 glyphs";
    QTest::newRow("psf lies about its glyph size") << patched(psf, 20, 11) << "bytes a glyph";
    QTest::newRow("psf absurd size") << patched(patched(psf, 24, 100000), 20, 100000) << "claims glyphs of";
    QTest::newRow("psf table cut short") << psf.left(psf.size() - 3) << "Unicode table";
    QTest::newRow("psf bad utf-8 in table")
        << QByteArray(psf).replace("g\xff", "\xc3\xff") << "Unicode table";
    // One glyph of 256x256 for every code point: 4 MB that would be 70 GB of pictures.
    QByteArray everywhere("\x72\xb5\x4a\x86", 4);
    for (const quint32 field : {0u, 32u, 1u, 1u, 256u * 32u, 256u, 256u})
        appendLe32(everywhere, field);
    everywhere += QByteArray(256 * 32, '\x55');
    for (char32_t c = 0x20; c <= 0x10FFFF; ++c) {
        if (c < 0xD800 || c > 0xDFFF)
            everywhere += QString::fromUcs4(&c, 1).toUtf8();
    }
    everywhere += '\xff';
    QTest::newRow("psf one glyph for every character") << everywhere << "million pixels in all";
    QTest::newRow("psf1 cut short") << psf1Fixture().left(100) << "shorter than the 256 glyphs";
    QTest::newRow("hex bad line") << QByteArray(hexFixture()).replace("0067:", "0067;") << "line 3 is not";
    QTest::newRow("hex odd width") << QByteArray("0041:0000\n") << "line 1 is not";
    QTest::newRow("hex past unicode") << QByteArray("110000:" + QByteArray(32, '0') + '\n') << "line 1";
    QTest::newRow("gzip cut short") << gzipped(bdf).chopped(12) << "cut short";
    // 65 MiB of zeros: a little over the bound, in about 64 kB.
    QTest::newRow("gzip bomb") << gzipped(QByteArray(65 * 1024 * 1024, '\0')) << "more than 64 MiB";
    QTest::newRow("gzipped twice") << gzipped(gzipped(bdf)) << "gzipped twice";
    const QString outline = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    if (QFileInfo::exists(outline))
        QTest::newRow("outline font") << contents(outline) << "is an outline font";
}

// A broken or hostile font is one line on stderr and exit 1, and nothing is written.
void TestFontImport::hostileFontsAreRefused()
{
    QFETCH(QByteArray, font);
    QFETCH(QString, message);

    QTemporaryDir root;
    const Run run = importInto(root, font, {});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.errLines.size(), 1);
    QVERIFY2(run.errLines[0].startsWith("vantrel-glyphs: ") && run.errLines[0].contains(message),
             qPrintable(run.errLines[0]));
    QCOMPARE(run.out, QString());
    QVERIFY(!QFileInfo::exists(root.filePath("set")));
}

// A file that inflates to exactly the bound is whole; one byte more and it is refused.
void TestFontImport::inflatingStopsAtTheBound()
{
    const QByteArray text = QByteArray("0041:").repeated(200);
    const QByteArray packed = gzipped(text);
    QString error;
    QCOMPARE(Gunzip(packed, text.size(), &error).value_or(QByteArray()), text);
    QVERIFY(!Gunzip(packed, text.size() - 1, &error));
    QVERIFY2(error.contains("more than"), qPrintable(error));
}

// The fonts' notices go beside the glyphs with any licence file given, and the run ends with one
// line of what it did and one naming what no font had.
void TestFontImport::noticesAndSummary()
{
    QTemporaryDir root;
    const QString licence = root.filePath("LICENCE");
    QVERIFY(writeFile(licence, "Permission is granted to use these glyphs.\n"));
    const Run run =
        importInto(root, fixtureBdf(), {"--licence-file", licence, "--chars", "U+00E9,U+2014,U+0100-U+0102"});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.errLines, QStringList());
    QCOMPARE(run.outLines.size(), 3);
    // Of the 94 the font has five, the space among them, and of the rest é; the em dash is too wide.
    const QRegularExpression summary(
        "^vantrel-glyphs: 6 files written, 92 characters missing, 1 too large for "
        "the picture, [0-9.]+ s$");
    QVERIFY2(summary.match(run.outLines[0]).hasMatch(), qPrintable(run.outLines[0]));
    QVERIFY2(run.outLines[1].startsWith("vantrel-glyphs: no font has U+0021-U+0040, ") &&
                 run.outLines[1].contains("U+0100-U+0102"),
             qPrintable(run.outLines[1]));
    QCOMPARE(run.outLines[2], QStringLiteral("vantrel-glyphs: too large for the picture at scale 2: U+2014"));

    const QString notices = QString::fromUtf8(contents(root.filePath("set/FONT-NOTICES.txt")));
    QVERIFY2(notices.contains("Drawn for the tests; no rights reserved") &&
                 notices.contains("Permission is granted to use these glyphs."),
             qPrintable(notices));

    // A font that carries no notice, with nothing given beside it, is named once.
    QTemporaryDir bare;
    const Run warned = importInto(bare,
                                  fixtureBdf(
                                      "ISO10646", "1", [](char32_t c) { return uint(c); }, ""),
                                  {});
    QCOMPARE(warned.exitCode, 0);
    QCOMPARE(warned.errLines.size(), 1);
    QVERIFY2(warned.errLines[0].contains("carries no copyright or licence notice"),
             qPrintable(warned.errLines[0]));

    // A licence file that cannot be read whole is one line, and nothing is written.
    const QString fifo = root.filePath("fifo");
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    const std::pair<QString, QString> unreadable[] = {{root.path(), "it is a folder"},
                                                      {"/dev/zero", "larger than 1 MiB"},
                                                      {fifo, "it is a pipe, not a file"}};
    for (const auto &[path, why] : unreadable) {
        QTemporaryDir refused;
        const Run run = importInto(refused, fixtureBdf(), {"--licence-file", path});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.errLines, QStringList{"vantrel-glyphs: cannot read licence file " + path + ": " + why});
        QVERIFY(!QFileInfo::exists(refused.filePath("set")));
    }
}

// On a terminal the count of characters done is rewritten in place and cleared at the end; through
// a pipe nothing is, as the other tests see.
void TestFontImport::progressOnATerminalOnly()
{
    if (QStandardPaths::findExecutable(QStringLiteral("script")).isEmpty())
        QSKIP("script(1) is not installed");
    QTemporaryDir root;
    const QString font = root.filePath("font.hex");
    QVERIFY(writeFile(font, hexFixture()));
    const QString command = QStringLiteral("'%1' --import '%2' --chars all '%3'")
                                .arg(QStringLiteral(VANTREL_GLYPHS_TOOL), font, root.filePath("set"));
    QProcess terminal;
    terminal.start(QStringLiteral("script"), {"-qefc", command, "/dev/null"});
    QVERIFY(terminal.waitForFinished(60000));
    QCOMPARE(terminal.exitCode(), 0);
    const QString shown = QString::fromUtf8(terminal.readAllStandardOutput());
    QVERIFY2(shown.contains(QRegularExpression("\\rvantrel-glyphs: [0-9]+ of 4 characters")),
             qPrintable(shown));
    QVERIFY2(shown.contains("\r\x1b[K"), qPrintable(shown));
    QVERIFY2(shown.contains("vantrel-glyphs: 4 files written"), qPrintable(shown));
}

void TestFontImport::interruptedRunLeavesOneSetWhole_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("redraw"); // of a set the folder holds; else a new set
    QTest::addColumn<double>("at");   // the share of the characters drawn; past 1, once the set is in place

    QTest::newRow("Ctrl-C early in a redraw") << int(SIGINT) << true << 0.0;
    QTest::newRow("Ctrl-C late in a redraw") << int(SIGINT) << true << 0.5;
    QTest::newRow("SIGTERM early in a redraw") << int(SIGTERM) << true << 0.0;
    QTest::newRow("SIGTERM late in a redraw") << int(SIGTERM) << true << 0.5;
    QTest::newRow("SIGKILL early in a redraw") << int(SIGKILL) << true << 0.0;
    QTest::newRow("SIGKILL late in a redraw") << int(SIGKILL) << true << 0.5;
    QTest::newRow("SIGKILL once the new set is in place") << int(SIGKILL) << true << 2.0;
    QTest::newRow("Ctrl-C in a new set") << int(SIGINT) << false << 0.3;
    QTest::newRow("SIGKILL in a new set") << int(SIGKILL) << false << 0.3;
}

// The real program, stopped by a real signal at a moment its progress line or the folder shows:
// the folder holds the old set or the new one, whole; Ctrl-C and SIGTERM take the half-built set
// away, and what SIGKILL leaves beside the folder the next run clears.
void TestFontImport::interruptedRunLeavesOneSetWhole()
{
    QFETCH(int, signal);
    QFETCH(bool, redraw);
    QFETCH(double, at);
    if (QStandardPaths::findExecutable(QStringLiteral("script")).isEmpty())
        QSKIP("script(1) is not installed");

    QTemporaryDir root;
    const QString font = root.filePath("many.hex");
    QVERIFY(writeFile(font, manyGlyphsHex(10000)));
    const QString set = root.filePath("set");
    const QStringList look{"--import", font, "--chars", "all", "--style", "pixel"};
    // The set the interrupted run would have made, made whole elsewhere.
    const QString reference = root.filePath("reference");
    QCOMPARE(runTool(look + QStringList{"--color", "red", reference}).exitCode, 0);
    const QByteArray newSet = digestOf(reference);
    QVERIFY(QDir(reference).removeRecursively());
    QByteArray oldSet;
    if (redraw) {
        QCOMPARE(runTool(look + QStringList{"--color", "green", set}).exitCode, 0);
        oldSet = digestOf(set);
    }
    const ino_t oldFolder = inodeOf(set);

    // On a terminal the run counts the characters done; the shell's number is the tool's once it
    // has made way for it.
    QStringList arguments = look + QStringList{"--color", "red", "--force", set};
    for (QString &argument : arguments)
        argument = u'\'' + argument + u'\'';
    QProcess terminal;
    terminal.start(
        QStringLiteral("script"),
        {"-qefc", "echo PID=$$; exec '" VANTREL_GLYPHS_TOOL "' " + arguments.join(u' '), "/dev/null"});
    QVERIFY(terminal.waitForStarted());
    QByteArray shown;
    qint64 pid = 0;
    bool sent = false;
    const QRegularExpression pidLine("PID=([0-9]+)");
    const QRegularExpression progress("([0-9]+) of ([0-9]+) characters");
    QElapsedTimer clock;
    clock.start();
    while (!sent && terminal.state() != QProcess::NotRunning && clock.elapsed() < 60000) {
        if (at > 1) {
            // Once the new set stands in the old one's place, while the old one is cleared away; a
            // run that was quicker than that is done by now, and the moment has passed all the same.
            if (pid > 0 && inodeOf(set) != oldFolder && inodeOf(set) != 0) {
                ::kill(pid_t(pid), signal);
                sent = true;
            } else {
                terminal.waitForReadyRead(1);
            }
        } else {
            terminal.waitForReadyRead(100);
        }
        shown += terminal.readAllStandardOutput();
        if (pid == 0)
            pid = pidLine.match(QString::fromLatin1(shown)).captured(1).toLongLong();
        if (at > 1 || pid == 0 || sent)
            continue;
        QRegularExpressionMatchIterator counts = progress.globalMatch(QString::fromLatin1(shown));
        while (counts.hasNext() && !sent) {
            const QRegularExpressionMatch count = counts.next();
            if (count.captured(1).toDouble() >= at * count.captured(2).toDouble())
                sent = ::kill(pid_t(pid), signal) == 0;
        }
    }
    QVERIFY2(sent, shown.constData());
    QVERIFY(terminal.waitForFinished(60000));
    shown += terminal.readAllStandardOutput();

    const QByteArray seen = digestOf(set);
    if (at <= 1)
        QVERIFY2(seen == oldSet, shown.constData());
    else
        QVERIFY2(seen == newSet, shown.constData());
    const QStringList expected =
        redraw || signal == SIGKILL ? QStringList{"many.hex", "set"} : QStringList{"many.hex"};
    if (signal == SIGKILL) {
        // What it left is cleared by the next run, which finds the set as it was.
        const Run next = runTool(redraw ? QStringList{set} : look + QStringList{"--color", "red", set});
        QCOMPARE(next.exitCode, 0);
        QCOMPARE(digestOf(set), redraw ? seen : newSet);
    } else {
        QVERIFY2(shown.contains("interrupted; " + QFile::encodeName(set) + " is as it was"),
                 shown.constData());
    }
    QCOMPARE(entriesOf(root.path()), expected);
}

void TestFontImport::fullDiskLeavesOneSetWhole_data()
{
    QTest::addColumn<bool>("redraw");
    QTest::addColumn<int>("freeBlocks"); // of 4 KiB, once the old set is there
    QTest::addColumn<QString>("message");

    // Each glyph file takes a block, and so does the new folder: with 95 free the pictures fit and
    // the manifest does not.
    QTest::newRow("redraw, full at the manifest") << true << 95 << "manifest";
    QTest::newRow("redraw, full half-way") << true << 40 << "No space left on device";
    QTest::newRow("new set, full at the manifest") << false << 95 << "manifest";
}

// A disk that fills up, a small tmpfs of its own: the run says so in one line and the folder holds
// the old set, whole, or no set at all.
void TestFontImport::fullDiskLeavesOneSetWhole()
{
    QFETCH(bool, redraw);
    QFETCH(int, freeBlocks);
    QFETCH(QString, message);
    if (!canMountInANamespace())
        QSKIP("no mount namespace of the test's own can be made here");

    QTemporaryDir root;
    // In a mount namespace of its own: a tmpfs, the old set on it, the disk filled to leave so many
    // blocks, the run, then copies of what it left where the test can see them.
    const QString script = QStringLiteral(
        "set -e; d=\"$1\"; mkdir \"$d/disk\"; mount -t tmpfs -o size=2m none \"$d/disk\"; "
        "if [ \"$3\" = redraw ]; then \"$2\" \"$d/disk/set\" >/dev/null; "
        "cp -a \"$d/disk/set\" \"$d/before\"; fi; "
        "free=$(stat -f -c %a \"$d/disk\"); "
        "dd if=/dev/zero of=\"$d/disk/fill\" bs=4096 count=$((free - $4)) 2>/dev/null; "
        "set +e; \"$2\" --color red --force \"$d/disk/set\" "
        ">/dev/null 2>\"$d/stderr\"; echo $? >\"$d/status\"; "
        "ls -A \"$d/disk\" >\"$d/left\"; [ -d \"$d/disk/set\" ] && cp -a \"$d/disk/set\" \"$d/after\"; "
        "umount \"$d/disk\"");
    QProcess namespaced;
    namespaced.start(QStringLiteral("unshare"),
                     {"-rm", "sh", "-c", script, "sh", root.path(), QStringLiteral(VANTREL_GLYPHS_TOOL),
                      redraw ? "redraw" : "new", QString::number(freeBlocks)});
    QVERIFY(namespaced.waitForFinished(60000));
    if (!QFileInfo::exists(root.filePath("status")))
        QSKIP(qPrintable("no tmpfs can be mounted here: " +
                         QString::fromLocal8Bit(namespaced.readAllStandardError())));

    QCOMPARE(contents(root.filePath("status")).trimmed(), QByteArray("1"));
    const QStringList errors =
        QString::fromLocal8Bit(contents(root.filePath("stderr"))).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].startsWith("vantrel-glyphs: cannot write") &&
                 errors[0].contains(root.filePath("disk/set")) && errors[0].contains(message),
             qPrintable(errors[0]));
    const QStringList left =
        QString::fromLocal8Bit(contents(root.filePath("left"))).split(u'\n', Qt::SkipEmptyParts);
    const QStringList expected = redraw ? QStringList{"fill", "set"} : QStringList{"fill"};
    QCOMPARE(left, expected);
    if (redraw)
        QCOMPARE(digestOf(root.filePath("after")), digestOf(root.filePath("before")));
    else
        QVERIFY(!QFileInfo::exists(root.filePath("after")));
}

void TestFontImport::readOnlySetIsLeftAsItIs_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said"); // on stdout for a success, on stderr for a refusal

    QTest::newRow("nothing asked") << QStringList() << 0 << "vantrel-glyphs: 0 files written";
    QTest::newRow("characters it has")
        << QStringList{"--chars", "U+00E9"} << 0 << "vantrel-glyphs: 0 files written";
    QTest::newRow("a character it lacks")
        << QStringList{"--chars", "U+1F600"} << 1 << "Read-only file system";
}

// A set on a read-only mount: a run that finds all it asks for there writes nothing and succeeds;
// one that would add says in one line that it cannot.
void TestFontImport::readOnlySetIsLeftAsItIs()
{
    QFETCH(QStringList, options);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    if (!canMountInANamespace())
        QSKIP("no mount namespace of the test's own can be made here");

    QTemporaryDir root;
    const QString font = root.filePath("font.bdf");
    QVERIFY(writeFile(font, fixtureBdf()));
    const QString set = root.filePath("set");
    QCOMPARE(runTool({"--import", font, "--chars", "U+00E9", set}).exitCode, 0);
    const QByteArray before = digestOf(set);

    QProcess namespaced;
    namespaced.start(QStringLiteral("unshare"),
                     QStringList{"-rm", "sh", "-c",
                                 "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" || exit 99; "
                                 "shift; exec \"$@\"",
                                 "sh", set, QStringLiteral(VANTREL_GLYPHS_TOOL)} +
                         options + QStringList{set});
    QVERIFY(namespaced.waitForFinished(60000));
    if (namespaced.exitCode() == 99)
        QSKIP("no read-only mount can be made here");
    const QString out = QString::fromLocal8Bit(namespaced.readAllStandardOutput());
    const QStringList errors =
        QString::fromLocal8Bit(namespaced.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(namespaced.exitCode(), exitCode);
    if (exitCode == 0) {
        QVERIFY2(out.startsWith(said), qPrintable(out));
        QCOMPARE(errors, QStringList());
    } else {
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].contains(said), qPrintable(errors[0]));
    }
    QCOMPARE(digestOf(set), before);
    QCOMPARE(entriesOf(root.path()), (QStringList{"font.bdf", "set"}));
}

// While one run writes a folder another is refused in one line, and finds the set as it was.
void TestFontImport::oneRunAtATime()
{
    QTemporaryDir root;
    const QString font = root.filePath("font.bdf");
    QVERIFY(writeFile(font, fixtureBdf()));
    const QString set = root.filePath("set");
    QCOMPARE(runTool({"--import", font, set}).exitCode, 0);
    const QByteArray before = digestOf(set);

    QLockFile held(root.filePath(".set.vantrel-glyphs.lock"));
    QVERIFY(held.tryLock(0));
    const Run refused = runTool({"--force", "--color", "red", set});
    QCOMPARE(refused.exitCode, 1);
    QCOMPARE(refused.errLines, QStringList{"vantrel-glyphs: another vantrel-glyphs is writing " + set});
    QCOMPARE(digestOf(set), before);
    held.unlock();
    QCOMPARE(runTool({"--force", "--color", "red", set}).exitCode, 0);
    QVERIFY(digestOf(set) != before);
    QCOMPARE(entriesOf(root.path()), (QStringList{"font.bdf", "set"}));
}

// The sheet shows every glyph twice its size, sixteen a row, with its character beneath.
void TestFontImport::sheetShowsEveryGlyph()
{
    QTemporaryDir root;
    const QString sheetPath = root.filePath("sheet.png");
    const Run run = importInto(root, fixtureBdf(), {"--chars", "U+00E9", "--sheet", sheetPath});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.outLines.value(0).contains("sheet in " + sheetPath), qPrintable(run.out));
    const QImage sheet(sheetPath);
    // Six glyphs (space, A, H, j, the bar and é) in the set's order, in one row of tiles 46 by 86.
    QStringList order;
    for (const GlyphEntry &entry : GlyphSetEntries({0xE9})) {
        if (QFileInfo::exists(root.filePath("set/" + entry.fileName)))
            order.append(entry.fileName);
    }
    QCOMPARE(order.size(), 6);
    QCOMPARE(sheet.size(), QSize(16 * 46 + 6, 86 + 6));
    const int x = 6 + int(order.indexOf("A.bmp")) * 46;
    const QImage a = glyph(root.filePath("set"), "A.bmp");
    const QImage tile = sheet.copy(QRect(QPoint(x, 6), QSize(40, 52))).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(tile, a.scaled(40, 52));
    // The caption below each glyph is drawn.
    QVERIFY(!inkBox(sheet.copy(QRect(x, 6 + 52, 40, 28)), sheet.pixelColor(0, 0)).isEmpty());
}

// A set remembers how it was made: characters added later come in its own look, and --force
// redraws it the same, until a look is asked for.
void TestFontImport::addsInTheSetsOwnLook()
{
    QTemporaryDir root;
    const QString font = root.filePath("font.bdf");
    QVERIFY(writeFile(font, fixtureBdf()));
    const QString set = root.filePath("set");
    QCOMPARE(runTool({"--import", font, "--style", "pixel", "--scale", "1", "--color", Ink.name(),
                      "--background", Paper.name(), "--chars", "U+1F600", set})
                 .exitCode,
             0);
    const QByteArray a = contents(QDir(set).filePath("A.bmp"));
    QVERIFY(!QFileInfo::exists(QDir(set).filePath("U+00E9.bmp")));

    const QString text = root.filePath("text.txt");
    QVERIFY(writeFile(text, "caf\xc3\xa9"));
    const Run added = runTool({"--chars-from", text, set});
    QCOMPARE(added.exitCode, 0);
    QVERIFY2(added.outLines.value(0).startsWith("vantrel-glyphs: 1 files written"), qPrintable(added.out));
    // At scale 1 the line of 9 rows and 5 columns lies centred at (7, 8).
    QCOMPARE(glyph(set, "U+00E9.bmp"), pixelPicture(fixtureGlyph(0xE9).rows, {7, 7}, 1, Ink, Paper));

    const Run refused = runTool({"--color", "red", set});
    QCOMPARE(refused.exitCode, 1);
    QCOMPARE(refused.errLines.size(), 1);
    QVERIFY2(refused.errLines[0].contains("--force"), qPrintable(refused.errLines[0]));

    QVERIFY(QFile::remove(QDir(set).filePath("A.bmp")));
    const Run forced = runTool({"--force", set});
    QCOMPARE(forced.exitCode, 0);
    QCOMPARE(contents(QDir(set).filePath("A.bmp")), a);
    QCOMPARE(glyph(set, "U+00E9.bmp"), pixelPicture(fixtureGlyph(0xE9).rows, {7, 7}, 1, Ink, Paper));
    QVERIFY(QFileInfo::exists(QDir(set).filePath("U+1F600.bmp")));
}

void TestFontImport::anotherLookIsRefused_data()
{
    QTest::addColumn<QStringList>("look");

    QTest::newRow("another colour") << QStringList{"--color", "red"};
    QTest::newRow("another background") << QStringList{"--background", "#ffffff"};
    QTest::newRow("another scale") << QStringList{"--scale", "2"};
    QTest::newRow("another style") << QStringList{"--style", "led"};
    QTest::newRow("another size") << QStringList{"--size", "20x30"};
}

// Characters added without --force come in the set's own look: a run that asks for another is
// refused in one line and changes nothing.
void TestFontImport::anotherLookIsRefused()
{
    QFETCH(QStringList, look);
    QTemporaryDir root;
    const QString font = root.filePath("font.bdf");
    QVERIFY(writeFile(font, fixtureBdf()));
    const QString set = root.filePath("set");
    QCOMPARE(runTool({"--import", font, "--style", "pixel", "--scale", "1", "--color", Ink.name(),
                      "--background", Paper.name(), set})
                 .exitCode,
             0);
    const QByteArray before = digestOf(set);

    const Run refused = runTool(look + QStringList{"--chars", "U+00E9", set});
    QCOMPARE(refused.exitCode, 1);
    QCOMPARE(refused.errLines.size(), 1);
    QVERIFY2(refused.errLines[0].contains("holds a set drawn in another look"),
             qPrintable(refused.errLines[0]));
    QCOMPARE(digestOf(set), before);
}

void TestFontImport::debianFonts_data()
{
    QTest::addColumn<QString>("font");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("capHeight"); // of H in picture pixels
    QTest::addColumn<QString>("extra"); // a character beyond the 94 it has
    QTest::addColumn<QSize>("size");

    const QString misc = QStringLiteral("/usr/share/fonts/X11/misc/");
    QTest::newRow("xfonts-base 5x7") << misc + "5x7.pcf.gz" << QStringList() << 6 * 3 << "U+00E9.bmp"
                                     << QSize(20, 26);
    QTest::newRow("xfonts-base 10x20")
        << misc + "10x20.pcf.gz" << QStringList() << 13 << "U+00E9.bmp" << QSize(20, 26);
    // The tallest of its nine sizes that fits, 12x24, rather than the first.
    QTest::newRow("terminus otb") << "/usr/share/fonts/opentype/terminus/terminus-normal.otb" << QStringList()
                                  << 15 << "U+00E9.bmp" << QSize(20, 26);
    QTest::newRow("terminus otb at scale 2")
        << "/usr/share/fonts/opentype/terminus/terminus-normal.otb" << QStringList{"--scale", "2"} << 16
        << "U+00E9.bmp" << QSize(20, 26);
    QTest::newRow("unifont") << "/usr/share/unifont/unifont.hex" << QStringList{"--chars", "latin1,U+4E2D"}
                             << 10 << "U+4E2D.bmp" << QSize(20, 26);
    QTest::newRow("console psf 1") << "/usr/share/consolefonts/Lat15-Terminus16.psf.gz" << QStringList() << 10
                                   << "U+00E9.bmp" << QSize(20, 26);
    QTest::newRow("console psf 2") << "/usr/share/consolefonts/CyrAsia-Terminus20x10.psf.gz"
                                   << QStringList{"--chars", "cyrillic"} << 13 << "U+0416.bmp"
                                   << QSize(20, 26);
    // A strike exactly as tall as the picture is the one taken, not the next smaller.
    QTest::newRow("terminus otb, a strike that fits exactly")
        << "/usr/share/fonts/opentype/terminus/terminus-normal.otb" << QStringList{"--size", "20x24"} << 15
        << "U+00E9.bmp" << QSize(20, 24);
    // So is a scale at which the font fills the picture exactly: 8x16 four times over.
    QTest::newRow("console 8x16 at 32x64 is scale 4")
        << "/usr/share/consolefonts/Lat15-Terminus16.psf.gz" << QStringList{"--size", "32x64"} << 40
        << "U+00E9.bmp" << QSize(32, 64);
}

// Debian's own fonts, where installed: every capital stands on one baseline with the descenders
// below it, at the size the font was drawn for.
void TestFontImport::debianFonts()
{
    QFETCH(QString, font);
    QFETCH(QStringList, options);
    QFETCH(int, capHeight);
    QFETCH(QString, extra);
    QFETCH(QSize, size);
    if (!QFileInfo::exists(font))
        QSKIP("the font is not installed");

    QTemporaryDir root;
    const QString set = root.filePath("set");
    const Run run = runTool(QStringList{"--import", font, "--style", "pixel", "--background", Paper.name()} +
                            options + QStringList{set});
    QCOMPARE(run.exitCode, 0);
    verifyCompleteSet(set, size);
    const QRect h = inkBox(glyph(set, "H.bmp"), Paper);
    QCOMPARE(h.height(), capHeight);
    for (const char *name : {"A.bmp", "E.bmp", "Z.bmp", "0.bmp", "_x.bmp"})
        QCOMPARE(inkBox(glyph(set, name), Paper).bottom(), h.bottom());
    QVERIFY(inkBox(glyph(set, "_g.bmp"), Paper).bottom() > h.bottom());
    QVERIFY(!inkBox(glyph(set, extra), Paper).isEmpty());
}

void TestFontImport::legacyFontsMatchTheirUnicodeTwins_data()
{
    QTest::addColumn<QString>("legacy");
    QTest::addColumn<QString>("twin");
    QTest::addColumn<QString>("chars");

    const QString misc = QStringLiteral("/usr/share/fonts/X11/misc/");
    QTest::newRow("ISO 8859-5") << misc + "6x13-ISO8859-5.pcf.gz" << misc + "6x13.pcf.gz"
                                << "cyrillic";
    QTest::newRow("KOI8-R") << misc + "10x20-KOI8-R.pcf.gz" << misc + "10x20.pcf.gz"
                            << "cyrillic";
    // The one Latin set Qt's decoders lack, mapped by a table of its own.
    QTest::newRow("ISO 8859-16") << misc + "10x20-ISO8859-16.pcf.gz" << misc + "10x20.pcf.gz"
                                 << "latin-ext";
}

// xfonts-base draws each legacy-encoded font from the same glyphs as its ISO 10646 twin: mapped to
// Unicode, every file of the one is the same file in the other, and the legacy one has some.
void TestFontImport::legacyFontsMatchTheirUnicodeTwins()
{
    QFETCH(QString, legacy);
    QFETCH(QString, twin);
    QFETCH(QString, chars);
    if (!QFileInfo::exists(legacy) || !QFileInfo::exists(twin))
        QSKIP("xfonts-base is not installed");

    QTemporaryDir root;
    const QString a = root.filePath("legacy");
    const QString b = root.filePath("twin");
    QCOMPARE(runTool({"--import", legacy, "--chars", chars, a}).exitCode, 0);
    QCOMPARE(runTool({"--import", twin, "--chars", chars, b}).exitCode, 0);
    const QStringList mapped = filesIn(a).filter(QRegularExpression("^U\\+0[1-4]"));
    QVERIFY2(mapped.size() > 30, qPrintable(mapped.join(u' ')));
    for (const QString &file : filesIn(a)) {
        if (file.endsWith(u".bmp"))
            QVERIFY2(contents(QDir(a).filePath(file)) == contents(QDir(b).filePath(file)), qPrintable(file));
    }
}

QTEST_MAIN(TestFontImport)
#include "tst_fontimport.moc"
