// SPDX-License-Identifier: MIT
#include "banner/glyphname.h"
#include "glyphchecks.h"
#include "glyphs/charset.h"
#include "glyphs/glyphset.h"
#include "glyphs/glyphstyle.h"

#include <QDir>
#include <QDirIterator>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHash>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Draw = std::function<QImage(char32_t)>;

Draw drawWith(const GlyphStyle &style)
{
    return [style](char32_t c) { return DrawGlyph(style, c); };
}

// The 94 named files.
WriteResult writeSet(const QString &outDir, const Draw &draw, bool force, QString *error,
                     const GlyphFileOps &ops = {})
{
    return WriteGlyphSet(outDir, GlyphSetEntries(), draw, force, error, ops);
}

QString text(char32_t c)
{
    return QString::fromUcs4(&c, 1);
}

// A folder's entries, hidden ones included, so that left-over temporary folders show.
QStringList everything(const QString &path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                QDir::Name);
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// File operations that fail at the given call of one kind, and work as usual otherwise.
GlyphFileOps failingSaveAt(int failingCall)
{
    auto calls = std::make_shared<int>(0);
    GlyphFileOps ops;
    ops.save = [calls, failingCall](const QImage &picture, const QString &path, QString *error) {
        if (++*calls == failingCall) {
            *error = QStringLiteral("disk full");
            return false;
        }
        return SaveBmp(picture, path, error);
    };
    return ops;
}

GlyphFileOps failingMoveAt(int failingCall)
{
    auto calls = std::make_shared<int>(0);
    GlyphFileOps ops;
    ops.move = [calls, failingCall](const QString &from, const QString &to) {
        return ++*calls != failingCall && MoveEntry(from, to);
    };
    return ops;
}

GlyphFileOps failingKeep()
{
    GlyphFileOps ops;
    ops.keep = [](const QString &, const QString &) { return false; };
    return ops;
}

GlyphFileOps failingSwap(SwapResult result)
{
    GlyphFileOps ops;
    ops.swap = [result](const QString &, const QString &) { return result; };
    return ops;
}

// Where the system cannot swap two folders at once, and the second of the two renames fails too.
GlyphFileOps noSwapAndStuck()
{
    GlyphFileOps ops = failingMoveAt(3);
    ops.swap = [](const QString &, const QString &) { return SwapResult::Unsupported; };
    return ops;
}

// A folder's entries, its sub-folders' too, with what each file holds: a whole set compares equal
// to itself only.
QMap<QString, QByteArray> tree(const QString &path)
{
    QMap<QString, QByteArray> entries;
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        QFile in(file);
        entries.insert(QDir(path).relativeFilePath(file),
                       QFileInfo(file).isDir() ? QByteArray("folder")
                                               : (in.open(QIODevice::ReadOnly) ? in.readAll() : "?"));
    }
    return entries;
}

// A set as a user has it: glyph files, a manifest, notes of their own and a folder of their own.
void makeOldSet(const QString &path, int glyphs)
{
    QVERIFY(QDir().mkpath(path + "/sketches"));
    for (const auto &[name, text] : {std::pair{"notes.txt", "mine"}, std::pair{"sketches/A.png", "drawn"},
                                     std::pair{"vantrel-glyphs.ini", "old look"}}) {
        QFile file(path + '/' + name);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(text) > 0);
    }
    const QList<GlyphEntry> all = GlyphSetEntries();
    for (int i = 0; i < glyphs; ++i) {
        QFile file(path + '/' + all[i].fileName);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("old " + all[i].fileName.toUtf8()) > 0);
    }
}

GlyphStyle fontStyle(const QString &family)
{
    GlyphStyle style;
    style.kind = GlyphStyle::Kind::Font;
    QFont font(family);
    style.font = FitFont(font, style.size).value_or(font);
    return style;
}

// The led style as the tool draws it, sampling from DejaVu Sans.
GlyphStyle ledStyle()
{
    GlyphStyle style;
    style.font = QFont(QStringLiteral("DejaVu Sans"));
    return style;
}

QList<char32_t> charList(const QString &list)
{
    QString error;
    return ParseCharList(list, &error).value_or(QList<char32_t>());
}

QRect inkOf(const QImage &picture, QRgb background)
{
    QRect ink;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (picture.pixel(x, y) != background)
                ink |= QRect(x, y, 1, 1);
        }
    }
    return ink;
}

} // namespace

Q_DECLARE_METATYPE(GlyphFileOps)

