// SPDX-License-Identifier: MIT
#include "ctl/ctlcommand.h"
#include "remote/commands.h"

#include <QtTest>

#include <set>

using Remote::Command;
using Remote::Request;

// Checks the command table against itself and against vantrel-ctl's parser, with no banner
// running. ctlRows() pairs command-line words with the request they must make. The round-trip test
// takes each pair through ctl(), Remote::encodeRequest() and Remote::parseRequest() and expects
// the same request at both ends; another test uses the same list to see that no command of the
// table goes untried. Refusals have data of their own, since they end in the parser with an error
// and nothing to send. The tests share no state, so their order does not matter.
Q_DECLARE_METATYPE(Request)

namespace {

// The words leave out the program's name, which ctl() puts in front. The request is compared
// whole, so a field that a row leaves out is expected to keep its default.
struct CtlRow
{
    const char *name;
    QStringList words;
    Request request;
};

// vantrel-ctl's words for each command and the request they make: every command at least once.
QList<CtlRow> ctlRows()
{
    // Relative paths are expected to be resolved against the working directory, so the expected
    // path is built at run time: run in /tmp, "a.txt" has to become "/tmp/a.txt".
    const QString here = QDir::currentPath();
    // Designated initializers must follow the order in which Request declares its fields, which is
    // why .path comes before .ledAction and .url. Rows that set little still check something: "web
    // off" and "pixels-per-second 0" expect the defaults.
    return {
        {"status", {"status"}, {.command = Command::Status}},
        {"start", {"start"}, {.command = Command::Start}},
        {"stop", {"stop"}, {.command = Command::Stop}},
        {"text", {"text", "Hi /t"}, {.command = Command::Text, .text = "Hi /t"}},
        {"next-text", {"next-text", "x"}, {.command = Command::NextText, .text = "x"}},
        {"next-text, literal, a text like a flag",
         {"next-text", "--literal", "--", "--literal"},
         {.command = Command::NextText, .text = "--literal", .literal = true}},
        {"file, made absolute", {"file", "a.txt"}, {.command = Command::File, .path = here + "/a.txt"}},
        {"picture-folder", {"picture-folder", "/g"}, {.command = Command::PictureFolder, .path = "/g"}},
        {"picture-folder --force",
         {"picture-folder", "--force", "/g"},
         {.command = Command::PictureFolder, .path = "/g", .force = true}},
        {"speed", {"speed", "6"}, {.command = Command::Speed, .speed = 6}},
        {"cells", {"cells", "1000"}, {.command = Command::Cells, .cells = 1000}},
        {"cells fill", {"cells", "fill"}, {.command = Command::Cells, .cells = Remote::FillCells}},
        {"zoom", {"zoom", "8"}, {.command = Command::Zoom, .zoom = 8}},
        {"motion", {"motion", "smooth"}, {.command = Command::Motion, .motion = Remote::SmoothMotion}},
        {"pixels-per-second", {"pixels-per-second", "0"}, {.command = Command::PixelsPerSecond}},
        {"web on",
         {"web", "on", "[::1]:8080"},
         {.command = Command::Web, .webOn = true, .listen = "[::1]:8080"}},
        {"web off", {"web", "off"}, {.command = Command::Web}},
        {"shrink", {"shrink"}, {.command = Command::Shrink}},
        {"restore", {"restore"}, {.command = Command::Restore}},
        {"show", {"show"}, {.command = Command::Show}},
        {"move", {"move", "-20", "1500"}, {.command = Command::Move, .point = QPoint(-20, 1500)}},
        {"at", {"at", "top", "HDMI-1"}, {.command = Command::At, .place = "top", .screen = "HDMI-1"}},
        {"on-top", {"on-top", "on"}, {.command = Command::OnTop, .onTop = true}},
        {"dock along",
         {"dock", "top", "left", "2"},
         {.command = Command::Dock, .edge = "top", .along = "left", .screen = "2"}},
        {"dock on a monitor",
         {"dock", "bottom", "2"},
         {.command = Command::Dock, .edge = "bottom", .screen = "2"}},
        {"stamps",
         {"stamps", "d.M.", "HH:mm"},
         {.command = Command::Stamps, .dateFormat = "d.M.", .timeFormat = "HH:mm"}},
        {"stamps locale", {"stamps", "locale"}, {.command = Command::Stamps, .desktopFormats = true}},
        {"wait-pass", {"wait-pass"}, {.command = Command::WaitPass}},
        {"wait-pass --before",
         {"wait-pass", "--before", "1500", "2"},
         {.command = Command::WaitPass, .passes = 2, .before = 1500}},
        {"pause", {"pause"}, {.command = Command::Pause}},
        {"resume", {"resume"}, {.command = Command::Resume}},
        {"watch", {"watch"}, {.command = Command::Watch}},
        {"quit", {"quit"}, {.command = Command::Quit}},
        {"led add",
         {"led", "add", "ddp://sign?width=32&height=8"},
         {.command = Command::Led, .ledAction = Remote::LedAdd, .url = "ddp://sign?width=32&height=8"}},
        {"led add --glyphs, made absolute",
         {"led", "add", "wled://10.0.0.9?width=8&height=8", "--glyphs", "g"},
         {.command = Command::Led,
          .path = here + "/g",
          .ledAction = Remote::LedAdd,
          .url = "wled://10.0.0.9?width=8&height=8"}},
        {"led remove",
         {"led", "remove", "ddp://sign"},
         {.command = Command::Led, .ledAction = Remote::LedRemove, .url = "ddp://sign"}},
        {"led list", {"led", "list"}, {.command = Command::Led, .ledAction = Remote::LedList}},
    };
}

// The parser takes the argument list as a process gets it, program name first.
CtlCommand ctl(const QStringList &words)
{
    return parseCtlCommand(QStringList{QStringLiteral("vantrel-ctl")} + words);
}

} // namespace

