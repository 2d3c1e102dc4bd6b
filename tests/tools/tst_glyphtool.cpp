// SPDX-License-Identifier: MIT
#include "fontfixtures.h"
#include "glyphchecks.h"
#include "toolrun.h"

#include <QDir>
#include <QFontDatabase>
#include <QProcess>
#include <QRawFont>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

// %04X pads to at least four digits but never cuts: 0xE9 gives U+00E9.bmp and 0x1D538 gives
// U+1D538.bmp.
QString codePointFile(uint c)
{
    return QString::asprintf("U+%04X.bmp", c);
}

// The 94 named files, the code-point files of the characters given, and the set's manifest.
QStringList setWith(const QList<uint> &extra)
{
    // The manifest counts as a file of the set, so a run that writes no manifest fails the
    // comparison with filesIn() even when every glyph is there.
    QStringList names = expectedGlyphFiles() << QStringLiteral("vantrel-glyphs.ini");
    for (const uint c : extra)
        names.append(codePointFile(c));
    // Callers compare this list as a whole with filesIn(), so order counts. A character given
    // twice in extra would be listed twice and match no real folder.
    names.sort();
    return names;
}

// Whether some installed family has the character, asked of each family on its own.
bool anyFontHas(uint c)
{
    // QRawFont answers for one physical font and does no fallback to other families, which a plain
    // QFont would do when drawing. With no families installed the result is false, and tests that
    // depend on it are skipped.
    const QStringList families = QFontDatabase::families();
    return std::any_of(families.begin(), families.end(), [c](const QString &family) {
        return QRawFont::fromFont(QFont(family)).supportsCharacter(c);
    });
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data fills the table of rows for
// the slot of the same name without the suffix. The class has no fields: each test makes its own
// temporary folders, starts the tool as a separate run through runTool() and judges it by exit
// code, stderr lines and the files left behind. So tests can be run singly or in another order,
// and a new one should keep to that.
class TestGlyphTool : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writesACompleteSetHeadless();
    void refusesToReplaceWithoutForce();
    void keepsTheSetsOwnLook_data();
    void keepsTheSetsOwnLook();
    void errorsExitWithOneLine_data();
    void errorsExitWithOneLine();
    void damagedManifestIsRefused_data();
    void damagedManifestIsRefused();
    void unknownFontSaysWhichWasUsed();
    void charsFromDrawsWhatTheTextUses_data();
    void charsFromDrawsWhatTheTextUses();
    void charactersNoFontHasAreSkipped_data();
    void charactersNoFontHasAreSkipped();
    void warnedButWritten_data();
    void warnedButWritten();
    void helpAndVersion();
};

void TestGlyphTool::writesACompleteSetHeadless()
{
    // Works on a copy of the environment, so the test process keeps its own display settings. With
    // these three variables gone, the tool is told of no display server and no Qt platform plugin,
    // and must still draw.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(name);
    QTemporaryDir root;
    // Neither new nor new/led exists yet, so the tool has to create the missing parent as well as
    // the folder itself.
    const QString out = root.filePath("new/led");
    const Run run = runTool({out}, env);
    QCOMPARE(run.exitCode, 0);
    // A silent stderr is part of the check: a Qt warning about a missing display would fail here
    // even if the set were complete.
    QCOMPARE(run.errLines, QStringList());
    verifyCompleteSet(out);
}

