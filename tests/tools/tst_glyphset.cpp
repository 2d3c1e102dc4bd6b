#include "glyphchecks.h"
#include "glyphs/glyphset.h"
#include "glyphs/glyphstyle.h"

#include <QDir>
#include <QFontDatabase>
#include <QHash>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

using Draw = std::function<QImage(QChar)>;

Draw drawWith(const GlyphStyle &style)
{
    return [style](QChar ch) { return DrawGlyph(style, ch); };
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
        return ++*calls != failingCall && QFile::rename(from, to);
    };
    return ops;
}

GlyphStyle fontStyle(const QString &family)
{
    GlyphStyle style;
    style.kind = GlyphStyle::Kind::Font;
    QFont font(family);
    style.font = FitFont(font, style.size).value_or(font);
    return style;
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
    void ledDotsAreCrispAndLeaveTheLastColumnDark();
    void fontGlyphsShareABaselineAndAreCentred();
    void parseColour_data();
    void parseColour();
    void existingGlyphsNeedForce();
    void failureLeavesNoNewFolder();
    void failureKeepsTheOldSet_data();
    void failureKeepsTheOldSet();
    void folderInTheWayIsLeftAlone();
    void newFolderIsReadableByOthers();
};

// The maker writes exactly the names the banner asks for, each with a character that asks for it.
void TestGlyphSet::entriesAreTheFolderNames()
{
    QStringList written;
    for (const GlyphEntry &entry : GlyphSetEntries()) {
        QCOMPARE(GlyphFileName(QString(entry.ch)).value_or(QString()), entry.fileName);
        written.append(entry.fileName);
    }
    QStringList expected = expectedGlyphFiles();
    written.sort();
    expected.sort();
    QCOMPARE(written, expected);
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
    QCOMPARE(WriteGlyphSet(out, drawWith(style), false, &error), WriteResult::Written);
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
// its sixth column stays unlit so that the next cell's character stands apart.
void TestGlyphSet::ledDotsAreCrispAndLeaveTheLastColumnDark()
{
    GlyphStyle style;
    style.foreground = QColor(0x10, 0xe0, 0x30);
    style.background = QColor(0x20, 0x00, 0x40);
    const QRgb lit = style.foreground.rgb();
    const QRgb background = style.background.rgb();

    QRect everLit;
    for (const GlyphEntry &entry : GlyphSetEntries()) {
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

void TestGlyphSet::fontGlyphsShareABaselineAndAreCentred()
{
    if (!QFontDatabase::hasFamily("DejaVu Sans"))
        QSKIP("font not installed");
    const GlyphStyle style = fontStyle(QStringLiteral("DejaVu Sans"));
    const QRgb background = style.background.rgb();
    const auto ink = [&](QChar ch) { return inkOf(DrawGlyph(style, ch), background); };

    const QRect H = ink(u'H');
    QVERIFY(H.isValid());
    QCOMPARE(ink(u'x').bottom(), H.bottom());
    QCOMPARE(ink(u'a').bottom(), H.bottom());
    QVERIFY(ink(u'g').bottom() > H.bottom());
    QVERIFY(ink(u'x').top() > H.top());

    for (const QChar ch : QStringLiteral("HIiWm1.|@")) {
        const QRect r = ink(ch);
        const int left = r.left();
        const int right = style.size.width() - 1 - r.right();
        QVERIFY2(qAbs(left - right) <= 1, qPrintable(QString(ch)));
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
    QCOMPARE(WriteGlyphSet(dir.path(), drawWith(red), false, &error), WriteResult::Written);
    QFile notes(dir.filePath("notes.txt"));
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.write("mine");
    notes.close();
    const QByteArray redA = contents(dir.filePath("A.bmp"));

    QCOMPARE(WriteGlyphSet(dir.path(), drawWith(GlyphStyle()), false, &error), WriteResult::WouldReplace);
    QVERIFY2(error.contains("space.bmp"), qPrintable(error));
    QCOMPARE(contents(dir.filePath("A.bmp")), redA);

    QCOMPARE(WriteGlyphSet(dir.path(), drawWith(GlyphStyle()), true, &error), WriteResult::Written);
    QVERIFY(contents(dir.filePath("A.bmp")) != redA);
    QCOMPARE(contents(dir.filePath("notes.txt")), QByteArray("mine"));
    QCOMPARE(everything(dir.path()).size(), 95);
}

// A set that fails half-way leaves nothing behind: not the set, not its staging folder, not the
// parents it had to create.
void TestGlyphSet::failureLeavesNoNewFolder()
{
    QTemporaryDir root;
    QString error;
    QCOMPARE(
        WriteGlyphSet(root.filePath("a/b/set"), drawWith(GlyphStyle()), false, &error, failingSaveAt(50)),
        WriteResult::Failed);
    QVERIFY2(error.contains("disk full"), qPrintable(error));
    QCOMPARE(everything(root.path()), QStringList());
}

void TestGlyphSet::failureKeepsTheOldSet_data()
{
    QTest::addColumn<GlyphFileOps>("ops");

    // With a complete old set, moves 1 to 94 put the old files aside and 95 to 188 bring the new in.
    QTest::newRow("first picture unwritable") << failingSaveAt(1);
    QTest::newRow("last picture unwritable") << failingSaveAt(94);
    QTest::newRow("first old file stuck") << failingMoveAt(1);
    QTest::newRow("last old file stuck") << failingMoveAt(94);
    QTest::newRow("first new file stuck") << failingMoveAt(95);
    QTest::newRow("last new file stuck") << failingMoveAt(188);
}

void TestGlyphSet::failureKeepsTheOldSet()
{
    QFETCH(GlyphFileOps, ops);
    QTemporaryDir dir;
    GlyphStyle red;
    red.foreground = Qt::red;
    QString error;
    QCOMPARE(WriteGlyphSet(dir.path(), drawWith(red), false, &error), WriteResult::Written);
    const QStringList before = everything(dir.path());
    QHash<QString, QByteArray> old;
    for (const QString &name : before)
        old.insert(name, contents(dir.filePath(name)));

    QCOMPARE(WriteGlyphSet(dir.path(), drawWith(GlyphStyle()), true, &error, ops), WriteResult::Failed);
    QVERIFY(!error.isEmpty());
    QCOMPARE(everything(dir.path()), before);
    for (const QString &name : before)
        QVERIFY2(contents(dir.filePath(name)) == old.value(name), qPrintable(name));
}

// A folder that happens to carry a glyph's name is not the user's old glyph: even with force it is
// neither replaced nor thrown away.
void TestGlyphSet::folderInTheWayIsLeftAlone()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("Z.bmp/keep"));
    QString error;
    QCOMPARE(WriteGlyphSet(dir.path(), drawWith(GlyphStyle()), true, &error), WriteResult::Failed);
    QVERIFY2(error.contains("Z.bmp"), qPrintable(error));
    QCOMPARE(everything(dir.path()), QStringList{"Z.bmp"});
    QVERIFY(QFileInfo(dir.filePath("Z.bmp/keep")).isDir());
}

// The staging folder is private while it fills; the finished set is not.
void TestGlyphSet::newFolderIsReadableByOthers()
{
    const mode_t previous = ::umask(022);
    QTemporaryDir root;
    QString error;
    const WriteResult result = WriteGlyphSet(root.filePath("set"), drawWith(GlyphStyle()), false, &error);
    ::umask(previous);
    QCOMPARE(result, WriteResult::Written);
    const QFile::Permissions permissions = QFileInfo(root.filePath("set")).permissions();
    QVERIFY(permissions.testFlag(QFile::ReadOther));
    QVERIFY(permissions.testFlag(QFile::ExeOther));
    QVERIFY(!permissions.testFlag(QFile::WriteOther));
}

QTEST_MAIN(TestGlyphSet)
#include "tst_glyphset.moc"
