// SPDX-License-Identifier: MIT
#include "app/commandline.h"
#include "banner/glyphname.h"
#include "remote/messages.h"
#include "support/glyphfolder.h"
#include "text/filenames.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

// QTest::addColumn and QFETCH carry values by their meta-type, so Options has to be known to it
// before it can be a column.
Q_DECLARE_METATYPE(Options)

namespace {

// The parser takes a whole argument list, whose first entry is the program itself. Without it the
// first option of a row would be taken for the program's name.
QStringList withProgram(const QStringList &arguments)
{
    return QStringList{QStringLiteral("vantrel")} + arguments;
}

} // namespace

// vantrel's command line: what each option asks for, every refusal, and that a refusal or an
// answer needs no window.
class TestCommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once before the other slots, so the _data functions below can already use
    // m_file.
    void initTestCase();
    // Qt Test pairs a slot ending in _data with the test of the same name and runs that test once
    // for each row. A renamed test needs its _data slot renamed too.
    void options_data();
    void options();
    void refusals_data();
    void refusals();
    void aBadLedSignIsOneLineNamingIt_data();
    void aBadLedSignIsOneLineNamingIt();
    void helpAndVersion_data();
    void helpAndVersion();
    void handOverAppliesOptionsInOrder();
    void bothLaunchesRunTheSameRequests_data();
    void bothLaunchesRunTheSameRequests();
    void theProgramAnswersWithoutADisplay_data();
    void theProgramAnswersWithoutADisplay();
    void noDisplayIsOneLine_data();
    void noDisplayIsOneLine();
    void theWindowStartsAsTheOptionsSay();
    void theWindowOpensOnTheMonitorAsked_data();
    void theWindowOpensOnTheMonitorAsked();
    void namesOfNoUtf8AreTheSystems();
    void aFailedStartSaysWhyAndLeavesTheWindowStopped();
    void aFirstLaunchOpensAsAHandedOverBannerStands_data();
    void aFirstLaunchOpensAsAHandedOverBannerStands();
    void missingGlyphsAreNamedOnceOnATerminal_data();
    void missingGlyphsAreNamedOnceOnATerminal();

private:
    // Serves as a folder that exists but holds no glyphs, and as the home of the text file. It
    // goes away with the test object.
    QTemporaryDir m_dir;
    // The path of an existing text file. Rows that pass --file need one, as the parser refuses a
    // file that is not there.
    QString m_file;
};

void TestCommandLine::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_file = m_dir.filePath(QStringLiteral("ticker.txt"));
    QFile file(m_file);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The bytes reach the disk when the local QFile is destroyed at the end of this function,
    // before a test reads them.
    file.write("Hello");
}

// Each row gives arguments and the whole Options they should yield. Fields a row does not set keep
// their defaults, so the comparison also catches an option that changes something besides its own
// field.
void TestCommandLine::options_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Options>("expected");
    const QString folder = m_dir.path();

    QTest::newRow("nothing") << QStringList{} << Options{};
    Options text;
    text.text = QStringLiteral("Hi /t");
    QTest::newRow("text") << QStringList{"--text", "Hi /t"} << text;
    QTest::newRow("text=") << QStringList{"--text=Hi /t"} << text;
    // The text begins with a dash. Joined by an equals sign it is part of the same argument, so it
    // cannot be mistaken for an option -x.
    Options dashText;
    dashText.text = QStringLiteral("-x");
    QTest::newRow("a text that looks like an option") << QStringList{"--text=-x"} << dashText;
    Options empty;
    // A null QString compares equal to an empty one, so this matches the empty argument the row
    // passes.
    empty.text = QString();
    QTest::newRow("empty text") << QStringList{"--text", ""} << empty;
    Options file;
    file.file = m_file;
    QTest::newRow("file") << QStringList{"--file", m_file} << file;
    // The expected path is still the absolute m_file: a relative path has to be resolved against
    // the current folder while parsing.
    QTest::newRow("relative file") << QStringList{"--file", QDir::current().relativeFilePath(m_file)} << file;
    Options speeds;
    // 0 and 6 are the two ends of the accepted range; the refusals below try -1 and 7, the values
    // just outside it.
    speeds.speed = 0;
    QTest::newRow("speed 0") << QStringList{"--speed", "0"} << speeds;
    // Streaming into a row copies the value, so reusing the variable does not change the speed 0
    // row above.
    speeds.speed = 6;
    QTest::newRow("speed 6") << QStringList{"--speed", "6"} << speeds;
    // A repeated option is no error: 2 followed by 6 gives 6.
    QTest::newRow("the last speed wins") << QStringList{"--speed", "2", "--speed", "6"} << speeds;
    Options cells;
    cells.cells = 1;
    QTest::newRow("one cell") << QStringList{"--cells", "1"} << cells;
    // 1 and 1000 are the ends of the range, and the refusals try 0 and 1001.
    cells.cells = 1000;
    QTest::newRow("a thousand cells") << QStringList{"--cells", "1000"} << cells;
    // The word fill is no number of cells; it becomes the marker value Remote::FillCells.
    cells.cells = Remote::FillCells;
    QTest::newRow("as many cells as fill the monitor") << QStringList{"--cells=fill"} << cells;
    Options zoomed;
    zoomed.zoom = 8;
    QTest::newRow("zoom 8") << QStringList{"--zoom", "8"} << zoomed;
    Options smooth;
    // 2000 pixels a second is the highest rate accepted; 2001 is among the refusals.
    smooth.motion = Remote::SmoothMotion;
    smooth.pixelsPerSecond = 2000;
    QTest::newRow("smooth motion at its fastest")
        << QStringList{"--motion", "smooth", "--pixels-per-second", "2000"} << smooth;
    Options pictures;
    pictures.pictureFolder = folder;
    QTest::newRow("picture folder") << QStringList{"--picture-folder", folder} << pictures;
    Options all;
    all.text = QStringLiteral("x");
    all.speed = 3;
    all.start = true;
    all.shrink = true;
    all.instance = QStringLiteral("lobby-2");
    QTest::newRow("everything") << QStringList{"--text",  "x",        "--speed",    "3",
                                               "--start", "--shrink", "--instance", "lobby-2"}
                                << all;
    // The same options with one dash must give the same result: -text is one long name here, not a
    // cluster of the one-letter options t, e, x and t.
    QTest::newRow("single-dash long options")
        << QStringList{"-text", "x", "-speed", "3", "-start", "-shrink", "-instance", "lobby-2"} << all;
    // Options that belong to Qt are let through without an error and leave no trace in Options.
    QTest::newRow("Qt's own options pass")
        << QStringList{"-platform", "offscreen", "-style", "Fusion"} << Options{};

    using WindowGeometry::Edge;
    using WindowGeometry::Place;
    Options position;
    // A negative X makes the value itself begin with a dash, and it still has to be taken as the
    // value of --position.
    position.position = QPoint(-40, 1300);
    QTest::newRow("position, past a monitor's corner") << QStringList{"--position", "-40,1300"} << position;
    Options at;
    at.at = Place::BottomRight;
    at.screen = QStringLiteral("HDMI-1");
    at.onTop = true;
    QTest::newRow("at a place of a monitor, above the others")
        << QStringList{"--at", "bottom-right", "--screen", "HDMI-1", "--on-top"} << at;
    Options american;
    // Both spellings lead to the one value Place::Centre.
    american.at = Place::Centre;
    QTest::newRow("center, as Americans write it") << QStringList{"--at", "center"} << american;
    Options docked;
    docked.dock = Edge::Bottom;
    // Together with --dock, --at says where along the edge the banner stands, so Left is meant
    // along the bottom edge here.
    docked.at = Place::Left;
    docked.screen = QStringLiteral("2");
    Options stamps;
    // The three values are the date format, the time format and the switch for locale tokens, in
    // the order of the options in the row below.
    stamps.stamps = {QStringLiteral("dd.MM."), QStringLiteral("HH:mm"), true};
    QTest::newRow("date and time as the user writes them")
        << QStringList{"--date-format", "dd.MM.", "--time-format", "HH:mm", "--locale-tokens"} << stamps;
    QTest::newRow("docked along the left of an edge")
        << QStringList{"--dock", "bottom", "--at", "left", "--screen", "2"} << docked;
    Options leds;
    // --led may be repeated, and the list keeps the signs in the order given, even with other
    // options between them.
    leds.leds = QStringList{"ddp://127.0.0.1?width=32&height=8", "wled://sign.local?width=16&height=16"};
    // The row passes this folder as a relative path, so the absolute one expected here shows that
    // it is resolved, as for --file.
    leds.ledGlyphs = folder;
    leds.verbose = true;
    QTest::newRow("two LED signs, their glyphs, verbose")
        << QStringList{"--led", leds.leds[0], "--led-glyphs", QDir::current().relativeFilePath(folder),
                       "--led", leds.leds[1], "--verbose"}
        << leds;
}