class TestGlyphSet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void entriesAreTheFolderNames();
    void writesACompleteSet_data();
    void writesACompleteSet();
    void glyphsCanBeToldApart_data();
    void glyphsCanBeToldApart();
    void codePointEntries();
    void parseCharList_data();
    void parseCharList();
    void charListNamesTheSurrogatesItLeavesOut();
    void ledDotsAreCrispAndLeaveTheLastColumnDark();
    void ledCharactersBeyondTheTable_data();
    void ledCharactersBeyondTheTable();
    void ledMarksNeverVanish();
    void fontGlyphsShareABaselineAndAreCentred();
    void fontExtrasShareTheBaselineUncut();
    void parseColour_data();
    void parseColour();
    void existingGlyphsNeedForce();
    void codePointFilesNeedForceToo();
    void failureLeavesNoNewFolder();
    void failureKeepsTheOldSet_data();
    void failureKeepsTheOldSet();
    void killedAtAnyStepLeavesOneSetWhole_data();
    void killedAtAnyStepLeavesOneSetWhole();
    void leftoversOfEarlierVersionsGoTheirGlyphsBack();
    void folderInTheWayIsLeftAlone();
    void aLinkToTheSetStaysALink();
    void newFolderIsReadableByOthers();
};

// The maker writes exactly the names the banner asks for, each with a character that asks for it.
void TestGlyphSet::entriesAreTheFolderNames()
{
    QStringList written;
    for (const GlyphEntry &entry : GlyphSetEntries()) {
        QCOMPARE(GlyphFileName(text(entry.ch)).value_or(QString()), entry.fileName);
        written.append(entry.fileName);
    }
    QStringList expected = expectedGlyphFiles();
    written.sort();
    expected.sort();
    QCOMPARE(written, expected);
}

// Beyond the 94, a file for each character the banner would look up by its code point, once each.
void TestGlyphSet::codePointEntries()
{
    const QList<GlyphEntry> entries = GlyphSetEntries({0xE9, U'A', U' ', 0xE9, 0x1F600, 0x212A});
    QCOMPARE(entries.size(), 94 + 3);
    QCOMPARE(entries[94].ch, char32_t(0xE9));
    QCOMPARE(entries[94].fileName, QStringLiteral("U+00E9.bmp"));
    QCOMPARE(entries[95].fileName, QStringLiteral("U+1F600.bmp"));
    // GlyphFileName names no file for KELVIN SIGN, so the banner looks it up by code point.
    QCOMPARE(entries[96].fileName, QStringLiteral("U+212A.bmp"));
}

void TestGlyphSet::parseCharList_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("error"); // empty when the list is good
    QTest::addColumn<QList<uint>>("includes");
    QTest::addColumn<QList<uint>>("excludes");
    QTest::addColumn<int>("count"); // -1: not checked

    using L = QList<uint>;
    L cyrillicCore;
    for (uint c = 0x400; c <= 0x45F; ++c)
        cyrillicCore.append(c);

    // The no-break space and the soft hyphen show as the blank glyph or not at all.
    QTest::newRow("latin1") << "latin1"
                            << "" << L{0xA1, 0xC9, 0xD7, 0xE9, 0xFF} << L{0xA0, 0xAD} << 94;
    QTest::newRow("latin-ext") << "latin-ext"
                               << "" << L{0x100, 0x141, 0x17F, 0x1CE, 0x218, 0x21B, 0x259} << L{0xE9, 0x1C4}
                               << -1;
    // U+037E and U+0387 become ';' and U+00B7 in NFC; U+03A2 is unassigned.
    QTest::newRow("greek") << "greek"
                           << "" << L{0x386, 0x390, 0x391, 0x3A9, 0x3AC, 0x3B1, 0x3C2, 0x3CE}
                           << L{0x37E, 0x387, 0x3A2} << -1;
    // The letters of Kazakh, Tatar, Bashkir and more lie in a second range after the marks.
    QTest::newRow("cyrillic") << "cyrillic"
                              << "" << cyrillicCore + L{0x48A, 0x4D8, 0x4E8, 0x4FF} << L{0x483, 0x489, 0x500}
                              << 96 + (0x4FF - 0x48A + 1);
    QTest::newRow("symbols") << "symbols"
                             << "" << L{0x20AC, 0xA3,   0xA5,   0xB0,   0x2022, 0xAB,   0xBB, 0x2013,
                                        0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x2026, U'`'}
                             << L{U'-', U'"'} << -1;
    QTest::newRow("names ignore case") << "Greek"
                                       << "" << L{0x3B1} << L{} << -1;
    QTest::newRow("range") << "U+0100-U+0105"
                           << "" << L{0x100, 0x105} << L{0xFF, 0x106} << 6;
    QTest::newRow("one code point") << "U+20AC"
                                    << "" << L{0x20AC} << L{} << 1;
    QTest::newRow("lower case, beyond the BMP") << "u+1f600"
                                                << "" << L{0x1F600} << L{} << 1;
    QTest::newRow("list, each once, spaces around") << " U+20AC , latin1,U+20AC"
                                                    << "" << L{0x20AC, 0xE9} << L{} << 95;
    // GlyphFileName names every printable ASCII character but the backquote.
    QTest::newRow("ASCII") << "U+0020-U+007E"
                           << "" << L{U'`'} << L{} << 1;
    QTest::newRow("what cannot stand alone")
        << "U+0000-U+001F,U+007F-U+009F,U+00AD,U+0301,U+200B,U+D800-U+DFFF,U+212B,U+FFFE"
        << "" << L{} << L{} << 0;

    QTest::newRow("unknown set") << "latin2"
                                 << "unknown character set \"latin2\"" << L{} << L{} << -1;
    QTest::newRow("no U+") << "20AC"
                           << "unknown character set \"20AC\"" << L{} << L{} << -1;
    QTest::newRow("not hex") << "U+ZZZZ"
                             << "bad code point \"U+ZZZZ\"" << L{} << L{} << -1;
    QTest::newRow("no digits") << "U+"
                               << "bad code point \"U+\"" << L{} << L{} << -1;
    QTest::newRow("sign") << "U+-41"
                          << "bad code point" << L{} << L{} << -1;
    QTest::newRow("end without U+") << "U+0100-0200"
                                    << "bad code point \"0200\"" << L{} << L{} << -1;
    QTest::newRow("backwards") << "U+0200-U+0100"
                               << "\"U+0200-U+0100\" in --chars ends before it starts" << L{} << L{} << -1;
    QTest::newRow("past the last") << "U+110000"
                                   << "\"U+110000\" in --chars is past U+10FFFF" << L{} << L{} << -1;
    QTest::newRow("range past the last") << "U+0100-U+FFFFFFFFF"
                                         << "is past U+10FFFF" << L{} << L{} << -1;
    QTest::newRow("three ends") << "U+0100-U+0101-U+0102"
                                << "bad range" << L{} << L{} << -1;
    QTest::newRow("empty item") << "latin1,,greek"
                                << "empty item" << L{} << L{} << -1;
    QTest::newRow("empty") << ""
                           << "empty item" << L{} << L{} << -1;
}

