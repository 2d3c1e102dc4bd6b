// SPDX-License-Identifier: MIT
#include "fontfixtures.h"
#include "glyphs/charset.h"
#include "glyphs/glyphplan.h"
#include "glyphs/glyphstyle.h"

#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QRawFont>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The options of a command line that gives only what the words say: "color=red", "import=PATH",
// "chars=U+00E9", "force" and the like; the rest at their defaults.
GlyphOptions optionsOf(const QStringList &words)
{
    // Starts from a plain amber-on-black led set, then lets each word overwrite one field. The
    // Given flags record that a word named the field, so a default amber can be told from an amber
    // asked for. Values are dereferenced as parsed, so colours, sizes and character lists in the
    // words must be valid ones.
    GlyphOptions options;
    GlyphManifest &given = options.given;
    given.style = QStringLiteral("led");
    given.foreground = *ParseColour(u"amber");
    given.background = QColor(0, 0, 0);
    given.size = GlyphStyle::DefaultSize;
    options.outDir = QStringLiteral("/sets/out");
    for (const QString &word : words) {
        // The split is at the first '=' only: "import=/a=b" gives the key "import" and the value
        // "/a=b". A word without '=', such as "force", is all key and has an empty value.
        const QString key = word.section(u'=', 0, 0);
        const QString value = word.section(u'=', 1);
        if (key == u"style") {
            given.style = value;
            options.styleGiven = true;
        } else if (key == u"color") {
            given.foreground = *ParseColour(value);
            options.colourGiven = true;
        } else if (key == u"background") {
            given.background = *ParseColour(value);
            options.backgroundGiven = true;
        } else if (key == u"font") {
            given.font = value;
            options.fontGiven = true;
        } else if (key == u"size") {
            given.size = *ParseGlyphSize(value);
            options.sizeGiven = true;
        } else if (key == u"import") {
            // Repeated import and licence words add up in order, whereas a repeated word of
            // another kind replaces the value before it.
            given.imports.append(value);
            options.importGiven = true;
        } else if (key == u"licence") {
            given.licenceFiles.append(value);
            options.licenceGiven = true;
        } else if (key == u"scale") {
            // Scale sets no flag here; the rows below expect 0 wherever neither the words nor the
            // set settles one.
            given.scale = value.toInt();
        } else if (key == u"chars") {
            QString error;
            given.chars = *ParseCharList(value, &error);
            options.charsGiven = true;
        } else if (key == u"force") {
            options.force = true;
        } else {
            // A mistyped word ends the whole run, so a row can't pass by quietly testing the
            // defaults.
            qFatal("unknown option word %s", qPrintable(word));
        }
    }
    return options;
}

// The set already in the folder: none, a green LED set with à, a font-style one, or a set imported
// from a.pcf in the pixel style at scale 3 with é.
std::optional<GlyphManifest> manifestOf(const QString &kind)
{
    if (kind.isEmpty())
        return std::nullopt;
    // Built on the same defaults as a command line, but green instead of amber, so a colour
    // carried over from the folder can't be mistaken for the default one.
    GlyphManifest set = optionsOf({}).given;
    set.foreground = *ParseColour(u"green");
    if (kind == u"drawn") {
        set.chars = {0xE0};
    } else if (kind == u"font style") {
        set.style = QStringLiteral("font");
    } else if (kind == u"imported") {
        set.style = QStringLiteral("pixel");
        set.imports = {QStringLiteral("/fonts/a.pcf")};
        // 3 is neither the unset 0 nor the 2 that a row asks for, so the resolved scale shows
        // which source it came from.
        set.scale = 3;
        set.chars = {0xE9};
    }
    return set;
}

QString defaultCharacters()
{
    // The list is a fixed literal, so its error text is never looked at. The result is in the
    // CharRanges form that the chars column is compared in.
    QString unused;
    return CharRanges(*ParseCharList(u"latin1,symbols", &unused));
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A short write counts as failure. The file is closed when it goes out of scope, so the caller
    // can open the path straight after.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool anyFontHas(char32_t c)
{
    // Loads the font of one family after another and stops at the first that has the character, so
    // a character that none has costs a pass over all families.
    const QStringList families = QFontDatabase::families();
    return std::any_of(families.begin(), families.end(), [c](const QString &family) {
        return QRawFont::fromFont(QFont(family)).supportsCharacter(c);
    });
}

const QString Terminus = QStringLiteral("/usr/share/fonts/opentype/terminus/terminus-normal.otb");
const QString ConsoleTerminus = QStringLiteral("/usr/share/consolefonts/Lat15-Terminus16.psf.gz");

} // namespace