void TestCommandLine::options()
{
    QFETCH(QStringList, arguments);
    QFETCH(Options, expected);
    const CommandLine result = parseCommandLine(withProgram(arguments));
    // The error is compared before run is checked, so a row that fails shows the parser's own
    // message.
    QCOMPARE(result.error, QString());
    QVERIFY(result.run);
    QCOMPARE(result.options, expected);
}

// Each row holds arguments and the complete line they are refused with. Changing the wording of a
// message in the parser means changing it here.
void TestCommandLine::refusals_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    QTest::newRow("unknown option") << QStringList{"--sped", "3"}
                                    << "vantrel: --sped: no such option; vantrel --help lists them";
    QTest::newRow("unknown short option")
        << QStringList{"-q"} << "vantrel: -q: no such option; vantrel --help lists them";
    // A switch given a value is refused rather than taken as switched on.
    QTest::newRow("a value for a switch") << QStringList{"--start=now"} << "vantrel: --start: takes no value";
    QTest::newRow("speed 9") << QStringList{"--speed", "9"} << "vantrel: --speed: expected 0 to 6, not \"9\"";
    QTest::newRow("speed 7, one past the last")
        << QStringList{"--speed", "7"} << "vantrel: --speed: expected 0 to 6, not \"7\"";
    // The -1 is read as the value of --speed, so the complaint is about the range and not about an
    // unknown option -1.
    QTest::newRow("speed -1") << QStringList{"--speed", "-1"}
                              << "vantrel: --speed: expected 0 to 6, not \"-1\"";
    QTest::newRow("speed word") << QStringList{"--speed", "fast"}
                                << "vantrel: --speed: expected 0 to 6, not \"fast\"";
    QTest::newRow("speed without value") << QStringList{"--speed"} << "vantrel: --speed: needs a value";
    // The words are matched by case, so Smooth is refused although smooth is accepted. An empty
    // value is refused and quoted like any other.
    for (const char *motion : {"Smooth", "scroll", ""})
        QTest::addRow("motion \"%s\"", motion)
            << QStringList{"--motion", motion}
            << QStringLiteral("vantrel: --motion: expected step or smooth, not \"%1\"").arg(motion);
    // 0 and 2001 lie one step outside 1 to 2000 on either side.
    for (const char *pixels : {"0", "2001", "fast"})
        QTest::addRow("pixels a second \"%s\"", pixels)
            << QStringList{"--pixels-per-second", pixels}
            << QStringLiteral("vantrel: --pixels-per-second: expected 1 to 2000, not \"%1\"").arg(pixels);
    // 0 and 9 lie one step outside 1 to 8. 1.5 is refused too, not rounded to a whole zoom.
    for (const char *zoom : {"0", "9", "1.5", "big"})
        QTest::addRow("zoom \"%s\"", zoom)
            << QStringList{"--zoom", zoom}
            << QStringLiteral("vantrel: --zoom: expected 1 to 8, not \"%1\"").arg(zoom);
    // FILL in capitals is not the word fill, and an empty value does not stand for a default.
    for (const char *cells : {"0", "1001", "-5", "wide", "", "FILL"})
        QTest::addRow("cells \"%s\"", cells)
            << QStringList{"--cells", cells}
            << QStringLiteral("vantrel: --cells: expected 1 to 1000 or fill, not \"%1\"").arg(cells);
    // Each of the two is a good sign by itself; the repetition is what gets refused.
    QTest::newRow("the same LED sign twice")
        << QStringList{"--led", "ddp://h?width=8&height=8", "--led", "ddp://h?width=8&height=8"}
        << "vantrel: --led: ddp://h?width=8&height=8 is given twice";
    QTest::newRow("LED glyphs from nowhere") << QStringList{"--led-glyphs", "/no/such/folder"}
                                             << "vantrel: --led-glyphs: no such folder: /no/such/folder";
    // m_file exists, so the pair of options is the only thing to refuse here.
    QTest::newRow("text and file") << QStringList{"--text", "a", "--file", m_file}
                                   << "vantrel: --text and --file cannot be used together";
    // The value is quoted whole, so the line shows what was typed and not the part that failed.
    QTest::newRow("position not a point")
        << QStringList{"--position", "10;20"}
        << "vantrel: --position: expected X,Y in whole pixels, not \"10;20\"";
    QTest::newRow("position of three") << QStringList{"--position", "1,2,3"}
                                       << "vantrel: --position: expected X,Y in whole pixels, not \"1,2,3\"";
    QTest::newRow("no such place")
        << QStringList{"--at", "middle"}
        << "vantrel: --at: expected top-left, top, top-right, left, centre, right, bottom-left, bottom, "
           "bottom-right, not \"middle\"";
    QTest::newRow("an empty format") << QStringList{"--time-format", ""}
                                     << "vantrel: --time-format: needs a format";
    QTest::newRow("dock at a side") << QStringList{"--dock", "left"}
                                    << "vantrel: --dock: expected top or bottom, not \"left\"";
    QTest::newRow("position and a place") << QStringList{"--position", "1,2", "--at", "top"}
                                          << "vantrel: --position is a point on the whole desktop: it goes "
                                             "with none of --at, --dock and --screen";
    // The same conflict with the options the other way round: the message does not depend on their
    // order.
    QTest::newRow("position on a monitor") << QStringList{"--screen", "2", "--position", "1,2"}
                                           << "vantrel: --position is a point on the whole desktop: it goes "
                                              "with none of --at, --dock and --screen";
    // top-left is a good place without --dock. Along an edge only left, centre and right make
    // sense, so it is refused here.
    QTest::newRow("docked at a corner")
        << QStringList{"--dock", "top", "--at", "top-left"}
        << "vantrel: --at with --dock: left, centre or right along the edge, not "
           "\"top-left\"";
    QTest::newRow("missing file") << QStringList{"--file", "/no/such/file.txt"}
                                  << "vantrel: --file: no such file: /no/such/file.txt";
    // A path that exists but is a folder gets a message of its own, different from the one for a
    // missing file.
    QTest::newRow("file is a folder") << QStringList{"--file", m_dir.path()}
                                      << "vantrel: --file: " + m_dir.path() + " is a folder, not a text file";
    QTest::newRow("missing folder") << QStringList{"--picture-folder", "/no/such/dir"}
                                    << "vantrel: --picture-folder: no such folder: /no/such/dir";
    // For a folder option there is no such distinction: a plain file in its place reads as no such
    // folder.
    QTest::newRow("folder is a file")
        << QStringList{"--picture-folder", m_file} << "vantrel: --picture-folder: no such folder: " + m_file;
    // The slash is what is refused: it is not among the letters, digits and three signs that a
    // name may have, which keeps a name from being a path.
    QTest::newRow("instance with a slash")
        << QStringList{"--instance", "../x"}
        << "vantrel: --instance: a name of letters, digits, '.', '_' and '-', not \"../x\"";
    QTest::newRow("empty instance")
        << QStringList{"--instance", ""}
        << "vantrel: --instance: a name of letters, digits, '.', '_' and '-', not \"\"";
    // One character past the limit of 64. The message gives the length instead of repeating the
    // long name.
    QTest::newRow("instance too long") << QStringList{"--instance", QString(65, u'a')}
                                       << "vantrel: --instance: a name of at most 64 characters, not 65";
    // Both characters are among those allowed; the leading dot alone is the reason for the
    // refusal.
    QTest::newRow("hidden instance")
        << QStringList{"--instance", ".x"}
        << "vantrel: --instance: a name that does not begin with '.', not \".x\"";
    QTest::newRow("stray argument") << QStringList{"hello"} << "vantrel: unexpected argument: hello";
}