void TestGlyphSet::parseCharList()
{
    QFETCH(QString, list);
    QFETCH(QString, error);
    QFETCH(QList<uint>, includes);
    QFETCH(QList<uint>, excludes);
    QFETCH(int, count);

    QString why;
    const std::optional<QList<char32_t>> chars = ParseCharList(list, &why);
    if (!error.isEmpty()) {
        QVERIFY(!chars);
        QVERIFY2(why.contains(error), qPrintable(why));
        QVERIFY(!why.contains(u'\n'));
        return;
    }
    QVERIFY2(chars, qPrintable(why));
    QVERIFY(std::is_sorted(chars->begin(), chars->end()));
    QVERIFY(std::adjacent_find(chars->begin(), chars->end()) == chars->end());
    for (const uint c : includes)
        QVERIFY2(chars->contains(char32_t(c)), qPrintable(CodePointFileName(c)));
    for (const uint c : excludes)
        QVERIFY2(!chars->contains(char32_t(c)), qPrintable(CodePointFileName(c)));
    if (count >= 0)
        QCOMPARE(chars->size(), count);
}

void TestGlyphSet::charListNamesTheSurrogatesItLeavesOut()
{
    QString why;
    QStringList warnings;
    const std::optional<QList<char32_t>> chars =
        ParseCharList(u"U+D7A3-U+E000,U+DFFF,latin1", &why, &warnings);
    QVERIFY2(chars, qPrintable(why));
    QVERIFY(
        std::none_of(chars->begin(), chars->end(), [](char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }));
    QCOMPARE(warnings,
             (QStringList{"U+D800-U+DFFF in --chars are surrogates, no characters: they get no glyph",
                          "U+DFFF in --chars is a surrogate, no character: it gets no glyph"}));
}

void TestGlyphSet::writesACompleteSet_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QSize>("size");

    QTest::newRow("led") << int(GlyphStyle::Kind::Led) << QSize(20, 26);
    QTest::newRow("led, large") << int(GlyphStyle::Kind::Led) << QSize(41, 53);
    QTest::newRow("led, smallest") << int(GlyphStyle::Kind::Led) << MinimumLedSize();
    QTest::newRow("font") << int(GlyphStyle::Kind::Font) << QSize(20, 26);
    QTest::newRow("font, odd width") << int(GlyphStyle::Kind::Font) << QSize(13, 30);
}