// The command table is the one place a command is written: every command has its row, the banner
// reads what vantrel-ctl writes from it, and vantrel-ctl's help and refusals come from it.
class TestCommandTable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyCommandHasOneRow();
    void theHelpListsEveryRow();
    // Qt Test calls a slot ending in _data first, then runs the slot of the same name without the
    // ending once for each row added.
    void theBannerReadsWhatCtlSends_data();
    void theBannerReadsWhatCtlSends();
    void everyCommandIsTriedFromTheCommandLine();
    void ctlRefusesInTheCommandsWords_data();
    void ctlRefusesInTheCommandsWords();
};

// Casts 0 to CommandCount - 1 to commands, so the enumeration has to run from 0 without gaps. The
// size check rules out spare rows, and the loop a missing one.
void TestCommandTable::everyCommandHasOneRow()
{
    QCOMPARE(Remote::commands().size(), Remote::CommandCount);
    std::set<QString> names;
    for (int i = 0; i < Remote::CommandCount; ++i) {
        const auto command = Command(i);
        const Remote::CommandRow &row = Remote::rowOf(command);
        QCOMPARE(row.command, command);
        const QString name = QString::fromUtf16(row.name);
        // The second member of insert()'s result is false for a name already in the set, so a name
        // used twice fails here and is printed.
        QVERIFY2(names.insert(name).second, qPrintable(name));
        QCOMPARE(Remote::commandFromName(name), command);
        // The help prints the syntax and not the name, so the syntax has to begin with the word
        // the user types.
        QVERIFY2(QStringView(row.syntax).startsWith(name), qPrintable(name));
        QVERIFY2(!QStringView(row.help).isEmpty(), qPrintable(name));
        // A command that takes anything says how it went wrong, on both sides.
        if (!row.given().empty()) {
            QVERIFY2(row.mistake && row.usage, qPrintable(name));
            // A "%1" still in the text would be shown to the user as it stands.
            QVERIFY2(!Remote::usageOf(row).contains(u"%1"), qPrintable(name));
        }
    }
}

void TestCommandTable::theHelpListsEveryRow()
{
    const CtlCommand help = ctl({"--help"});
    QCOMPARE(help.exitCode, 0);
    // The line break added to each entry makes the match reach the end of the line, so a help text
    // with anything after it fails.
    for (const Remote::CommandRow &row : Remote::commands())
        QVERIFY2(help.output.contains(Remote::helpEntry(row.syntax, row.help) + u'\n'),
                 qPrintable(QString::fromUtf16(row.syntax)));
    // "list" has no request in ctlRows(), so it is looked for by its literal text, column spacing
    // included.
    QVERIFY(help.output.contains(u"\n  list               Print one JSON line"));
}

void TestCommandTable::theBannerReadsWhatCtlSends_data()
{
    QTest::addColumn<QStringList>("words");
    // QFETCH finds a column by this name and type; a type such as Request can be used only because
    // it is declared as a metatype.
    QTest::addColumn<Request>("request");
    for (const CtlRow &row : ctlRows())
        QTest::newRow(row.name) << row.words << row.request;
}

void TestCommandTable::theBannerReadsWhatCtlSends()
{
    QFETCH(QStringList, words);
    QFETCH(Request, request);
    const CtlCommand sent = ctl(words);
    // Compared before the send flag, so that a row the parser refuses fails with the parser's own
    // message.
    QCOMPARE(sent.error, QString());
    QVERIFY(sent.send);
    QCOMPARE(sent.request, request);
    const QByteArray line = Remote::encodeRequest(sent.request);
    // Drops the last byte, the line break that ends a request on the socket; parseRequest() is
    // given the line without it.
    const auto parsed = Remote::parseRequest(line.chopped(1));
    // Has to come before std::get, which throws when the variant holds the other alternative; a
    // failed QVERIFY returns from the test.
    QVERIFY(std::holds_alternative<Request>(parsed));
    QCOMPARE(std::get<Request>(parsed), request);
}