void TestCommandLine::refusals()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    const CommandLine result = parseCommandLine(withProgram(arguments));
    QVERIFY(!result.run);
    // Exit status 2 stands for a command line that cannot be used. A window that cannot open gives
    // 1, as noDisplayIsOneLine checks.
    QCOMPARE(result.exitCode, 2);
    QCOMPARE(result.error, error);
    QVERIFY(!result.error.contains(u'\n'));
    // A refusal goes to the error text alone, so whoever reads the normal output gets nothing from
    // it.
    QVERIFY(result.output.isEmpty());
}

// Only a fragment of the message is fixed here, the part of the address at fault. The rest of the
// wording can change without touching these rows.
void TestCommandLine::aBadLedSignIsOneLineNamingIt_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("names"); // what the line must name
    // Neither width nor height is given; the line has to name the missing width.
    QTest::newRow("no size") << "ddp://127.0.0.1"
                             << "width";
    QTest::newRow("0 pixels wide") << "ddp://127.0.0.1?width=0&height=8"
                                   << "width=0";
    QTest::newRow("100,000 pixels wide") << "ddp://127.0.0.1?width=100000&height=8"
                                         << "width=100000";
    // Universes in sACN run from 1 to 63999, so 64000 is the first one past the end.
    QTest::newRow("a universe out of range") << "sacn://127.0.0.1?universe=64000&width=8&height=8"
                                             << "universe=64000";
    QTest::newRow("no such layout") << "artnet://127.0.0.1?width=8&height=8&layout=spiral"
                                    << "layout=spiral";
    // The size is fine here, so what is wrong is the scheme, which is not one for LED signs.
    QTest::newRow("a scheme of none") << "http://127.0.0.1?width=8&height=8"
                                      << "http";
}

void TestCommandLine::aBadLedSignIsOneLineNamingIt()
{
    QFETCH(QString, url);
    QFETCH(QString, names);
    // The text is valid, which leaves the address as the only cause for a refusal.
    const CommandLine result = parseCommandLine(withProgram({"--text", "x", "--led", url}));
    QVERIFY(!result.run);
    QCOMPARE(result.exitCode, 2);
    // The prefix ties the message to the option and names ties it to the faulty part. On failure
    // the whole message is printed.
    QVERIFY2(result.error.startsWith(u"vantrel: --led: ") && result.error.contains(names),
             qPrintable(result.error));
    QVERIFY(!result.error.contains(u'\n'));
}