// The tests follow the two steps of making a set: ResolveSet merges the options with the folder's
// set, then PlanGlyphSet reads the fonts and settles what to draw. The first test stops after
// merging; the other two go through both steps. QtTest pairs each test with its rows by the _data
// suffix, so the two names must change together.
class TestGlyphPlan : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void resolvesWithTheSetInTheFolder_data();
    void resolvesWithTheSetInTheFolder();
    void importTakesAScaleWithRoomBetweenDots_data();
    void importTakesAScaleWithRoomBetweenDots();
    void planSaysWhyNot_data();
    void planSaysWhyNot();
};

void TestGlyphPlan::resolvesWithTheSetInTheFolder_data()
{
    // Rows stream their values in this column order. For a refused row, style, colour, scale and
    // chars are only placeholders, as the test returns before comparing them.
    QTest::addColumn<QString>("manifest");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QString>("chars");
    QTest::addColumn<QString>("failure"); // empty: resolved

    const QString amber = ParseColour(u"amber")->name();
    const QString green = ParseColour(u"green")->name();
    const QString red = ParseColour(u"red")->name();
    QTest::newRow("a new set takes the options")
        << QString() << QStringList{"color=red"} << "led" << red << 0 << QString() << QString();
    // The folder's U+00E0 and the option's U+00E9 are joined. They aren't neighbours, so they are
    // listed apart, while U+00E8 and U+00E9 in a later row close up into a range.
    QTest::newRow("a set keeps its look, its characters adding up")
        << "drawn" << QStringList{"chars=U+00E9"} << "led" << green << 0 << "U+00E0,U+00E9" << QString();
    QTest::newRow("another look is refused without --force")
        << "drawn" << QStringList{"color=red"} << QString() << QString() << 0 << QString() << "another look";
    QTest::newRow("--force takes another look and keeps the characters")
        << "drawn" << QStringList{"color=red", "force"} << "led" << red << 0 << "U+00E0" << QString();
    // Neither side is wrong alone: the green foreground comes from the set and the green
    // background from the options, so the clash shows only after merging.
    QTest::newRow("the set's colour as the background")
        << "drawn" << QStringList{"background=green"} << QString() << QString() << 0 << QString()
        << "both " + green;
    // No font is opened while resolving, so the path needn't exist. Without a chars word an import
    // gets the default list, whereas the new drawn set in the first row keeps its list empty.
    QTest::newRow("a new import holds what the default set holds")
        << QString() << QStringList{"import=/fonts/a.pcf"} << "led" << amber << 0 << defaultCharacters()
        << QString();
    QTest::newRow("an import told its characters holds those")
        << QString() << QStringList{"import=/fonts/a.pcf", "chars=U+00E9"} << "led" << amber << 0 << "U+00E9"
        << QString();
    QTest::newRow("the same fonts keep the set's style and scale")
        << "imported" << QStringList{"chars=U+00E8"} << "pixel" << green << 3 << "U+00E8-U+00E9" << QString();
    QTest::newRow("other fonts are another look")
        << "imported" << QStringList{"import=/fonts/b.pcf"} << QString() << QString() << 0 << QString()
        << "another look";
    // The scale of 3 belonged to the old fonts and drops back to 0, while pixel, green and U+00E9
    // are carried over.
    QTest::newRow("other fonts have their scale worked out afresh")
        << "imported" << QStringList{"import=/fonts/b.pcf", "force"} << "pixel" << green << 0 << "U+00E9"
        << QString();
    QTest::newRow("a scale asked for is taken")
        << "imported" << QStringList{"scale=2", "force"} << "pixel" << green << 2 << "U+00E9" << QString();
    // An import can't use the font style. Inherited from the set, it gives way to led; asked for
    // outright, as in the next row, it is refused even with force.
    QTest::newRow("a font-style set imported is drawn in the led style")
        << "font style" << QStringList{"import=/fonts/a.pcf", "force"} << "led" << green << 0 << QString()
        << QString();
    QTest::newRow("the font style asked for with an import")
        << "font style" << QStringList{"import=/fonts/a.pcf", "style=font", "force"} << QString() << QString()
        << 0 << QString() << "not font";
}