void TestGlyphSet::writesACompleteSet()
{
    QFETCH(int, kind);
    QFETCH(QSize, size);
    GlyphStyle style = fontStyle(QStringLiteral("DejaVu Sans"));
    style.kind = GlyphStyle::Kind(kind);
    style.size = size;
    if (style.kind == GlyphStyle::Kind::Font)
        style.font = FitFont(style.font, size).value_or(style.font);

    QTemporaryDir root;
    const QString out = root.filePath("set");
    QString error;
    QCOMPARE(writeSet(out, drawWith(style), false, &error), WriteResult::Written);
    QVERIFY(error.isEmpty());
    verifyCompleteSet(out, size);
    QCOMPARE(everything(out).size(), 94);
    QCOMPARE(everything(root.path()), QStringList{"set"});
}

void TestGlyphSet::glyphsCanBeToldApart_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("family");
    // Pairs of files that may come out the same, each written "a.bmp=b.bmp" in name order.
    QTest::addColumn<QStringList>("lookAlikes");

    // Neither style has look-alikes at the default size: the dot-matrix font was drawn so, and
    // DejaVu's lowercase l stands taller than its capital I. A font that draws two characters the
    // same would list them here.
    QTest::newRow("led") << int(GlyphStyle::Kind::Led) << QString() << QStringList{};
    QTest::newRow("font DejaVu Sans") << int(GlyphStyle::Kind::Font) << "DejaVu Sans" << QStringList{};
    QTest::newRow("font DejaVu Sans Mono")
        << int(GlyphStyle::Kind::Font) << "DejaVu Sans Mono" << QStringList{};
}

void TestGlyphSet::glyphsCanBeToldApart()
{
    QFETCH(int, kind);
    QFETCH(QString, family);
    QFETCH(QStringList, lookAlikes);
    if (!family.isEmpty() && !QFontDatabase::hasFamily(family))
        QSKIP("font not installed");

    GlyphStyle style = family.isEmpty() ? GlyphStyle() : fontStyle(family);
    style.kind = GlyphStyle::Kind(kind);
    QHash<QByteArray, QString> seen;
    QStringList same;
    for (const GlyphEntry &entry : GlyphSetEntries()) {
        const QImage picture = DrawGlyph(style, entry.ch);
        const QByteArray pixels(reinterpret_cast<const char *>(picture.constBits()), picture.sizeInBytes());
        if (seen.contains(pixels)) {
            QStringList pair{seen.value(pixels), entry.fileName};
            pair.sort();
            same.append(pair.join('='));
        } else {
            seen.insert(pixels, entry.fileName);
        }
    }
    same.sort();
    for (const QString &pair : same)
        QVERIFY2(lookAlikes.contains(pair), qPrintable("same picture: " + pair));
}

// Three colours only, at the default size: background, lit and unlit; and whatever a glyph lights,
// its sixth column stays unlit so that the next cell's character stands apart. The same holds for
// the characters sampled from a font.
void TestGlyphSet::ledDotsAreCrispAndLeaveTheLastColumnDark()
{
    GlyphStyle style;
    style.foreground = QColor(0x10, 0xe0, 0x30);
    style.background = QColor(0x20, 0x00, 0x40);
    const QRgb lit = style.foreground.rgb();
    const QRgb background = style.background.rgb();

    // Characters beyond the table are dots of the same grid, never a picture of their own.
    style.font = QFont(QStringLiteral("DejaVu Sans"));
    QList<GlyphEntry> entries;
    for (const GlyphEntry &entry :
         GlyphSetEntries(charList(QStringLiteral("latin1,symbols,greek,cyrillic")))) {
        if (entry.ch <= 0x7F || CanDraw(style, entry.ch))
            entries.append(entry);
    }
    QVERIFY(entries.size() > 94);

    QRect everLit;
    for (const GlyphEntry &entry : entries) {
        const QImage picture = DrawGlyph(style, entry.ch);
        QSet<QRgb> colours;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                colours.insert(picture.pixel(x, y));
                if (picture.pixel(x, y) == lit)
                    everLit |= QRect(x, y, 1, 1);
            }
        }
        QVERIFY2(colours.size() == (entry.ch == u' ' ? 2 : 3), qPrintable(entry.fileName));
        QVERIFY(colours.contains(background));
    }
    // Dots 2 pixels wide at a 3 pixel pitch, one pixel in from the left: five columns reach x = 14.
    QCOMPARE(everLit, QRect(1, 0, 14, 26));
}