// A folder of glyphs that says nothing of how they were drawn is never written over unasked.
void TestGlyphTool::refusesToReplaceWithoutForce()
{
    QTemporaryDir dir;
    QCOMPARE(runTool({"--color", "red", dir.path()}).exitCode, 0);
    // Without its manifest the folder still holds red glyphs, but nothing records that they are
    // red. That is the state this test is about.
    QVERIFY(QFile::remove(dir.filePath("vantrel-glyphs.ini")));
    const QByteArray red = contents(dir.filePath("A.bmp"));

    // Adding é would overwrite no existing glyph, yet it must be refused too: the tool can't know
    // which look the new glyph should match.
    const Run refused = runTool({"--chars", "U+00E9", dir.path()});
    QCOMPARE(refused.exitCode, 1);
    QCOMPARE(refused.errLines.size(), 1);
    QVERIFY2(refused.errLines[0].contains("--force"), qPrintable(refused.errLines[0]));
    QCOMPARE(contents(dir.filePath("A.bmp")), red);
    // The refusal has to come before any drawing, so the requested file must not have appeared
    // either.
    QVERIFY(!QFileInfo::exists(dir.filePath("U+00E9.bmp")));

    // No colour is given here, so the forced run falls back on the default look. The inequality
    // below relies on that default not being red.
    const Run forced = runTool({"--force", dir.path()});
    QCOMPARE(forced.exitCode, 0);
    QVERIFY(contents(dir.filePath("A.bmp")) != red);
    verifyCompleteSet(dir.path());
}

// Each row holds the options that set the look when a set is first made. The later runs of the
// test leave them out, so the look can only come from the folder. One row uses the default style
// with a named colour, the other the font style with every look option spelled out.
void TestGlyphTool::keepsTheSetsOwnLook_data()
{
    QTest::addColumn<QStringList>("look");
    QTest::newRow("green led") << QStringList{"--color", "green"};
    QTest::newRow("bold font on white")
        << QStringList{"--style",      "font",    "--font",  "DejaVu Sans Mono", "--bold",
                       "--background", "#ffffff", "--color", "#102030"};
}