// What is drawn comes from the command line where it speaks and from the set already in the folder
// where it is silent; a look other than the set's needs --force.
void TestGlyphPlan::resolvesWithTheSetInTheFolder()
{
    QFETCH(QString, manifest);
    QFETCH(QStringList, options);
    QFETCH(QString, style);
    QFETCH(QString, colour);
    QFETCH(int, scale);
    QFETCH(QString, chars);
    QFETCH(QString, failure);

    PlanFailure why;
    const std::optional<GlyphManifest> set = ResolveSet(optionsOf(options), manifestOf(manifest), &why);
    if (!failure.isEmpty()) {
        QVERIFY(!set);
        QVERIFY2(why.reason.contains(failure), qPrintable(why.reason));
        // Only a set in another look is the folder's doing; the rest is the command line's.
        QCOMPARE(why.usage, failure != u"another look");
        return;
    }
    QVERIFY2(set, qPrintable(why.reason));
    QCOMPARE(set->style, style);
    // Colours are compared as "#rrggbb" text, which leaves alpha out and makes a mismatch
    // readable.
    QCOMPARE(set->foreground.name(), colour);
    QCOMPARE(set->scale, scale);
    QCOMPARE(CharRanges(set->chars), chars);
}

void TestGlyphPlan::importTakesAScaleWithRoomBetweenDots_data()
{
    QTest::addColumn<QString>("font"); // empty: the fixture BDF
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QStringList>("warnings");

    // Shared by both warnings below, which are compared as whole strings, so a change of wording
    // has to be made here too.
    const QString block = QStringLiteral("the led style's dots touch and its glyphs look like a block");
    // 12x24 at scale 1 would fill the cell with touching dots; 6x12 at scale 2 is an LED sign.
    QTest::newRow("a font of several sizes takes one for scale 2")
        << Terminus << QStringList() << 2 << QStringList();
    QTest::newRow("a font that fits only at scale 1 says so")
        << ConsoleTerminus << QStringList() << 1
        << QStringList{"the fonts fit a 20x26 picture only at scale 1, where " + block +
                       ": --style pixel draws them as they are"};
    QTest::newRow("--scale 1 is kept, and the one that would do is named")
        << QString() << QStringList{"scale=1"} << 1
        << QStringList{"at --scale 1 " + block + ": --scale 2 gives the LED look"};
    QTest::newRow("the pixel style at scale 1 says nothing")
        << QString() << QStringList{"scale=1", "style=pixel"} << 1 << QStringList();
    // Same font file as in the first row, but touching dots don't matter to the pixel style, so it
    // takes 12x24 at scale 1 where led takes 6x12 at scale 2. Both cover 12x24 of the 20x26
    // picture.
    QTest::newRow("the pixel style takes the larger size")
        << Terminus << QStringList{"style=pixel"} << 1 << QStringList();
    QTest::newRow("the fixture at the scale it fits") << QString() << QStringList() << 2 << QStringList();
}

// The led style needs a gap between its dots, so a scale of 2: the import takes the size of a font
// that gives it where the cell allows, and says what would where it does not.
void TestGlyphPlan::importTakesAScaleWithRoomBetweenDots()
{
    QFETCH(QString, font);
    QFETCH(QStringList, options);
    QFETCH(int, scale);
    QFETCH(QStringList, warnings);
    if (!font.isEmpty() && !QFileInfo::exists(font))
        QSKIP("the font is not installed");

    // Holds the fixture and the licence and deletes them when it goes out of scope, so it must
    // outlive the planning below.
    QTemporaryDir root;
    if (font.isEmpty()) {
        font = root.filePath("font.bdf");
        QVERIFY(writeFile(font, fixtureBdf()));
    }
    // With a licence given, the warning about a font without a notice can't turn up in the notes,
    // which have to stay empty for every row.
    const QString licence = root.filePath("LICENCE");
    QVERIFY(writeFile(licence, "Free to use.\n"));
    PlanFailure why;
    std::optional<GlyphManifest> set =
        ResolveSet(optionsOf(options << "import=" + font << "licence=" + licence), std::nullopt, &why);
    QVERIFY2(set, qPrintable(why.reason));
    QStringList notes;
    // The flag says whether scale 1 was asked for. The set isn't const because planning writes the
    // scale it chose back into it: a row without a scale word goes in with 0 and comes out with 1
    // or 2.
    const std::optional<GlyphPlan> plan = PlanGlyphSet(*set, options.contains("scale=1"), &notes, &why);
    QVERIFY2(plan, qPrintable(why.reason));
    QCOMPARE(notes, QStringList());
    QCOMPARE(set->scale, scale);
    QCOMPARE(plan->imported->scale(), scale);
    QCOMPARE(plan->warnings, warnings);
    QVERIFY(std::any_of(plan->entries.begin(), plan->entries.end(),
                        [](const GlyphEntry &entry) { return entry.fileName == u"A.bmp"; }));
}