void TestGlyphSet::ledCharactersBeyondTheTable_data()
{
    QTest::addColumn<uint>("ch");
    QTest::addColumn<uint>("other");
    QTest::addColumn<bool>("same");

    QTest::newRow("é is not e") << 0xE9u << uint(U'e') << false;
    QTest::newRow("é is not blank") << 0xE9u << uint(U' ') << false;
    QTest::newRow("É is not é") << 0xC9u << 0xE9u << false;
    QTest::newRow("ü is not u") << 0xFCu << uint(U'u') << false;
    QTest::newRow("ß is not B") << 0xDFu << uint(U'B') << false;
    QTest::newRow("€ is not C") << 0x20ACu << uint(U'C') << false;
    QTest::newRow("Ж is not blank") << 0x416u << uint(U' ') << false;
    QTest::newRow("λ is not blank") << 0x3BBu << uint(U' ') << false;
    // A letter that looks like a Latin one is that letter of the table, so that mixed text matches.
    QTest::newRow("Cyrillic А is A") << 0x410u << uint(U'A') << true;
    QTest::newRow("Greek Ο is O") << 0x39Fu << uint(U'O') << true;
}

void TestGlyphSet::ledCharactersBeyondTheTable()
{
    QFETCH(uint, ch);
    QFETCH(uint, other);
    QFETCH(bool, same);
    const GlyphStyle style = ledStyle();
    if (!CanDraw(style, ch))
        QSKIP("no installed font has the character");
    QCOMPARE(DrawGlyph(style, ch) == DrawGlyph(style, other), same);
}

// Every marked letter of the sets reads apart from its plain letter, capitals brought down to make
// room for the mark included.
void TestGlyphSet::ledMarksNeverVanish()
{
    const GlyphStyle style = ledStyle();
    QStringList same;
    int checked = 0;
    for (const char32_t c : charList(QStringLiteral("latin1,latin-ext,greek,cyrillic"))) {
        const QList<uint> decomposed = text(c).normalized(QString::NormalizationForm_D).toUcs4();
        if (decomposed.size() < 2 || !CanDraw(style, c))
            continue;
        ++checked;
        if (DrawGlyph(style, c) == DrawGlyph(style, char32_t(decomposed.front())))
            same.append(text(c));
    }
    QVERIFY(checked > 100);
    QCOMPARE(same, QStringList());
}

void TestGlyphSet::fontGlyphsShareABaselineAndAreCentred()
{
    if (!QFontDatabase::hasFamily("DejaVu Sans"))
        QSKIP("font not installed");
    const GlyphStyle style = fontStyle(QStringLiteral("DejaVu Sans"));
    const QRgb background = style.background.rgb();
    const auto ink = [&](char32_t c) { return inkOf(DrawGlyph(style, c), background); };

    const QRect H = ink(u'H');
    QVERIFY(H.isValid());
    QCOMPARE(ink(U'x').bottom(), H.bottom());
    QCOMPARE(ink(U'a').bottom(), H.bottom());
    QVERIFY(ink(U'g').bottom() > H.bottom());
    QVERIFY(ink(U'x').top() > H.top());

    for (const QChar ch : QStringLiteral("HIiWm1.|@")) {
        const QRect r = ink(ch.unicode());
        const int left = r.left();
        const int right = style.size.width() - 1 - r.right();
        QVERIFY2(qAbs(left - right) <= 1, qPrintable(QString(ch)));
    }
}

// Characters beyond the 94 stand on the set's baseline, and the set is sized so that an accent over
// a capital is not cut off at the top.
void TestGlyphSet::fontExtrasShareTheBaselineUncut()
{
    if (!QFontDatabase::hasFamily("DejaVu Sans"))
        QSKIP("font not installed");
    const QList<char32_t> extra{0xC9, 0xC5, 0xE9, 0x416};
    GlyphStyle style;
    style.kind = GlyphStyle::Kind::Font;
    const std::optional<QFont> font = FitFont(QFont(QStringLiteral("DejaVu Sans")), style.size, extra);
    QVERIFY(font);
    style.font = *font;
    style.baseline = SharedBaseline(style.font, style.size.height(), extra);
    const QRgb background = style.background.rgb();
    const auto ink = [&](char32_t c) { return inkOf(DrawGlyph(style, c), background); };

    QCOMPARE(ink(0xE9).bottom(), ink(U'e').bottom());
    QCOMPARE(ink(0x416).bottom(), ink(U'H').bottom());
    for (const char32_t c : {char32_t(0xC9), char32_t(0xC5)}) {
        const QRect r = ink(c);
        QCOMPARE(r.bottom(), ink(U'E').bottom());
        QVERIFY(r.top() < ink(U'E').top());
        // All of the glyph's height is in the picture.
        QVERIFY2(r.height() >= QFontMetrics(style.font).boundingRect(QChar(char16_t(c))).height() - 1,
                 qPrintable(text(c)));
    }
}