// A set remembers its look: characters added later, with or without --force, come in it, and a run
// that asks for another look without --force changes nothing.
void TestGlyphTool::keepsTheSetsOwnLook()
{
    QFETCH(QStringList, look);
    // Without a font for é the tool skips the character, and there would be no U+00E9.bmp to
    // compare.
    if (!anyFontHas(0xE9))
        QSKIP("no installed font has é");
    QTemporaryDir dir;
    // Only the exit code is checked here: if the row's font is not installed, the tool warns of a
    // substitute and still exits with 0, as unknownFontSaysWhichWasUsed() shows.
    QCOMPARE(runTool(look + QStringList{"--chars", "U+00E0", dir.path()}).exitCode, 0);
    // These bytes are the reference for the rest of the test. Comparing whole files works because
    // the same look must draw the same file each time.
    const QByteArray a = contents(dir.filePath("A.bmp"));
    const QByteArray aGrave = contents(dir.filePath("U+00E0.bmp"));
    QFile text(dir.filePath("text.txt"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    // The bytes C3 A9 are é in UTF-8. The letters c, a and f belong to the 94 named files, so é is
    // the one character the set lacks. The text lies inside the glyph folder itself, which the
    // tool has to put up with.
    text.write("caf\xc3\xa9");
    // Closing flushes the buffer. The tool is another process and would otherwise find the file
    // empty.
    text.close();

    // Only the missing file is drawn; it matches what a fresh set in the same look draws.
    const Run added = runTool({"--chars-from", text.fileName(), dir.path()});
    QCOMPARE(added.exitCode, 0);
    QCOMPARE(added.errLines, QStringList());
    // The added run named no look, while this one names it in full. Equal bytes for é therefore
    // show that the look was taken from the first folder.
    QTemporaryDir fresh;
    QCOMPARE(runTool(look + QStringList{"--chars", "U+00E9", fresh.path()}).exitCode, 0);
    QCOMPARE(contents(dir.filePath("U+00E9.bmp")), contents(fresh.filePath("U+00E9.bmp")));

    // --force redraws every file, the earlier ones too, in the same look.
    QVERIFY(QFile::remove(dir.filePath("U+00E0.bmp")));
    // The text names only é, but the deleted U+00E0 must come back as well. So --force redraws the
    // characters the set already had along with those now asked for.
    const Run forced = runTool({"--chars-from", text.fileName(), "--force", dir.path()});
    QCOMPARE(forced.exitCode, 0);
    QCOMPARE(contents(dir.filePath("A.bmp")), a);
    QCOMPARE(contents(dir.filePath("U+00E0.bmp")), aGrave);
    QCOMPARE(contents(dir.filePath("U+00E9.bmp")), contents(fresh.filePath("U+00E9.bmp")));

    // Red is in neither row's look, so this asks for a change in both of them.
    const Run refused = runTool({"--color", "red", dir.path()});
    QCOMPARE(refused.exitCode, 1);
    // The count is checked before errLines[0] is read: QCOMPARE leaves the function on failure, so
    // an empty list is never indexed. The other tests keep the same order.
    QCOMPARE(refused.errLines.size(), 1);
    QVERIFY2(refused.errLines[0].contains("another look"), qPrintable(refused.errLines[0]));
    QCOMPARE(contents(dir.filePath("A.bmp")), a);
}

// The rows fall into two groups by exit code: 2 when the command line itself is wrong, 1 when the
// options are fine but a file or folder they name can't be used. The message is a part of the
// expected line, not the whole of it. Besides OUT, FILE and MISSING, ROOT stands for the temporary
// folder itself and FIFO for a named pipe in it.
void TestGlyphTool::errorsExitWithOneLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    // OUT is replaced by a folder that does not exist yet; FILE by a plain file; MISSING by a file
    // that does not exist.
    QTest::newRow("bad colour") << QStringList{"--color", "blue", "OUT"} << 2
                                << "bad colour \"blue\" for --color";
    QTest::newRow("bad background") << QStringList{"--background", "000000", "OUT"} << 2
                                    << "bad colour \"000000\" for --background";
    // Each colour is valid by itself; only the pair is refused, since the characters would vanish
    // into the background.
    QTest::newRow("characters in the background's colour")
        << QStringList{"--color", "#102030", "--background", "#102030", "OUT"} << 2 << "would not show";
    QTest::newRow("bad size") << QStringList{"--size", "20by26", "OUT"} << 2 << "bad size \"20by26\"";
    // This has the right form, unlike 20by26, but reads as a width of 0 and a height of 26.
    QTest::newRow("zero size") << QStringList{"--size", "0x26", "OUT"} << 2 << "bad size \"0x26\"";
    // A width of 5 is refused here because of the style, with a message of its own and not as a
    // bad size.
    QTest::newRow("too small for led")
        << QStringList{"--size", "5x26", "OUT"} << 2 << "too small for the led style";
    QTest::newRow("unknown style") << QStringList{"--style", "neon", "OUT"} << 2 << "unknown style \"neon\"";
    QTest::newRow("unknown option") << QStringList{"--colour", "red", "OUT"} << 2
                                    << "--colour: no such option; vantrel-glyphs --help lists them";
    // QGuiApplication takes -platform out of the arguments for itself if it sees them first. The
    // row requires that the tool reports it as unknown instead.
    QTest::newRow("a Qt option") << QStringList{"-platform", "xcb", "OUT"} << 2 << "platform: no such option";
    QTest::newRow("no folder") << QStringList{} << 2 << "no OUTDIR given";
    // The placeholder is replaced inside longer words too, so OUT2 becomes a path ending in out2,
    // a second folder that doesn't exist.
    QTest::newRow("two folders") << QStringList{"OUT", "OUT2"} << 2 << "only one OUTDIR";
    QTest::newRow("folder is a file") << QStringList{"FILE"} << 1 << "exists and is not a folder";
    QTest::newRow("parent is a file") << QStringList{"FILE/set"} << 1 << "cannot create folder";
    // The kernel lets no one create entries in /proc, root included, so this fails even where a
    // folder with its write permission removed would not stop the run. The message is kept to one
    // word that fits whichever step fails.
    QTest::newRow("unwritable place") << QStringList{"/proc/vantrel-glyphs"} << 1 << "cannot";
    QTest::newRow("unknown set") << QStringList{"--chars", "latin2", "OUT"} << 2
                                 << "unknown character set \"latin2\" in --chars";
    // The first item is valid and the second is not. One bad item refuses the whole list, and no
    // set of just the Latin characters is written.
    QTest::newRow("bad code point") << QStringList{"--chars", "latin1,U+ZZZZ", "OUT"} << 2
                                    << "bad code point \"U+ZZZZ\" in --chars";
    QTest::newRow("backwards range") << QStringList{"--chars", "U+0200-U+0100", "OUT"} << 2
                                     << "ends before it starts";
    // U+110000 is the first value beyond the last Unicode code point, so the row tests the limit
    // exactly.
    QTest::newRow("past U+10FFFF") << QStringList{"--chars", "U+110000", "OUT"} << 2 << "past U+10FFFF";
    QTest::newRow("pixel without import") << QStringList{"--style", "pixel", "OUT"} << 2 << "give --import";
    // FILE is empty and no font at all, yet the expected code is 2: the clash of options has to be
    // reported rather than the unreadable font. The rows for --font and --scale with --import rely
    // on the same.
    QTest::newRow("font style with import")
        << QStringList{"--import", "FILE", "--style", "font", "OUT"} << 2 << "pixel or led style";
    QTest::newRow("font with import")
        << QStringList{"--import", "FILE", "--font", "Sans", "OUT"} << 2 << "do not go with --import";
    QTest::newRow("all without import") << QStringList{"--chars", "all", "OUT"} << 2 << "go with --import";
    QTest::newRow("bad scale") << QStringList{"--import", "FILE", "--scale", "0", "OUT"} << 2
                               << "bad scale \"0\"";
    QTest::newRow("import a missing font")
        << QStringList{"--import", "MISSING", "OUT"} << 1 << "cannot read font";
    QTest::newRow("import a folder") << QStringList{"--import", "ROOT", "OUT"} << 1 << "it is a folder";
    // A pipe no one writes to once held the run in its open for good.
    QTest::newRow("import a pipe") << QStringList{"--import", "FIFO", "OUT"} << 1
                                   << "it is a pipe, not a file";
    // The device never reaches an end and gives no useful size beforehand, so the limit has to
    // hold on the bytes actually read.
    QTest::newRow("import a device without end")
        << QStringList{"--import", "/dev/zero", "OUT"} << 1 << "is larger than 64 MiB";
    QTest::newRow("chars-from a missing file")
        << QStringList{"--chars-from", "MISSING", "OUT"} << 1 << "cannot read";
    QTest::newRow("chars-from a folder") << QStringList{"--chars-from", "ROOT", "OUT"} << 1 << "cannot read";
    QTest::newRow("chars-from a device without end")
        << QStringList{"--chars-from", "/dev/zero", "OUT"} << 1 << "is larger than 64 MiB";
}

// Each error is one line on stderr and a non-zero exit, and leaves nothing on disk.
void TestGlyphTool::errorsExitWithOneLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);

    QTemporaryDir root;
    QFile file(root.filePath("file"));
    // Opening for writing creates the file and closing leaves it empty. FILE only needs to exist
    // and not be a folder.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // The names expected in the folder after the run: what the test itself made and nothing from
    // the tool.
    QStringList made{"file"};
    // The pipe is made just for the row that names it, so the other rows expect a single entry.
    if (arguments.join(u' ').contains("FIFO")) {
        QVERIFY(::mkfifo(QFile::encodeName(root.filePath("fifo")).constData(), 0600) == 0);
        // entryList() sorts by name and fifo comes before file, so it goes to the front.
        made.prepend("fifo");
    }
    // The placeholders are upper case and QString::replace() is case-sensitive, so options such as
    // --import stay as they are, and the lower-case names put in are not replaced again by a later
    // line. Replacing inside the argument is what lets FILE/set become a path below a plain file.
    for (QString &argument : arguments) {
        argument.replace("FIFO", root.filePath("fifo"));
        argument.replace("OUT", root.filePath("out"));
        argument.replace("FILE", root.filePath("file"));
        argument.replace("MISSING", root.filePath("missing.txt"));
        argument.replace("ROOT", root.path());
    }

    const Run run = runTool(arguments);
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.errLines.size(), 1);
    QVERIFY2(run.errLines[0].startsWith("vantrel-glyphs: "), qPrintable(run.errLines[0]));
    QVERIFY2(run.errLines[0].contains(message), qPrintable(run.errLines[0]));
    // QDir::System is needed to list the pipe, which Qt leaves out otherwise; Hidden would show a
    // leftover temporary file with a leading dot.
    QCOMPARE(
        QDir(root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
        made);
    // The row for /proc writes outside the temporary folder, so the listing above can't cover it.
    QVERIFY(!QFileInfo::exists("/proc/vantrel-glyphs"));
}