void TestGlyphPlan::planSaysWhyNot_data()
{
    // FIXTURE stands for a path that exists only once the test has made its folder; the test fills
    // it in.
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("notes");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<bool>("usage");

    QTest::newRow("too small for the led style")
        << QStringList{"size=5x5"} << QStringList() << "size 5x5 is too small for the led style" << true;
    // What was said on the way stays said.
    QTest::newRow("too small for the font, a character skipped on the way")
        << QStringList{"style=font", "size=2x2", "chars=U+13000"}
        << QStringList{"no installed font has U+13000, skipped"} << "size 2x2 is too small for font" << true;
    QTest::newRow("a font that cannot be read")
        << QStringList{"import=/nonexistent/font.pcf"} << QStringList()
        << "cannot read font /nonexistent/font.pcf" << false;
    QTest::newRow("a licence that cannot be read")
        << QStringList{"import=FIXTURE", "licence=/nonexistent/LICENCE"} << QStringList()
        << "cannot read licence file /nonexistent/LICENCE" << false;
    // An empty failure means the plan is made despite the warning; usage isn't compared then.
    QTest::newRow("a font without a notice, no licence given")
        << QStringList{"import=FIXTURE"}
        << QStringList{"warning: font FIXTURE carries no copyright or licence notice; --licence-file adds "
                       "one"}
        << QString() << false;
}

// A plan that cannot be made says why, as the command line's mistake or the fonts'; what it said
// before it gave up is kept, in order.
void TestGlyphPlan::planSaysWhyNot()
{
    QFETCH(QStringList, options);
    QFETCH(QStringList, notes);
    QFETCH(QString, failure);
    QFETCH(bool, usage);
    // The expected note holds only where no installed font has U+13000, which depends on the
    // machine.
    if (options.contains("chars=U+13000") && anyFontHas(0x13000))
        QSKIP("an installed font has the character this takes for missing");

    // A console font carries no notices.
    QTemporaryDir root;
    const QString fixture = root.filePath("font.psf");
    QVERIFY(writeFile(fixture, psf2Fixture()));
    // Replaces inside each string, so "import=FIXTURE" becomes "import=" and the real path. The
    // notes need the same path, as they are compared exactly.
    options.replaceInStrings(QStringLiteral("FIXTURE"), fixture);
    notes.replaceInStrings(QStringLiteral("FIXTURE"), fixture);

    PlanFailure why;
    std::optional<GlyphManifest> set = ResolveSet(optionsOf(options), std::nullopt, &why);
    // Every row must get through merging, even with a missing font or licence file; the failures
    // under test come from planning.
    QVERIFY2(set, qPrintable(why.reason));
    QStringList said;
    const std::optional<GlyphPlan> plan = PlanGlyphSet(*set, false, &said, &why);
    // Compared before the branch, so notes are checked for plans that fail as well as for those
    // that succeed.
    QCOMPARE(said, notes);
    if (failure.isEmpty()) {
        QVERIFY2(plan, qPrintable(why.reason));
        return;
    }
    QVERIFY(!plan);
    // Only the start has to match, which leaves room for further detail after it.
    QVERIFY2(why.reason.startsWith(failure), qPrintable(why.reason));
    QCOMPARE(why.usage, usage);
}

// The font lookups need a GUI application object, which this main creates before the tests run.
QTEST_MAIN(TestGlyphPlan)
#include "tst_glyphplan.moc"