void TestGlyphSet::parseColour_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QRgb>("rgb");

    QTest::newRow("amber") << "amber" << true << QRgb(0xffffb000);
    QTest::newRow("preset in capitals") << "RED" << true << QColor(QRgb(0xff2a1a)).rgb();
    QTest::newRow("white") << "white" << true << QRgb(0xffffffff);
    QTest::newRow("hex") << "#12ab9F" << true << QRgb(0xff12ab9f);
    QTest::newRow("other colour name") << "blue" << false << QRgb(0);
    QTest::newRow("five digits") << "#12345" << false << QRgb(0);
    QTest::newRow("seven digits") << "#1234567" << false << QRgb(0);
    QTest::newRow("not hex") << "#12345g" << false << QRgb(0);
    QTest::newRow("sign") << "#+12345" << false << QRgb(0);
    QTest::newRow("space") << "# 12345" << false << QRgb(0);
    QTest::newRow("no hash") << "123456" << false << QRgb(0);
    QTest::newRow("empty") << "" << false << QRgb(0);
}

void TestGlyphSet::parseColour()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QRgb, rgb);
    const std::optional<QColor> colour = ParseColour(text);
    QCOMPARE(colour.has_value(), valid);
    if (valid)
        QCOMPARE(colour->rgb(), rgb);
}

// Without force nothing changes; with it the glyphs are replaced and the user's other files stay.
void TestGlyphSet::existingGlyphsNeedForce()
{
    QTemporaryDir dir;
    GlyphStyle red;
    red.foreground = Qt::red;
    QString error;
    QCOMPARE(writeSet(dir.path(), drawWith(red), false, &error), WriteResult::Written);
    QFile notes(dir.filePath("notes.txt"));
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.write("mine");
    notes.close();
    const QByteArray redA = contents(dir.filePath("A.bmp"));

    QCOMPARE(writeSet(dir.path(), drawWith(GlyphStyle()), false, &error), WriteResult::WouldReplace);
    QVERIFY2(error.contains("space.bmp"), qPrintable(error));
    QCOMPARE(contents(dir.filePath("A.bmp")), redA);

    QCOMPARE(writeSet(dir.path(), drawWith(GlyphStyle()), true, &error), WriteResult::Written);
    QVERIFY(contents(dir.filePath("A.bmp")) != redA);
    QCOMPARE(contents(dir.filePath("notes.txt")), QByteArray("mine"));
    QCOMPARE(everything(dir.path()).size(), 95);
}