void TestCommandLine::helpAndVersion_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("starts");
    QTest::newRow("-h") << "-h"
                        << "Usage: ";
    QTest::newRow("--help") << "--help"
                            << "Usage: ";
    QTest::newRow("--help-all") << "--help-all"
                                << "Usage: ";
    QTest::newRow("-v") << "-v"
                        << "vantrel 1.0.0\n";
    QTest::newRow("--version") << "--version"
                               << "vantrel 1.0.0\n";
}

// Each option is passed together with a bad speed, to show that asking for help or the version
// comes first.
void TestCommandLine::helpAndVersion()
{
    QFETCH(QString, option);
    QFETCH(QString, starts);
    // --speed 9 alone would be refused with exit status 2. With help or version in front, the
    // answer is given and the status is 0.
    const CommandLine result = parseCommandLine(withProgram({option, "--speed", "9"}));
    QVERIFY(!result.run);
    QCOMPARE(result.exitCode, 0);
    QVERIFY2(result.output.startsWith(starts), qPrintable(result.output));
    QVERIFY(result.error.isEmpty());
    // The help rows expect a text that begins with U, the version rows one that begins with v, so
    // this picks out the help rows.
    if (starts.startsWith(u'U')) {
        for (const char *name : {"--text", "--file", "--speed", "--picture-folder", "--start", "--shrink",
                                 "--instance", "Exit status"})
            QVERIFY2(result.output.contains(QLatin1String(name)), name);
        // Qt's own options only where asked for, all of them.
        const bool all = option == u"--help-all";
        // Comparing with all makes these lines work both ways: the options must be there for
        // --help-all and must be absent for -h and --help.
        QCOMPARE(result.output.contains(QLatin1String("-platform <NAME>")), all);
        QCOMPARE(result.output.contains(QLatin1String("-style <NAME>")), all);
        QCOMPARE(result.output.contains(QLatin1String("-sync")), all);
    }
}

// Checks that handOverRequests() turns options into requests in a fixed order and fills in the
// fields each request needs.
void TestCommandLine::handOverAppliesOptionsInOrder()
{
    Options options;
    options.pictureFolder = QStringLiteral("/g");
    options.file = QStringLiteral("/t.txt");
    options.speed = 6;
    options.cells = Remote::FillCells;
    options.zoom = 2;
    options.shrink = true;
    options.start = true;
    using Remote::Command;
    QList<Command> commands;
    for (const Remote::Request &request : handOverRequests(options))
        commands.append(request.command);
    // The order comes from handOverRequests(), not from the assignments above, where cells is set
    // before zoom. Show is added at the end without being asked for.
    QCOMPARE(commands, (QList<Command>{Command::PictureFolder, Command::File, Command::Speed, Command::Zoom,
                                       Command::Cells, Command::Shrink, Command::Start, Command::Show}));
    // Counting from 0, the list above has Zoom at 3 and Cells at 4.
    QCOMPARE(handOverRequests(options).at(3).zoom, 2);
    QCOMPARE(handOverRequests(options).at(4).cells, Remote::FillCells);
    // Where it stands, as the banner it would start would stand.
    Options placed;
    placed.dock = WindowGeometry::Edge::Top;
    placed.at = WindowGeometry::Place::Right;
    placed.screen = QStringLiteral("2");
    placed.onTop = true;
    const QList<Remote::Request> dock = handOverRequests(placed);
    // Four options give three requests: Dock carries the edge, the place along it and the monitor,
    // then come OnTop and the closing Show.
    QCOMPARE(dock.size(), 3);
    QCOMPARE(dock[0].command, Command::Dock);
    QCOMPARE(dock[0].edge, QStringLiteral("top"));
    QCOMPARE(dock[0].along, QStringLiteral("right"));
    QCOMPARE(dock[0].screen, QStringLiteral("2"));
    QCOMPARE(dock[1].command, Command::OnTop);
    QVERIFY(dock[1].onTop);
    Options written;
    // Setting the date format alone is enough to send a Stamps request.
    written.stamps.date = QStringLiteral("d.M.");
    QCOMPARE(handOverRequests(written).constFirst().command, Command::Stamps);
    QCOMPARE(handOverRequests(written).constFirst().dateFormat, QStringLiteral("d.M."));
    Options onAScreen;
    onAScreen.screen = QStringLiteral("HDMI-1");
    QCOMPARE(handOverRequests(onAScreen).constFirst().command, Command::At);
    // A monitor named without a place means the centre of that monitor, sent as an At request.
    QCOMPARE(handOverRequests(onAScreen).constFirst().place, QStringLiteral("centre"));
    Options moved;
    moved.position = QPoint(5, 6);
    QCOMPARE(handOverRequests(moved).constFirst().point, QPoint(5, 6));
    // A launch without options only brings the running banner up.
    QCOMPARE(handOverRequests(Options{}).size(), 1);
    QCOMPARE(handOverRequests(Options{}).constFirst().command, Command::Show);
}

void TestCommandLine::bothLaunchesRunTheSameRequests_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("commands"); // as a second launch hands them over, in order
    QTest::addColumn<bool>("placed");          // a request puts the window somewhere
    QTest::newRow("none") << QStringList{} << QStringList{"show"} << false;
    // The options stand in exactly the reverse of the order the requests must come out in, so
    // passing them on as typed would fail this row.
    QTest::newRow("the run's, in the order they apply")
        << QStringList{"--start", "--shrink", "--cells", "fill",   "--pixels-per-second",
                       "9",       "--motion", "smooth",  "--zoom", "2",
                       "--speed", "6",        "--text",  "x",      "--picture-folder",
                       "."}
        << QStringList{"picture-folder",    "text",  "speed",  "zoom",  "motion",
                       "pixels-per-second", "cells", "shrink", "start", "show"}
        << false;
    // ticker.txt is found because the test makes the temporary folder the current one while
    // parsing. The two options are swapped in the result: file first, then stamps.
    QTest::newRow("a file and how stamps are written")
        << QStringList{"--locale-tokens", "--file", "ticker.txt"} << QStringList{"file", "stamps", "show"}
        << false;
    QTest::newRow("a place, then on top") << QStringList{"--on-top", "--at", "top", "--screen", "1"}
                                          << QStringList{"at", "on-top", "show"} << true;
    // A monitor alone counts as a placement, since it becomes an at request.
    QTest::newRow("a monitor alone") << QStringList{"--screen", "1"} << QStringList{"at", "show"} << true;
    QTest::newRow("a point") << QStringList{"--position", "3,4"} << QStringList{"move", "show"} << true;
    QTest::newRow("docked") << QStringList{"--dock", "bottom", "--at", "right", "--start"}
                            << QStringList{"dock", "start", "show"} << true;
    // Being on top says nothing about where the window stands, so placed stays false.
    QTest::newRow("on top alone: the window opens centred")
        << QStringList{"--on-top"} << QStringList{"on-top", "show"} << false;
}