// Each row names the manifest keys to overwrite in a freshly drawn set. The other keys keep the
// values the tool wrote, so a row tests one bad value at a time.
void TestGlyphTool::damagedManifestIsRefused_data()
{
    QTest::addColumn<bool>("imported"); // a set drawn from the fixture font, not an outline font
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<QString>("message");

    using Map = QVariantMap;
    QTest::newRow("size past the limit") << false << Map{{"size", "2000x2000"}} << "bad size \"2000x2000\"";
    QTest::newRow("size of nothing") << false << Map{{"size", "0x26"}} << "bad size \"0x26\"";
    QTest::newRow("a colour the command line refuses")
        << false << Map{{"color", "blue"}} << "bad colour \"blue\"";
    // Only the character colour is changed, so the row relies on the default background being
    // #000000 as well.
    QTest::newRow("characters in the background's colour")
        << false << Map{{"color", "#000000"}} << "in the background's colour";
    // The pixel style is a valid name, but it needs an imported font, and this set was drawn
    // without one. The font style row below is the reverse case.
    QTest::newRow("pixel style of no font") << false << Map{{"style", "pixel"}} << "style \"pixel\"";
    // What the file holds is quoted on the one line, line breaks and all.
    QTest::newRow("a line break in the characters")
        << false << Map{{"chars", "U+00E9\nU+00E8"}} << "bad code point \"U+00E9 U+00E8\"";
    // A scale past a signed int once overflowed the layout and wrote nothing, with status 0.
    QTest::newRow("scale past the limit")
        << true << Map{{"scale", "2000000000"}} << "bad scale \"2000000000\"";
    QTest::newRow("scale of nothing") << true << Map{{"scale", "0"}} << "bad scale \"0\"";
    QTest::newRow("font style of a font") << true << Map{{"style", "font"}} << "style \"font\"";
}