// A code-point file from an earlier set is a glyph file like the others.
void TestGlyphSet::codePointFilesNeedForceToo()
{
    QTemporaryDir dir;
    QFile old(dir.filePath("U+00E9.bmp"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    const QList<GlyphEntry> entries = GlyphSetEntries({0xE9});
    QString error;
    QCOMPARE(WriteGlyphSet(dir.path(), entries, drawWith(ledStyle()), false, &error),
             WriteResult::WouldReplace);
    QVERIFY2(error.contains("U+00E9.bmp"), qPrintable(error));
    QCOMPARE(everything(dir.path()), QStringList{"U+00E9.bmp"});

    QCOMPARE(WriteGlyphSet(dir.path(), entries, drawWith(ledStyle()), true, &error), WriteResult::Written);
    verifyGlyphFile(dir.filePath("U+00E9.bmp"), QSize(20, 26));
    QCOMPARE(everything(dir.path()).size(), 95);
}

// A set that fails half-way leaves nothing behind: not the set, not its staging folder, not the
// parents it had to create.
void TestGlyphSet::failureLeavesNoNewFolder()
{
    QTemporaryDir root;
    QString error;
    QCOMPARE(writeSet(root.filePath("a/b/set"), drawWith(GlyphStyle()), false, &error, failingSaveAt(50)),
             WriteResult::Failed);
    QVERIFY2(error.contains("disk full"), qPrintable(error));
    QCOMPARE(everything(root.path()), QStringList());
}

void TestGlyphSet::failureKeepsTheOldSet_data()
{
    QTest::addColumn<GlyphFileOps>("ops");
    QTest::addColumn<bool>("finishes");

    QTest::newRow("first picture unwritable") << failingSaveAt(1) << true;
    QTest::newRow("last picture unwritable") << failingSaveAt(94) << true;
    QTest::newRow("the user's file cannot be carried over") << failingKeep() << true;
    // The disk fills at the manifest, after every picture: still nothing of the new set shows.
    QTest::newRow("manifest unwritable") << GlyphFileOps() << false;
    QTest::newRow("the user's folder cannot be carried over") << failingMoveAt(1) << true;
    QTest::newRow("the swap fails") << failingSwap(SwapResult::Failed) << true;
    QTest::newRow("no swap, and the new set stuck") << noSwapAndStuck() << true;
}

// However a redraw fails, the folder holds the old set as it was, the user's own files and folders
// with it, and nothing is left beside it.
void TestGlyphSet::failureKeepsTheOldSet()
{
    QFETCH(GlyphFileOps, ops);
    QFETCH(bool, finishes);
    QTemporaryDir root;
    const QString set = root.filePath("set");
    makeOldSet(set, 94);
    const QMap<QString, QByteArray> before = tree(set);

    const SetFinisher finish = [finishes](const QString &folder, QString *why) {
        *why = QStringLiteral("cannot write the set's manifest into %1").arg(folder);
        return finishes;
    };
    QString error;
    QCOMPARE(WriteGlyphSet(set, GlyphSetEntries(), drawWith(GlyphStyle()), true, &error, ops, finish),
             WriteResult::Failed);
    QVERIFY(!error.isEmpty() && !error.contains(u'\n'));
    QCOMPARE(tree(set), before);
    QCOMPARE(everything(root.path()), QStringList{"set"});
}

void TestGlyphSet::killedAtAnyStepLeavesOneSetWhole_data()
{
    QTest::addColumn<bool>("existing"); // a redraw of a set the folder holds; else a new set
    QTest::addColumn<bool>("swaps");    // whether the system swaps two folders in one step

    QTest::newRow("a redraw, swapped at once") << true << true;
    QTest::newRow("a redraw, by two renames") << true << false;
    QTest::newRow("a new set") << false << true;
}

// A run killed after any one step leaves the old set (or none) or the new one whole where the set
// belongs, and the next run clears what it left beside it, the user's own folder put back.
void TestGlyphSet::killedAtAnyStepLeavesOneSetWhole()
{
    QFETCH(bool, existing);
    QFETCH(bool, swaps);
    const QList<GlyphEntry> entries = GlyphSetEntries().mid(0, 6);
    // A plain picture: the child of a fork draws nothing that needs the font machinery's threads.
    const Draw draw = [](char32_t c) {
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(QColor::fromRgb(QRgb(0xff000000 | c)));
        return picture;
    };
    const SetFinisher finish = [](const QString &folder, QString *) {
        QFile file(folder + "/vantrel-glyphs.ini");
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write("new look") > 0;
    };
    // Every step counts; the one given kills the run once it is done.
    const auto counted = [swaps](int killAt, std::shared_ptr<int> steps) {
        GlyphFileOps ops;
        const auto step = [=] {
            if (++*steps == killAt)
                ::raise(SIGKILL);
        };
        ops.save = [step](const QImage &picture, const QString &path, QString *why) {
            const bool saved = SaveBmp(picture, path, why);
            step();
            return saved;
        };
        ops.keep = [step](const QString &from, const QString &to) {
            const bool kept = KeepEntry(from, to);
            step();
            return kept;
        };
        ops.move = [step](const QString &from, const QString &to) {
            const bool moved = MoveEntry(from, to);
            step();
            return moved;
        };
        ops.swap = [step, swaps](const QString &a, const QString &b) {
            const SwapResult result = swaps ? SwapFolders(a, b) : SwapResult::Unsupported;
            step();
            return result;
        };
        return ops;
    };

    QTemporaryDir reference;
    if (existing)
        makeOldSet(reference.filePath("old"), 6);
    const QMap<QString, QByteArray> oldSet = tree(reference.filePath("old"));
    auto total = std::make_shared<int>(0);
    QString error;
    QCOMPARE(WriteGlyphSet(reference.filePath("old"), entries, draw, true, &error, counted(0, total), finish),
             WriteResult::Written);
    const QMap<QString, QByteArray> newSet = tree(reference.filePath("old"));
    QVERIFY(newSet != oldSet);
    QVERIFY(*total > 6);

    for (int killAt = 1; killAt <= *total; ++killAt) {
        QTemporaryDir root;
        const QString set = root.filePath("set");
        if (existing)
            makeOldSet(set, 6);
        const pid_t child = ::fork();
        if (child == 0) {
            QString why;
            WriteGlyphSet(set, entries, draw, true, &why, counted(killAt, std::make_shared<int>(0)), finish);
            ::_exit(0);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL, qPrintable(QString::number(killAt)));
        // What the banner sees meanwhile is one set or the other, but for the user's folder, which
        // may still be in the new one's making.
        QMap<QString, QByteArray> seen = tree(set);
        const bool whole = seen == oldSet || seen == newSet;
        seen.removeIf([](const auto &entry) { return entry.key().startsWith("sketches"); });
        QMap<QString, QByteArray> oldWithout = oldSet;
        oldWithout.removeIf([](const auto &entry) { return entry.key().startsWith("sketches"); });
        QVERIFY2(whole || seen == oldWithout || (!swaps && seen.isEmpty()),
                 qPrintable(QStringLiteral("killed after step %1").arg(killAt)));

        QVERIFY2(RecoverGlyphSet(set, &error), qPrintable(error));
        const QMap<QString, QByteArray> after = tree(set);
        QVERIFY2(after == oldSet || after == newSet,
                 qPrintable(QStringLiteral("killed after step %1").arg(killAt)));
        QCOMPARE(everything(root.path()), after.isEmpty() ? QStringList() : QStringList{"set"});
    }
}

// A folder that happens to carry a glyph's name is not the user's old glyph: even with force it is
// neither replaced nor thrown away.
void TestGlyphSet::leftoversOfEarlierVersionsGoTheirGlyphsBack()
{
    QTemporaryDir root;
    const QString set = root.filePath("set");
    makeOldSet(set, 6);
    const QList<GlyphEntry> all = GlyphSetEntries();
    // A killed run of an earlier version: one glyph moved aside into the set, a folder of new
    // files beside it; and folders of the user's own whose names only look alike.
    const QString aside = set + "/.vantrel-glyphs-Ab12Cd";
    QVERIFY(QDir().mkpath(aside));
    QVERIFY(QFile::rename(set + '/' + all[2].fileName, aside + '/' + all[2].fileName));
    QVERIFY(QDir().mkpath(root.filePath(".set-Xy98Zq")));
    QFile staged(root.filePath(".set-Xy98Zq/A.bmp"));
    QVERIFY(staged.open(QIODevice::WriteOnly) && staged.write("half") > 0);
    staged.close();
    QVERIFY(QDir().mkpath(root.filePath(".set-photos/2026")));
    QVERIFY(QDir().mkpath(set + "/.vantrel-glyphs-mine"));

    QString error;
    const Draw draw = [](char32_t) {
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(Qt::red);
        return picture;
    };
    QCOMPARE(WriteGlyphSet(set, all.mid(0, 2), draw, true, &error), WriteResult::Written);
    QFile back(set + '/' + all[2].fileName);
    QVERIFY(back.open(QIODevice::ReadOnly));
    QCOMPARE(back.readAll(), "old " + all[2].fileName.toUtf8());
    QVERIFY(!QFileInfo::exists(aside));
    QVERIFY(!QFileInfo::exists(root.filePath(".set-Xy98Zq")));
    QVERIFY(QFileInfo::exists(root.filePath(".set-photos/2026")));
    QVERIFY(QFileInfo::exists(set + "/.vantrel-glyphs-mine"));
    QVERIFY(QFileInfo::exists(set + "/sketches/A.png"));
}

void TestGlyphSet::folderInTheWayIsLeftAlone()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("Z.bmp/keep"));
    QString error;
    QCOMPARE(writeSet(dir.path(), drawWith(GlyphStyle()), true, &error), WriteResult::Failed);
    QVERIFY2(error.contains("Z.bmp"), qPrintable(error));
    QCOMPARE(everything(dir.path()), QStringList{"Z.bmp"});
    QVERIFY(QFileInfo(dir.filePath("Z.bmp/keep")).isDir());
}