// Follows one command line along both routes: as a running banner gets it from a second launch,
// and as a first launch splits it up for itself.
void TestCommandLine::bothLaunchesRunTheSameRequests()
{
    QFETCH(QStringList, options);
    QFETCH(QStringList, commands);
    QFETCH(bool, placed);
    const QString here = QDir::currentPath();
    // The rows use the relative paths "." and ticker.txt, which have to exist for the parser to
    // accept them.
    QVERIFY(QDir::setCurrent(m_dir.path()));
    const CommandLine commandLine = parseCommandLine(withProgram(options));
    // The old folder is restored before the result is checked: a failing QVERIFY returns from the
    // function at once and would leave later tests in the wrong folder.
    QVERIFY(QDir::setCurrent(here));
    QVERIFY2(commandLine.run, qPrintable(commandLine.error));
    const QList<Remote::Request> handedOver = handOverRequests(commandLine.options);
    QStringList names;
    for (const Remote::Request &request : handedOver)
        names.append(Remote::commandName(request.command));
    QCOMPARE(names, commands);

    // The first launch runs the same requests in the same order: the picture folder through Load, the
    // rest through the remote control, Start once the window shows, which is the Show.
    const FirstLaunch launch = firstLaunch(handedOver);
    // The split launch is put back together into one list, so that it can be compared with the
    // requests handed over, field by field as well as in order.
    QList<Remote::Request> run;
    // The picture folder is kept apart as a bare path, so its request is rebuilt here. force has
    // to be true, as in the request handed over, or the lists differ.
    if (launch.pictureFolder)
        run.append({.command = Remote::Command::PictureFolder, .path = *launch.pictureFolder, .force = true});
    run += launch.beforeShow;
    run += launch.afterShow;
    run.append({.command = Remote::Command::Show});
    QCOMPARE(run, handedOver);
    QCOMPARE(launch.placed, placed);
    // Start is the one request that may wait for the window; any other found here would take
    // effect too late.
    for (const Remote::Request &request : launch.afterShow)
        QCOMPARE(request.command, Remote::Command::Start);
}

// These rows run the built program. Standard output has to begin with out, while standard error
// has to equal err completely, with its newline.
void TestCommandLine::theProgramAnswersWithoutADisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::newRow("help") << QStringList{"--help"} << 0 << "Usage: "
                          << "";
    QTest::newRow("version") << QStringList{"-v"} << 0 << "vantrel 1.0.0\n"
                             << "";
    QTest::newRow("unknown option") << QStringList{"--bogus"} << 2 << ""
                                    << "vantrel: --bogus: no such option; vantrel --help lists them\n";
    QTest::newRow("bad speed") << QStringList{"--speed", "9"} << 2 << ""
                               << "vantrel: --speed: expected 0 to 6, not \"9\"\n";
    QTest::newRow("text with file") << QStringList{"--text", "a", "--file", m_file} << 2 << ""
                                    << "vantrel: --text and --file cannot be used together\n";
    QTest::newRow("position on a monitor") << QStringList{"--position", "1,2", "--screen", "2"} << 2 << ""
                                           << "vantrel: --position is a point on the whole desktop: it goes "
                                              "with none of --at, --dock and --screen\n";
}