// A manifest goes through the checks the command line's options do: one that says what no option
// may is refused in one line, and nothing changes, until --force redraws the set as told.
void TestGlyphTool::damagedManifestIsRefused()
{
    QFETCH(bool, imported);
    QFETCH(QVariantMap, values);
    QFETCH(QString, message);

    QTemporaryDir root;
    // The fixture font is kept apart from the glyph folder, so it never shows up in the file lists
    // compared below.
    const QString font = root.filePath("font.bdf");
    QFile file(font);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(fixtureBdf()) > 0);
    file.close();
    QTemporaryDir dir;
    QCOMPARE(runTool((imported ? QStringList{"--import", font} : QStringList()) << dir.path()).exitCode, 0);
    {
        // The inner block matters: QSettings writes its changes to disk at the latest when it is
        // destroyed, and the tool must read the damaged values from the file in the next run.
        QSettings ini(dir.filePath("vantrel-glyphs.ini"), QSettings::IniFormat);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            ini.setValue(it.key(), it.value());
    }
    const QStringList before = filesIn(dir.path());
    const QByteArray a = contents(dir.filePath("A.bmp"));
    // Guards the later comparison: two empty byte arrays would be equal and prove nothing.
    QVERIFY(!a.isEmpty());

    const Run refused = runTool({"--chars", "U+00E9", dir.path()});
    // The same bad value on the command line exits with 2. Here it comes from a file, so the code
    // is 1, although the wording of the complaint is shared.
    QCOMPARE(refused.exitCode, 1);
    QCOMPARE(refused.errLines.size(), 1);
    QVERIFY2(refused.errLines[0].contains("is damaged") && refused.errLines[0].contains(message) &&
                 refused.errLines[0].endsWith("use --force to redraw the set as the options say"),
             qPrintable(refused.errLines[0]));
    QCOMPARE(filesIn(dir.path()), before);
    QCOMPARE(contents(dir.filePath("A.bmp")), a);

    // With no other options the set is redrawn in the default look, also for the rows that began
    // with an imported font.
    const Run forced = runTool({"--force", dir.path()});
    QCOMPARE(forced.exitCode, 0);
    verifyCompleteSet(dir.path());
    // The manifest must be rewritten along with the pictures. After the row with 2000x2000 the
    // size has to read 20x26 again, or the next run would be refused once more.
    QVERIFY(QSettings(dir.filePath("vantrel-glyphs.ini"), QSettings::IniFormat).value("size") == "20x26");
}