// A set reached through a link is redrawn where it is: the link stays a link.
void TestGlyphSet::aLinkToTheSetStaysALink()
{
    QTemporaryDir root;
    const QString set = root.filePath("green");
    makeOldSet(set, 94);
    QVERIFY(QFile::link("green", root.filePath("current")));
    QString error;
    QCOMPARE(WriteGlyphSet(root.filePath("current") + '/', GlyphSetEntries(), drawWith(GlyphStyle()), true,
                           &error),
             WriteResult::Written);
    QVERIFY(QFileInfo(root.filePath("current")).isSymLink());
    QCOMPARE(QFileInfo(root.filePath("current")).symLinkTarget(), set);
    verifyCompleteSet(set);
    QCOMPARE(contents(set + "/notes.txt"), QByteArray("mine"));
    QCOMPARE(everything(root.path()), (QStringList{"current", "green"}));
}

// The staging folder is private while it fills; the finished set is not.
void TestGlyphSet::newFolderIsReadableByOthers()
{
    const mode_t previous = ::umask(022);
    QTemporaryDir root;
    QString error;
    const WriteResult result = writeSet(root.filePath("set"), drawWith(GlyphStyle()), false, &error);
    ::umask(previous);
    QCOMPARE(result, WriteResult::Written);
    const QFile::Permissions permissions = QFileInfo(root.filePath("set")).permissions();
    QVERIFY(permissions.testFlag(QFile::ReadOther));
    QVERIFY(permissions.testFlag(QFile::ExeOther));
    QVERIFY(!permissions.testFlag(QFile::WriteOther));
}

QTEST_MAIN(TestGlyphSet)
#include "tst_glyphset.moc"