void TestCommandLine::theProgramAnswersWithoutADisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QProcess program;
    // The child inherits the test's surroundings except for the variables changed below, so it
    // still finds its libraries.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // No display at all, and a platform that does not exist: a window would fail loudly.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform"));
    program.setProcessEnvironment(environment);
    // VANTREL_PROGRAM is a string literal defined by the build: the path of the program under
    // test.
    program.start(QStringLiteral(VANTREL_PROGRAM), arguments);
    QVERIFY(program.waitForFinished(30'000));
    // Checked before the exit code, which means nothing when the process crashed.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), exitCode);
    const QString stdoutText = QString::fromLocal8Bit(program.readAllStandardOutput());
    // Every text starts with an empty string, so an empty expectation needs the stricter check
    // that nothing was printed at all.
    QVERIFY2(out.isEmpty() ? stdoutText.isEmpty() : stdoutText.startsWith(out), qPrintable(stdoutText));
    QCOMPARE(QString::fromLocal8Bit(program.readAllStandardError()), err);
}

void TestCommandLine::noDisplayIsOneLine_data()
{
    QTest::addColumn<QString>("platform"); // empty: Qt's own choice
    QTest::addColumn<QString>("display");  // empty: unset
    QTest::addColumn<QString>("said");
    QTest::newRow("X11 asked for, none set") << "xcb"
                                             << ""
                                             << "DISPLAY is not set, WAYLAND_DISPLAY is not set";
    QTest::newRow("no platform asked for") << ""
                                           << ""
                                           << "DISPLAY is not set, WAYLAND_DISPLAY is not set";
    // Here DISPLAY has a value but no server is expected behind it, so the line has to quote the
    // value instead of calling it unset.
    QTest::newRow("a display that is not there") << "xcb"
                                                 << ":4097"
                                                 << "DISPLAY is \":4097\"";
}

// The arguments are good this time, so the program gets as far as opening a window and has to fail
// there with one readable line.
void TestCommandLine::noDisplayIsOneLine()
{
    QFETCH(QString, platform);
    QFETCH(QString, display);
    QFETCH(QString, said);
    // An empty settings folder keeps the user's own settings out of the result.
    QTemporaryDir config;
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // All three variables are cleared first, so a row with an empty value really means unset,
    // whatever the test itself runs under.
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    if (!platform.isEmpty())
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    if (!display.isEmpty())
        environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    program.setProcessEnvironment(environment);
    // The folder holds no glyphs, but it exists, and that is all the parser asks of it.
    program.start(QStringLiteral(VANTREL_PROGRAM), {"--picture-folder", m_dir.path(), "--text", "Hi"});
    QVERIFY(program.waitForFinished(30'000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    const QString err = QString::fromLocal8Bit(program.readAllStandardError());
    // Exactly one newline: whatever Qt itself says about a platform that fails must not show up
    // beside the program's line.
    QCOMPARE(err.count(u'\n'), 1);
    // xcb is expected in the row that asks for no platform as well. The line also has to mention
    // xvfb-run as a way out.
    QVERIFY2(err.startsWith(
                 QStringLiteral("vantrel: cannot open a window: the \"xcb\" platform could not start (")) &&
                 err.contains(said) && err.contains(QStringLiteral("xvfb-run")),
             qPrintable(err));
}

namespace {

// The real program, started offscreen with a runtime folder of its own, asked about from outside
// with vantrel-ctl.
struct RunningProgram
{
    // On the offscreen platform, with its options (":configfile=..." for monitors of a test's own);
    // inChild runs in the child before the program does, as QProcess's child process modifier.
    RunningProgram(const QStringList &arguments, const QString &platformOptions = {},
                   const std::function<void()> &inChild = {})
    {
        // prepare() assigns the whole environment, so it has to run before the platform is set
        // with its options.
        prepare();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen") + platformOptions);
        // QProcess keeps a copy of the environment, so the one given in prepare() does not see the
        // change above.
        program.setProcessEnvironment(environment);
        if (inChild)
            program.setChildProcessModifier(inChild);
        // status() asks for the same name, cli. Two of these can run side by side under it because
        // each has its own runtime and settings folders.
        program.start(QStringLiteral(VANTREL_PROGRAM), arguments + QStringList{"--instance", "cli"});
    }
    // Through the shell, whose arguments are bytes: QProcess can hand over text only.
    RunningProgram(const QByteArray &shellArguments)
    {
        prepare();
        QFile script(config.filePath(QStringLiteral("launch.sh")));
        // exec puts the banner in the shell's place, so the process that this object watches and
        // kills is the banner itself and not a shell around it.
        if (!script.open(QIODevice::WriteOnly) ||
            script.write("exec \"$1\" " + shellArguments + " --instance cli\n") < 0)
            qFatal("cannot write the launch script");
        // Closing writes out what is buffered; the shell would otherwise find the script empty or
        // cut short.
        script.close();
        // The script's own name becomes $0 in the shell, so the program's path is the $1 that the
        // script runs.
        program.start(QStringLiteral("/bin/sh"), {script.fileName(), QStringLiteral(VANTREL_PROGRAM)});
    }
    ~RunningProgram()
    {
        // The program is killed and waited for while the folders it uses still exist. A failed
        // check ends a test early, and this still runs.
        program.kill();
        program.waitForFinished(30'000);
    }

    // A private runtime folder and settings store, and the offscreen platform.
    void prepare()
    {
        // The XDG rules want a runtime folder that its owner alone can enter, which is mode 0700.
        QFile::setPermissions(runtime.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(environment);
    }

    // The banner's status once it answers; empty when it never did.
    // What vantrel-ctl status says; a status of no instance when it says nothing.
    Remote::Status status()
    {
        // Up to 300 tries with 50 ms between them make 15 seconds of waiting, besides the time
        // vantrel-ctl takes itself.
        for (int attempt = 0; attempt < 300; ++attempt) {
            QProcess ctl;
            ctl.setProcessEnvironment(environment);
            ctl.start(QStringLiteral(VANTREL_CTL), {"--instance", "cli", "status"});
            // A failed call or an answer that does not parse is no error yet: the banner may still
            // be starting, so the loop goes on.
            if (ctl.waitForFinished(30'000) && ctl.exitCode() == 0)
                if (const auto status =
                        Remote::parseStatus(QJsonDocument::fromJson(ctl.readAllStandardOutput()).object());
                    std::holds_alternative<Remote::Status>(status))
                    return std::get<Remote::Status>(status);
            // Once the program has ended no answer can come, so the remaining tries are dropped.
            if (program.state() == QProcess::NotRunning)
                break;
            QThread::msleep(50);
        }
        return {};
    }

    // Members are destroyed in reverse order, so the process, declared last, goes before the
    // folders it was using.
    QTemporaryDir runtime;
    QTemporaryDir config;
    QProcessEnvironment environment;
    // Public like the rest, because the tests read its error output and check whether it still
    // runs.
    QProcess program;
};

} // namespace

void TestCommandLine::theWindowStartsAsTheOptionsSay()
{
    GlyphFolder glyphs;
    RunningProgram run({"--picture-folder", glyphs.path(), "--file", m_file, "--speed", "6", "--shrink"});
    const Remote::Status status = run.status();
    // An empty instance is how status() says that it got no answer. Checked first, it keeps the
    // lines below from comparing defaults.
    QVERIFY(!status.instance.isEmpty());
    QCOMPARE(status.source, Remote::Status::Source::File);
    QCOMPARE(status.file, QDir::toNativeSeparators(m_file));
    QCOMPARE(status.speed, 1);
    QCOMPARE(status.compact, true);
    // Without --start the window opens and waits, with its text loaded but not running.
    QCOMPARE(status.running, false);
    // The banner reports its folder as an absolute path with a slash at the end.
    QCOMPARE(status.pictureFolder, QDir(glyphs.path()).absolutePath() + u'/');
    // The stored setting was neither read nor written, and no chooser waited for an answer.
    QVERIFY(!QFile::exists(run.config.filePath(QStringLiteral("Vantrel.conf"))));
}

void TestCommandLine::theWindowOpensOnTheMonitorAsked_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QPoint>("topLeft"); // the frame's, 404 x 258 on offscreen
    // The primary monitor is 1280 by 1024, so the centred frame starts at (1280 - 404) / 2 = 438
    // and (1024 - 258) / 2 = 383.
    QTest::newRow("none: the primary, centred") << QStringList{} << "LEFT" << QPoint(438, 383);
    // RIGHT begins at x 1280 and measures 1024 by 768: (1024 - 404) / 2 = 310 is added to 1280,
    // and (768 - 258) / 2 gives 255.
    QTest::newRow("a monitor by its number, alone: centred on it")
        << QStringList{"--screen", "2"} << "RIGHT" << QPoint(1280 + 310, 255);
    QTest::newRow("a monitor by its name, alone")
        << QStringList{"--screen", "RIGHT"} << "RIGHT" << QPoint(1280 + 310, 255);
    // The frame ends exactly in the corner: 2304 - 404 = 1900 across and 768 - 258 = 510 down.
    QTest::newRow("a place of a monitor") << QStringList{"--screen", "2", "--at", "bottom-right"} << "RIGHT"
                                          << QPoint(1280 + 1024 - 404, 768 - 258);
}

void TestCommandLine::theWindowOpensOnTheMonitorAsked()
{
    QFETCH(QStringList, options);
    QFETCH(QString, screen);
    QFETCH(QPoint, topLeft);
    // Two monitors side by side, the primary first; the second smaller.
    QTemporaryDir dir;
    QFile config(dir.filePath(QStringLiteral("screens.json")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write(R"({"screens": [
        {"name": "LEFT", "x": 0, "y": 0, "width": 1280, "height": 1024, "logicalDpi": 96, "logicalBaseDpi": 96},
        {"name": "RIGHT", "x": 1280, "y": 0, "width": 1024, "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96}
    ]})");
    // Closed before the program starts, so that the platform reads a complete file.
    config.close();
    GlyphFolder glyphs;
    RunningProgram run(QStringList{"--picture-folder", glyphs.path()} + options,
                       QStringLiteral(":configfile=") + config.fileName());
    // The window is placed once shown and again once the platform says how large its frame is: the
    // place to read is the one it settles on.
    Remote::WindowPlace window;
    // Besides comparing, this stores the last place seen in window, which the checks after the
    // wait read.
    const auto placed = [&] {
        // A status without a window counts as the point 0,0. No row expects that point, so the
        // wait goes on.
        window = run.status().window.value_or(Remote::WindowPlace{});
        return QPoint(window.x.value_or(0), window.y.value_or(0)) == topLeft;
    };
    (void)QTest::qWaitFor(placed, 30'000);
    // The result of the wait is ignored on purpose: if time ran out, these comparisons fail and
    // print the actual monitor and point.
    QCOMPARE(window.screen, screen);
    QCOMPARE(QPoint(window.x.value_or(0), window.y.value_or(0)), topLeft);
}

void TestCommandLine::namesOfNoUtf8AreTheSystems()
{
    // A text file and a picture folder whose names are Latin-1 bytes, no UTF-8.
    QTemporaryDir dir;
    // The byte fd never occurs in UTF-8. The p after it is no hex digit, so the escape ends there.
    const QByteArray folder = QFile::encodeName(dir.path()) + "/gl\xfdphs";
    // In UTF-8 the byte e9 would need two continuation bytes after it, and x is none, so this name
    // does not decode either.
    const QByteArray file = QFile::encodeName(dir.path()) + "/t\xe9xt.txt";
    // The plain system call takes the bytes as they are, with no conversion of the name by Qt in
    // between.
    QVERIFY(::mkdir(folder.constData(), 0755) == 0);
    GlyphFolder glyphs;
    // The folder needs real glyphs because this test starts the run, which fails without a
    // readable space.bmp.
    for (const QString &name : GlyphFileNames())
        std::filesystem::copy_file(SystemPath(glyphs.filePath(name)),
                                   SystemPath(FileNameFromSystem(folder)) / name.toStdString());
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QVERIFY(fd >= 0);
    // Four bytes: C, a, f and e9, so the content is no UTF-8 either. The cast gives both sides the
    // one type that QCOMPARE asks for.
    QCOMPARE(::write(fd, "Caf\xe9", 4), ssize_t(4));
    ::close(fd);
    // Declared after dir and before run, so on leaving, the program is stopped first, then these
    // byte names are removed, then the temporary folder.
    const auto removeRaw = qScopeGuard([&] {
        std::filesystem::remove_all(folder.toStdString());
        ::unlink(file.constData());
    });

    // This picks the constructor that goes through the shell. The single quotes keep each path one
    // argument.
    RunningProgram run("--picture-folder '" + folder + "' --file '" + file + "' --start");
    Remote::Status status;
    QVERIFY(QTest::qWaitFor(
        [&] {
            status = run.status();
            // The wait also ends when the program has quit, so a failed start does not use up the
            // whole 30 seconds.
            return status.running || run.program.state() == QProcess::NotRunning;
        },
        30'000));
    // Started: the blank glyph came from the folder, the text from the file, both by their bytes.
    QVERIFY2(status.running, QJsonDocument(Remote::encodeStatus(status)).toJson().constData());
    // The byte e9 has to come out as the letter é, although it does not stand for that in UTF-8.
    QCOMPARE(status.prepared, QStringLiteral("Caf\u00e9"));
    // Turned back into bytes, the reported names must match those made above, so nothing was lost
    // on the way through QString.
    QCOMPARE(FileNameToSystem(status.file), file);
    QCOMPARE(FileNameToSystem(status.pictureFolder), folder + '/');
}

void TestCommandLine::aFailedStartSaysWhyAndLeavesTheWindowStopped()
{
    // An empty folder passes the command line check, which only wants it to exist, and then lacks
    // the space.bmp that Start needs.
    QTemporaryDir noGlyphs;
    RunningProgram run({"--picture-folder", noGlyphs.path(), "--text", "x", "--start"});
    // canReadLine() and readLine() look at the current channel, which is standard output unless it
    // is changed.
    run.program.setReadChannel(QProcess::StandardError);
    QVERIFY(QTest::qWaitFor([&] { return run.program.canReadLine(); }, 30'000));
    // readLine() keeps the newline, so the expected text ends with one. The folder is shown with a
    // slash behind it, hence the one after %1.
    QCOMPARE(QString::fromLocal8Bit(run.program.readLine()),
             QStringLiteral("vantrel: Start failed: the picture folder has no readable space.bmp: %1/\n")
                 .arg(QDir(noGlyphs.path()).absolutePath()));
    // The failure stops the run but not the program: the window stays, and still answers with its
    // text below.
    QCOMPARE(run.program.state(), QProcess::Running);
    const Remote::Status status = run.status();
    QCOMPARE(status.running, false);
    QCOMPARE(status.text, QStringLiteral("x"));
}

void TestCommandLine::aFirstLaunchOpensAsAHandedOverBannerStands_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("placed"); // else centred, once as the first launch opens and once as it opened
    QTest::newRow("the text, its speed and the strip")
        << QStringList{"--text", "/d x", "--speed", "5", "--shrink"} << false;
    // FILE stands for the path of the text file and is replaced in the test before the options are
    // used.
    QTest::newRow("a file and the row") << QStringList{"--file",   "FILE",   "--cells",
                                                       "7",        "--zoom", "3",
                                                       "--motion", "smooth", "--pixels-per-second",
                                                       "120"}
                                        << false;
    QTest::newRow("a filled row on top")
        << QStringList{"--cells", "fill", "--zoom", "2", "--on-top"} << false;
    // From here on the rows say where the window goes, so its point is compared along with
    // everything else.
    QTest::newRow("a place") << QStringList{"--at", "bottom-right", "--cells", "30"} << true;
    QTest::newRow("a point") << QStringList{"--position", "40,50", "--shrink"} << true;
    QTest::newRow("docked") << QStringList{"--dock", "top", "--at", "left", "--cells", "fill"} << true;
}

// Starts one banner with the options and another with only the folder, hands the options to the
// second by a further launch, and expects both to report the same state.
void TestCommandLine::aFirstLaunchOpensAsAHandedOverBannerStands()
{
    QFETCH(QStringList, options);
    QFETCH(bool, placed);
    // The replacement respects case, so the option --file stays as it is.
    options.replaceInStrings(QStringLiteral("FILE"), m_file);
    GlyphFolder glyphs;
    const QStringList folder{"--picture-folder", glyphs.path()};
    // What the two banners say of themselves, but for what is theirs alone: a running banner centres
    // its window once, as it opens.
    const auto state = [placed](Remote::Status status) {
        // Two processes can never share a process id, so it is levelled before comparing.
        status.pid = 0;
        // Where a row places the window, x and y stay in and have to agree too. The other window
        // fields are compared in both cases.
        if (!placed && status.window) {
            status.window->x.reset();
            status.window->y.reset();
        }
        return status;
    };
    RunningProgram first(folder + options);
    QVERIFY(!first.status().instance.isEmpty());
    RunningProgram handedTo(folder);
    // The banner has to answer before the next launch; otherwise that launch could find nobody to
    // hand over to and open a window itself.
    QVERIFY(!handedTo.status().instance.isEmpty());
    QProcess second;
    // The environment of the running banner and the instance name cli lead this launch to it, and
    // not to first.
    second.setProcessEnvironment(handedTo.environment);
    second.start(QStringLiteral(VANTREL_PROGRAM), folder + options + QStringList{"--instance", "cli"});
    // A launch that hands over ends by itself. One that opened its own window would run on, and
    // this wait would fail.
    QVERIFY(second.waitForFinished(30'000));
    QCOMPARE(second.readAllStandardError(), QByteArray());
    QCOMPARE(second.exitCode(), 0);
    // Each window is placed again once its frame is known: compare where both have settled.
    Remote::Status handedOver;
    (void)QTest::qWaitFor(
        [&] {
            // Both banners are asked again on every round, since either of them may still be
            // moving its window.
            handedOver = state(handedTo.status());
            return handedOver == state(first.status());
        },
        30'000);
    QVERIFY(handedOver == state(first.status()));
}

void TestCommandLine::missingGlyphsAreNamedOnceOnATerminal_data()
{
    QTest::addColumn<bool>("terminal"); // standard error is one; otherwise a pipe
    QTest::newRow("terminal") << true;
    QTest::newRow("pipe") << false;
}

// Runs the same text with standard error on a terminal and on a pipe: the hint about missing
// glyphs belongs on the terminal, once, and the pipe stays silent.
void TestCommandLine::missingGlyphsAreNamedOnceOnATerminal()
{
    QFETCH(bool, terminal);
    // Standard error on a pseudo-terminal of the test's own.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    QVERIFY(master >= 0);
    const auto closeMaster = qScopeGuard([master] { ::close(master); });
    // Both calls have to succeed before the other end of the pseudo-terminal can be opened.
    QVERIFY(::grantpt(master) == 0 && ::unlockpt(master) == 0);
    // O_NOCTTY keeps this terminal from becoming the controlling terminal of the test process.
    const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    QVERIFY(slave >= 0);
    // Runs after run is destroyed, as run is declared later, so the descriptor is still open when
    // the child copies it.
    const auto closeSlave = qScopeGuard([slave] { ::close(slave); });

    GlyphFolder glyphs;
    // An A, three Cyrillic letters, a space and one Chinese character. The four that are neither A
    // nor space have no glyph in the folder.
    const QString text = QString::fromUtf8("A\u041f\u0440\u0438 \u4f60");
    // The modifier runs in the child after QProcess has set up its pipes, so dup2 replaces the
    // error pipe with the terminal. An empty function leaves the pipe in place.
    RunningProgram run({"--picture-folder", glyphs.path(), "--text", text, "--speed", "6", "--start"}, {},
                       terminal ? std::function<void()>([slave] { ::dup2(slave, STDERR_FILENO); })
                                : std::function<void()>());
    // Several passes, each naming the same characters at its start.
    Remote::Status status;
    QVERIFY(QTest::qWaitFor(
        [&] {
            status = run.status();
            // By the third pass the missing characters have come up repeatedly, so a line printed
            // on every pass would show.
            return status.pass >= 3 || run.program.state() == QProcess::NotRunning;
        },
        30'000));
    // The characters are listed in the order of the text, without the A and the space.
    QCOMPARE(status.missing, QString::fromUtf8("\u041f\u0440\u0438\u4f60"));
    QByteArray said;
    char buffer[4096];
    // The terminal was opened with O_NONBLOCK, so read() returns -1 once nothing is left. A
    // blocking read would hang here, as the other end is still open.
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
        said.append(buffer, n);
    // In each case one of the two sources has nothing to give. Reading both catches a message that
    // went to the wrong one.
    said.append(run.program.readAllStandardError());
    const QString folder = QDir(glyphs.path()).absolutePath();
    // Both %1 are filled with the folder, while %s is no place marker for arg() and stays for
    // printf. The doubled backslash leaves a written \n in the line.
    const QString line =
        QString::fromUtf8("vantrel: no glyphs for \u041f\u0440\u0438\u4f60 in %1/, shown as blanks; "
                          "to add them: printf '%s\\n' '\u041f\u0440\u0438\u4f60' | "
                          "vantrel-glyphs --chars-from /dev/stdin %1")
            .arg(folder);
    // A terminal turns each newline into a carriage return and a newline, so the returns are taken
    // out. Comparing the whole text shows that the line came once and nothing else did.
    QCOMPARE(QString::fromUtf8(said).remove(u'\r'), terminal ? line + u'\n' : QString());
}

// The test itself runs without a GUI application and needs no display; the windows belong to the
// programs it starts.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