void TestGlyphTool::unknownFontSaysWhichWasUsed()
{
    QTemporaryDir dir;
    const Run run = runTool({"--style", "font", "--font", "No Such Family", "--bold", dir.path()});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.errLines.size(), 1);
    // Which font steps in depends on the machine, so the pattern takes any name between the
    // quotes. The anchors at both ends keep the rest of the line exact.
    const QRegularExpression warning("^vantrel-glyphs: warning: font \"No Such Family\" is not installed; "
                                     "using \"[^\"]+\" instead$");
    QVERIFY2(warning.match(run.errLines[0]).hasMatch(), qPrintable(run.errLines[0]));
    verifyCompleteSet(dir.path());
}

// The second column lists just the characters outside the 94 named files, each once however often
// the text uses it. In the first row α occurs twice and is listed once, while the punctuation is
// not listed at all.
void TestGlyphTool::charsFromDrawsWhatTheTextUses_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<uint>>("drawn");

    QTest::newRow("Greek and Cyrillic words")
        << QByteArray("Καλημέρα κόσμε! Привет, мир.\n")
        << QList<uint>{0x39A, 0x3AD, 0x3B1, 0x3B5, 0x3B7, 0x3BA, 0x3BB, 0x3BC, 0x3C1,
                       0x3C3, 0x3CC, 0x41F, 0x432, 0x435, 0x438, 0x43C, 0x440, 0x442};
    // The banner reads text in NFC: a letter and its combining mark are one character.
    QTest::newRow("combining marks") << QByteArray("Cafe\xCC\x81 A\xCC\x8A") << QList<uint>{0xC5, 0xE9};
    // The four bytes encode U+1D538, which takes two UTF-16 units in a QString. It must give one
    // file, U+1D538.bmp, and not one for each half.
    QTest::newRow("beyond the BMP") << QByteArray("\xF0\x9D\x94\xB8 = A") << QList<uint>{0x1D538};
    // E7 followed by a plain letter is not valid UTF-8, so the text has to be read one byte per
    // character, where E7 is ç. The literal is split because a hex escape takes in every hex digit
    // after it: the a of "ais" would become part of the number.
    QTest::newRow("8-bit text") << QByteArray("Fran\xE7"
                                              "ais d\xE9"
                                              "j\xE0")
                                << QList<uint>{0xE0, 0xE7, 0xE9};
    // A byte-order mark, controls, spaces and invisible characters have nothing to show.
    QTest::newRow("nothing to draw") << QByteArray("\xEF\xBB\xBF"
                                                   "plain\ttext\r\nno\xC2\xA0"
                                                   "break\xC2\xAD"
                                                   "here\xE2\x80\x8B!")
                                     << QList<uint>{};
}

// Every character the file uses that has no name among the 94 gets its code-point file, and nothing
// else does.
void TestGlyphTool::charsFromDrawsWhatTheTextUses()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QList<uint>, drawn);
    for (const uint c : drawn) {
        // A character no font has gets a warning and no file, so the checks for a silent stderr
        // and for the full list would both fail on such a machine.
        if (!anyFontHas(c))
            QSKIP("no installed font has a character of the text");
    }

    QTemporaryDir root;
    QFile text(root.filePath("text.txt"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write(bytes);
    text.close();
    // The set goes into a folder of its own beside the text, so that text.txt doesn't count among
    // its files.
    const QString out = root.filePath("set");
    const Run run = runTool({"--chars-from", text.fileName(), out});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.errLines, QStringList());
    // Comparing whole lists catches an extra file as well as a missing one.
    QCOMPARE(filesIn(out), setWith(drawn));
    // No --size was given, so the pictures must have the default 20 by 26 pixels.
    for (const uint c : drawn)
        verifyGlyphFile(out + QLatin1Char('/') + codePointFile(c), QSize(20, 26));
}