void TestCommandTable::everyCommandIsTriedFromTheCommandLine()
{
    // A set, because commands come up in several rows: Led has four, Cells two.
    std::set<Command> tried;
    for (const CtlRow &row : ctlRows())
        tried.insert(row.request.command);
    // Goes from the table to the rows, so a command added to the table without a row in ctlRows()
    // fails here by name.
    for (const Remote::CommandRow &row : Remote::commands())
        QVERIFY2(tried.contains(row.command), qPrintable(QString::fromUtf16(row.name)));
}

void TestCommandTable::ctlRefusesInTheCommandsWords_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QString>("error");
    QTest::newRow("an argument too many") << QStringList{"status", "x"} << "status takes no argument";
    QTest::newRow("no text") << QStringList{"text"} << "text takes one argument, the text";
    // The empty word is still an argument, yet it is refused with the same sentence as a missing
    // one.
    QTest::newRow("an empty path") << QStringList{"file", ""} << "file takes one argument, a path";
    QTest::newRow("--force is picture-folder's")
        << QStringList{"file", "--force", "/x"} << "file takes one argument, a path";
    // next-text accepts "--" before its argument, as a row of ctlRows() shows; picture-folder does
    // not, even with a valid path after it.
    QTest::newRow("\"--\" before a path")
        << QStringList{"picture-folder", "--", "/g"} << "picture-folder takes one argument, a path";
    // One above the upper end; ctlRows() has 6 accepted.
    QTest::newRow("speed out of range") << QStringList{"speed", "7"} << "speed takes one argument, 0 to 6";
    QTest::newRow("cells 0") << QStringList{"cells", "0"}
                             << "cells takes a number of cells, 1 to 1000, or fill";
    QTest::newRow("motion sideways") << QStringList{"motion", "sideways"} << "motion takes step or smooth";
    QTest::newRow("move without y") << QStringList{"move", "1"} << "move takes two whole numbers, X and Y";
    QTest::newRow("on-top yes") << QStringList{"on-top", "yes"} << "on-top takes on or off";
    // A word after the edge that is no place along it is read as the monitor, as in "dock bottom
    // 2", so here "b" is left over.
    QTest::newRow("dock, two monitors")
        << QStringList{"dock", "top", "a", "b"}
        << "dock takes top, bottom or off, then where along the edge and the monitor where given";
    QTest::newRow("stamps, three formats")
        << QStringList{"stamps", "a", "b", "c"} << "stamps takes a date format and a time format, or locale";
    // A bad value for the flag gets the flag's own sentence, while a wrong number of counts, in
    // the next row, gets the command's.
    QTest::newRow("wait-pass, a notice of no number")
        << QStringList{"wait-pass", "--before", "soon"} << "wait-pass --before takes 0 to 3600000 ms";
    QTest::newRow("wait-pass, two counts")
        << QStringList{"wait-pass", "2", "3"}
        << "wait-pass takes at most one count, 1 to 1000000, and --before MS";
    QTest::newRow("next-text, two texts")
        << QStringList{"next-text", "a", "b"}
        << "next-text takes one argument, the text, after --literal if given";
    // No table row can supply the wording here, so the message repeats the word typed.
    QTest::newRow("unknown") << QStringList{"reboot"} << "unknown command: reboot";
    QTest::newRow("led, no action") << QStringList{"led"} << "led takes add or remove and a URL, or list";
    QTest::newRow("led switch") << QStringList{"led", "switch", "ddp://x"}
                                << "led takes add or remove and a URL, or list";
    QTest::newRow("led --glyphs, no folder")
        << QStringList{"led", "add", "ddp://x", "--glyphs"} << "led add --glyphs takes a folder";
    QTest::newRow("led test, no URL")
        << QStringList{"led", "test"} << "led test takes one argument, the sign's URL";
}

void TestCommandTable::ctlRefusesInTheCommandsWords()
{
    QFETCH(QStringList, words);
    QFETCH(QString, error);
    const CtlCommand refused = ctl(words);
    QVERIFY(!refused.send);
    // The cast gives both sides the same type, which QCOMPARE needs.
    QCOMPARE(refused.exitCode, int(Usage));
    // The rows leave out the program's prefix, which is the same for every refusal.
    QCOMPARE(refused.error, QStringLiteral("vantrel-ctl: ") + error);
}

// Creates a QCoreApplication only, so the test runs without a display.
QTEST_GUILESS_MAIN(TestCommandTable)
#include "tst_commandtable.moc"