// The warnings are compared line by line and in order, so each row holds the full text of stderr.
void TestGlyphTool::charactersNoFontHasAreSkipped_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("warnings");
    QTest::addColumn<QList<uint>>("drawn");

    // An Egyptian hieroglyph and a private-use character: letters few systems have a font for.
    QTest::newRow("led") << QStringList{"--chars", "U+13000,U+00E9"}
                         << QStringList{"vantrel-glyphs: no installed font has U+13000, skipped"}
                         << QList<uint>{0xE9};
    QTest::newRow("font") << QStringList{"--style", "font", "--chars", "U+10FFFD,U+00E9"}
                          << QStringList{"vantrel-glyphs: no installed font has U+10FFFD, skipped"}
                          << QList<uint>{0xE9};
    // Past ten, one line for the rest.
    QStringList many;
    // The range asked for has 14 characters, U+10FFF0 to U+10FFFD. The first ten, up to U+10FFF9,
    // get a line each, and the last line counts the remaining four. It stops at U+10FFFD because
    // the next two code points are noncharacters, which get another warning.
    for (uint c = 0x10FFF0; c < 0x10FFFA; ++c)
        many.append(QString::asprintf("vantrel-glyphs: no installed font has U+%X, skipped", c));
    many.append("vantrel-glyphs: no installed font has 4 more characters, skipped");
    QTest::newRow("many") << QStringList{"--chars", "U+10FFF0-U+10FFFD"} << many << QList<uint>{};
}

// A character no installed font has is left out with one line saying so, never drawn as a box; the
// rest of the set is written as usual.
void TestGlyphTool::charactersNoFontHasAreSkipped()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, warnings);
    QFETCH(QList<uint>, drawn);
    // Looks for every character that the rows take for missing, whichever row is running. A font
    // with private-use glyphs would make the expected warnings wrong. Once one is found, the ||
    // spares the remaining searches through the installed families.
    bool anyHas = anyFontHas(0x13000);
    for (uint c = 0x10FFF0; c <= 0x10FFFD; ++c)
        anyHas = anyHas || anyFontHas(c);
    if (anyHas)
        QSKIP("an installed font has the characters this takes for missing");

    QTemporaryDir root;
    const QString out = root.filePath("set");
    const Run run = runTool(arguments << out);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.errLines, warnings);
    QCOMPARE(filesIn(out), setWith(drawn));
}

// Each row ends with exit code 0 and a set on disk, unlike the errors above. The last column lists
// what is still drawn: a valid U+00E9 beside a refused code point must not be lost with it.
void TestGlyphTool::warnedButWritten_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("warnings");
    QTest::addColumn<QList<uint>>("drawn");

    // The size is valid and is used as asked; the warning only tells that the banner's own cell is
    // 20x26.
    QTest::newRow("a size other than the cell") << QStringList{"--size", "30x30"}
                                                << QStringList{"vantrel-glyphs: warning: the banner's cell "
                                                               "is 20x26: it cuts or pads pictures of 30x30 "
                                                               "to that"}
                                                << QList<uint>{};
    QTest::newRow("a surrogate")
        << QStringList{"--chars", "U+DBFF,U+00E9"}
        << QStringList{"vantrel-glyphs: warning: U+DBFF in --chars is a surrogate, no "
                       "character: it gets no glyph"}
        << QList<uint>{0xE9};
    // The range runs from the high surrogates into the low ones, which start at U+DC00, and still
    // gets a single warning that quotes it as it was typed.
    QTest::newRow("a range of surrogates") << QStringList{"--chars", "U+00E9,U+DB00-U+DC10"}
                                           << QStringList{"vantrel-glyphs: warning: U+DB00-U+DC10 in --chars "
                                                          "are surrogates, no characters: they "
                                                          "get no glyph"}
                                           << QList<uint>{0xE9};
    // Noncharacters, as surrogates, name no character: once dropped without a word.
    QTest::newRow("noncharacters")
        << QStringList{"--chars", "U+FFFF,U+FDD0,U+10FFFF,U+00E9"}
        << QStringList{"vantrel-glyphs: warning: U+FFFF in --chars is a noncharacter, "
                       "no character: it gets no glyph",
                       "vantrel-glyphs: warning: U+FDD0 in --chars is a noncharacter, "
                       "no character: it gets no glyph",
                       "vantrel-glyphs: warning: U+10FFFF in --chars is a noncharacter, "
                       "no character: it gets no glyph"}
        << QList<uint>{0xE9};
    // Each range gets one line, not one per code point, and the lines follow the order of the
    // argument: U+1FFFE comes before U+FDD0 although it is the larger number.
    QTest::newRow("a range of noncharacters") << QStringList{"--chars", "U+1FFFE-U+1FFFF,U+FDD0-U+FDEF"}
                                              << QStringList{"vantrel-glyphs: warning: U+1FFFE-U+1FFFF in "
                                                             "--chars are noncharacters, no characters: "
                                                             "they get no glyph",
                                                             "vantrel-glyphs: warning: U+FDD0-U+FDEF in "
                                                             "--chars are noncharacters, no characters: they "
                                                             "get no glyph"}
                                              << QList<uint>{};
    QTest::newRow("a code point no character has yet")
        << QStringList{"--chars", "U+0378"}
        << QStringList{"vantrel-glyphs: warning: U+0378 in --chars is not assigned to a character: it gets "
                       "no glyph"}
        << QList<uint>{};
    // The same mark after an e in a text is drawn as part of é, as charsFromDrawsWhatTheTextUses()
    // checks. Asked for alone, it has no cell of its own.
    QTest::newRow("a combining mark alone") << QStringList{"--chars", "U+0301"}
                                            << QStringList{"vantrel-glyphs: warning: U+0301 in --chars is no "
                                                           "character that fills a cell by itself (a "
                                                           "control, format or combining character, a space, "
                                                           "or one NFC replaces): it gets no glyph"}
                                            << QList<uint>{};
}

// A warning names what the user may not expect and lets the rest of the set be written.
void TestGlyphTool::warnedButWritten()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, warnings);
    QFETCH(QList<uint>, drawn);

    QTemporaryDir root;
    const QString out = root.filePath("set");
    const Run run = runTool(arguments << out);
    QCOMPARE(run.exitCode, 0);
    // An exact match, so a second warning about the same code point, or one about a missing font,
    // would fail the row.
    QCOMPARE(run.errLines, warnings);
    QCOMPARE(filesIn(out), setWith(drawn));
}

void TestGlyphTool::helpAndVersion()
{
    const Run help = runTool({"--help"});
    QCOMPARE(help.exitCode, 0);
    // The loop passes each name as the failure message too, so a failing run tells which one the
    // help lacks.
    for (const char *option : {"--style", "--color", "--background", "--font", "--size", "--force", "--chars",
                               "--chars-from", "--import", "--scale", "--licence-file", "--sheet", "latin1",
                               "latin-ext", "greek", "cyrillic", "symbols", "OUTDIR"})
        QVERIFY2(help.out.contains(option), option);

    const Run version = runTool({"--version"});
    QCOMPARE(version.exitCode, 0);
    // VANTREL_VERSION has to be a string literal, since it is joined to the name at compile time.
    // The output is trimmed because it ends in a line break.
    QCOMPARE(version.out.trimmed(), QStringLiteral("vantrel-glyphs " VANTREL_VERSION));
}

// Makes the main function, with the application object that the font queries of anyFontHas() need.
// The class is declared in a source file, not a header, so the moc output has to be included after
// it.
QTEST_MAIN(TestGlyphTool)
#include "tst_glyphtool.moc"
