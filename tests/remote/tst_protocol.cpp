// SPDX-License-Identifier: MIT
#include "remote/instance.h"
#include "remote/protocol.h"

#include <QtTest>

#include <set>

using Remote::Command;
using Remote::Request;

// Checks the text form of remote requests in both directions: parseRequest on hand-written JSON
// lines, good and bad, and encodeRequest on sample requests that must parse back to equal values.
// The samples also feed a test that looks up each command number among them, so a command without
// a sample fails there. LineReader, which cuts a byte stream into lines, and the instance name
// rule are tested on their own. Where a slot has a twin ending in _data, Qt Test runs the twin
// first and then the slot once per row. The metatype declaration lets a Request travel in those
// rows.
Q_DECLARE_METATYPE(Request)

namespace {

// A request of each command, their arguments at their bounds and beside them.
QList<Request> sampleRequests()
{
    // C++ takes designated initializers only in the order the fields are declared, so a new field
    // has to go in at its place in Request. Fields left out keep their defaults: the bare Web row,
    // for one, covers the command without the webOn and listen of the row before it.
    return {
        {.command = Command::Status},
        {.command = Command::Text, .text = QStringLiteral("line\r\nbreak \"quoted\" \\ /n")},
        {.command = Command::File, .path = QStringLiteral("/path/with spaces/ü.txt")},
        {.command = Command::PictureFolder, .path = QStringLiteral("/glyphs")},
        {.command = Command::PictureFolder, .path = QStringLiteral("/glyphs"), .force = true},
        {.command = Command::Move, .point = QPoint(-1, 2)},
        {.command = Command::OnTop, .onTop = true},
        {.command = Command::At, .place = QStringLiteral("bottom"), .screen = QStringLiteral("HDMI-1")},
        {.command = Command::Dock, .edge = QStringLiteral("off")},
        {.command = Command::Dock,
         .edge = QStringLiteral("top"),
         .along = QStringLiteral("right"),
         .screen = QStringLiteral("1")},
        {.command = Command::Speed, .speed = 5},
        {.command = Command::Cells, .cells = Remote::FillCells},
        {.command = Command::Cells, .cells = 1000},
        {.command = Command::Zoom, .zoom = 3},
        {.command = Command::Motion, .motion = Remote::SmoothMotion},
        {.command = Command::Motion, .motion = Remote::StepMotion},
        {.command = Command::PixelsPerSecond},
        {.command = Command::Web, .webOn = true, .listen = QStringLiteral("0.0.0.0:8765")},
        {.command = Command::Web},
        {.command = Command::WaitPass, .passes = 1'000'000},
        {.command = Command::WaitPass, .passes = 3, .before = Remote::MaxNoticeMs},
        {.command = Command::NextText, .text = QStringLiteral("/n/d/t"), .literal = true},
        {.command = Command::NextText, .text = QStringLiteral("/t")},
        {.command = Command::Start},
        {.command = Command::Stop},
        {.command = Command::Shrink},
        {.command = Command::Restore},
        {.command = Command::Show},
        {.command = Command::Pause},
        {.command = Command::Resume},
        {.command = Command::Watch},
        {.command = Command::Quit},
        {.command = Command::PixelsPerSecond, .pixelsPerSecond = Remote::MaxPixelsPerSecond},
        {.command = Command::Stamps,
         .dateFormat = QStringLiteral("d.M."),
         .timeFormat = QStringLiteral("HH:mm")},
        {.command = Command::Stamps, .desktopFormats = true},
        {.command = Command::Led,
         .path = QStringLiteral("/leds/5x7"),
         .ledAction = Remote::LedAdd,
         .url = QStringLiteral("sacn://239.255.0.1?universe=1&width=64&height=32")},
        {.command = Command::Led, .ledAction = Remote::LedRemove, .url = QStringLiteral("ddp://sign")},
        {.command = Command::Led, .ledAction = Remote::LedList},
    };
}

} // namespace

// The request lines a banner accepts and the ones it refuses, and the line splitting under them.
class TestProtocol : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds these slots by name through the meta-object. A table has to be called as its
    // test with _data added, or the test runs once without rows and its QFETCH fails.
    void parsesRequests_data();
    void parsesRequests();
    void refusesBadRequests_data();
    void refusesBadRequests();
    void everyRequestSurvivesItsOwnEncoding_data();
    void everyRequestSurvivesItsOwnEncoding();
    void everyCommandHasARequestThatSurvives();
    void splitsLines();
    void endlessLineOverflows_data();
    void endlessLineOverflows();
    void instanceNames_data();
    void instanceNames();
};

void TestProtocol::parsesRequests_data()
{
    // Values are streamed into a row in the order of these columns and with exactly these types;
    // Qt Test checks both at run time, not at compile time.
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<Request>("request");
    QTest::newRow("status") << QByteArray(R"({"command":"status"})") << Request{.command = Command::Status};
    // A field the parser does not know does not spoil the request, whatever its type, here an
    // array.
    QTest::newRow("unknown fields are ignored")
        << QByteArray(R"({"command":"start","x":[1,2]})") << Request{.command = Command::Start};
    // Inside the raw string \n is two characters, a JSON escape, which parsing turns into a real
    // line break. The /t comes through as typed: parsing a request expands no tokens.
    QTest::newRow("text") << QByteArray(R"({"command":"text","text":"Hi /t\nthere"})")
                          << Request{.command = Command::Text, .text = QStringLiteral("Hi /t\nthere")};
    // A text that is there but empty is a request to show nothing; a text that is missing is
    // refused, as a row of the other table shows.
    QTest::newRow("empty text") << QByteArray(R"({"command":"text","text":""})")
                                << Request{.command = Command::Text};
    QTest::newRow("non-ASCII text") << QByteArray(R"({"command":"text","text":"Caf\u00e9 \ud83d\ude00"})")
                                    << Request{.command = Command::Text, .text = QStringLiteral("Café 😀")};
    QTest::newRow("file") << QByteArray(R"({"command":"file","path":"/tmp/a b.txt"})")
                          << Request{.command = Command::File, .path = QStringLiteral("/tmp/a b.txt")};
    QTest::newRow("picture folder") << QByteArray(R"({"command":"picture-folder","path":"/g"})")
                                    << Request{.command = Command::PictureFolder,
                                               .path = QStringLiteral("/g")};
    QTest::newRow("picture folder, forced")
        << QByteArray(R"({"command":"picture-folder","path":"/g","force":true})")
        << Request{.command = Command::PictureFolder, .path = QStringLiteral("/g"), .force = true};
    // The expected request names no speed, so this row leans on the field's default being 0.
    QTest::newRow("slowest") << QByteArray(R"({"command":"speed","speed":0})")
                             << Request{.command = Command::Speed};
    // JSON has one number type, so 6.0 is the whole number 6 and is taken, while 2.5 is refused in
    // the other table.
    QTest::newRow("fastest, written as 6.0")
        << QByteArray(R"({"command":"speed","speed":6.0})") << Request{.command = Command::Speed, .speed = 6};
    QTest::newRow("cells") << QByteArray(R"({"command":"cells","cells":57})")
                           << Request{.command = Command::Cells, .cells = 57};
    QTest::newRow("zoom") << QByteArray(R"({"command":"zoom","zoom":8})")
                          << Request{.command = Command::Zoom, .zoom = 8};
    QTest::newRow("smooth") << QByteArray(R"({"command":"motion","motion":"smooth"})")
                            << Request{.command = Command::Motion, .motion = Remote::SmoothMotion};
    QTest::newRow("pixels a second") << QByteArray(R"({"command":"pixels-per-second","pixels":120})")
                                     << Request{.command = Command::PixelsPerSecond, .pixelsPerSecond = 120};
    // The field takes a word in place of a number here; a different word, such as "wide", is
    // refused.
    QTest::newRow("cells to fill") << QByteArray(R"({"command":"cells","cells":"fill"})")
                                   << Request{.command = Command::Cells, .cells = Remote::FillCells};
    // Without a count the parser fills in 1, not 0: a wait for no passes is refused when written
    // out.
    QTest::newRow("wait-pass, one by default")
        << QByteArray(R"({"command":"wait-pass"})") << Request{.command = Command::WaitPass, .passes = 1};
    QTest::newRow("wait-pass 3") << QByteArray(R"({"command":"wait-pass","passes":3})")
                                 << Request{.command = Command::WaitPass, .passes = 3};
    QTest::newRow("watch") << QByteArray(R"( {"command":"watch"} )") << Request{.command = Command::Watch};
    QTest::newRow("move") << QByteArray(R"({"command":"move","x":-20,"y":1500})")
                          << Request{.command = Command::Move, .point = QPoint(-20, 1500)};
    // The screen stays a string even when it looks like a number, since it may be a name such as
    // HDMI-1 as well.
    Request at{.command = Command::At};
    at.place = QStringLiteral("top-left");
    at.screen = QStringLiteral("2");
    QTest::newRow("at") << QByteArray(R"({"command":"at","place":"top-left","screen":"2"})") << at;
    Request onTop{.command = Command::OnTop};
    onTop.onTop = true;
    QTest::newRow("on-top") << QByteArray(R"({"command":"on-top","on":true})") << onTop;
    Request dock{.command = Command::Dock, .edge = QStringLiteral("bottom")};
    dock.along = QStringLiteral("left");
    QTest::newRow("dock") << QByteArray(R"({"command":"dock","edge":"bottom","along":"left"})") << dock;
    // The names on the wire differ from the fields: "time" fills timeFormat and "locale" fills
    // desktopFormats.
    Request stamps{.command = Command::Stamps};
    stamps.timeFormat = QStringLiteral("HH:mm");
    stamps.desktopFormats = true;
    QTest::newRow("stamps") << QByteArray(R"({"command":"stamps","time":"HH:mm","locale":true})") << stamps;
    QTest::newRow("wait-pass 2, 1500 ms before")
        << QByteArray(R"({"command":"wait-pass","passes":2,"before":1500})")
        << Request{.command = Command::WaitPass, .passes = 2, .before = 1500};
    QTest::newRow("next-text") << QByteArray(R"({"command":"next-text","text":"a/tb"})")
                               << Request{.command = Command::NextText, .text = QStringLiteral("a/tb")};
    QTest::newRow("next-text, literal")
        << QByteArray(R"({"command":"next-text","text":"a/tb","literal":true})")
        << Request{.command = Command::NextText, .text = QStringLiteral("a/tb"), .literal = true};
    // The expected request leaves literal out: the flag belongs to next-text, and on a plain text
    // it is passed over without an error.
    QTest::newRow("literal means nothing to text")
        << QByteArray(R"({"command":"text","text":"x","literal":true})")
        << Request{.command = Command::Text, .text = QStringLiteral("x")};
    // The longest line taken: the bound is the line's, not the text's.
    const QByteArray head(R"({"command":"text","text":")"), tail(R"("})");
    // The head is 26 bytes and the tail 2, so the fill is MaxLineLength - 28 and the whole line
    // comes to MaxLineLength. The line break that ends a line on the wire is not part of the
    // count.
    const qsizetype fill = Remote::MaxLineLength - head.size() - tail.size();
    QTest::newRow("exactly the longest line")
        << head + QByteArray(fill, 'a') + tail
        << Request{.command = Command::Text, .text = QString(fill, u'a')};
}

// parseRequest gives back either a Request or a QString saying what is wrong.
void TestProtocol::parsesRequests()
{
    QFETCH(QByteArray, line);
    QFETCH(Request, request);
    const auto parsed = Remote::parseRequest(line);
    // The error is looked at first, so that a failing row prints the parser's own reason. Going
    // straight to std::get<Request> would throw on an error and hide it.
    if (const QString *error = std::get_if<QString>(&parsed))
        QFAIL(qPrintable(*error));
    QCOMPARE(std::get<Request>(parsed), request);
}

// These rows hold just the line: the wording of the error is not compared, only that there is one.
void TestProtocol::refusesBadRequests_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not JSON") << QByteArray("status");
    QTest::newRow("an array") << QByteArray(R"(["status"])");
    QTest::newRow("a string") << QByteArray(R"("status")");
    QTest::newRow("no command") << QByteArray(R"({"text":"x"})");
    QTest::newRow("command not a string") << QByteArray(R"({"command":1})");
    QTest::newRow("unknown command") << QByteArray(R"({"command":"reboot"})");
    QTest::newRow("case matters") << QByteArray(R"({"command":"Status"})");
    QTest::newRow("text without text") << QByteArray(R"({"command":"text"})");
    QTest::newRow("text as a number") << QByteArray(R"({"command":"text","text":5})");
    // A relative path would be resolved against the banner's working directory, which need not be
    // the client's, so the path has to be absolute.
    QTest::newRow("relative file") << QByteArray(R"({"command":"file","path":"a.txt"})");
    QTest::newRow("empty file") << QByteArray(R"({"command":"file","path":""})");
    // Qt counts a path that starts with a colon as absolute and reads it from the program's own
    // resources, so a plain test for an absolute path would let this one through.
    QTest::newRow("a Qt resource") << QByteArray(R"({"command":"file","path":":/icons/vantrel-16.png"})");
    // The escape becomes a NUL inside the path. System calls end a path at the first NUL, so this
    // would name /a instead of what was sent.
    QTest::newRow("file with NUL") << QByteArray(R"({"command":"file","path":"/a\u0000b"})");
    // With the accepted rows this pins the ranges from outside: speed 0 to 6, cells 1 to 1000,
    // zoom 1 to 8.
    QTest::newRow("speed 7") << QByteArray(R"({"command":"speed","speed":7})");
    QTest::newRow("cells 0") << QByteArray(R"({"command":"cells","cells":0})");
    QTest::newRow("zoom 9") << QByteArray(R"({"command":"zoom","zoom":9})");
    QTest::newRow("motion sideways") << QByteArray(R"({"command":"motion","motion":"sideways"})");
    QTest::newRow("motion as a number") << QByteArray(R"({"command":"motion","motion":1})");
    QTest::newRow("pixels 2001") << QByteArray(R"({"command":"pixels-per-second","pixels":2001})");
    QTest::newRow("zoom 0") << QByteArray(R"({"command":"zoom","zoom":0})");
    QTest::newRow("cells 1001") << QByteArray(R"({"command":"cells","cells":1001})");
    QTest::newRow("cells missing") << QByteArray(R"({"command":"cells"})");
    QTest::newRow("cells as a word") << QByteArray(R"({"command":"cells","cells":"wide"})");
    QTest::newRow("speed -1") << QByteArray(R"({"command":"speed","speed":-1})");
    QTest::newRow("speed 2.5") << QByteArray(R"({"command":"speed","speed":2.5})");
    QTest::newRow("speed as a string") << QByteArray(R"({"command":"speed","speed":"3"})");
    // Converting a double beyond the range of int is undefined in C++, so such a number has to be
    // refused while it is still a double.
    QTest::newRow("speed huge") << QByteArray(R"({"command":"speed","speed":1e300})");
    QTest::newRow("wait-pass 0") << QByteArray(R"({"command":"wait-pass","passes":0})");
    // One more than the 1,000,000 passes that the sample requests show to be taken.
    QTest::newRow("wait-pass too many") << QByteArray(R"({"command":"wait-pass","passes":1000001})");
    QTest::newRow("wait-pass before -1") << QByteArray(R"({"command":"wait-pass","before":-1})");
    // An hour is 60 * 60 * 1000 = 3,600,000 ms; this is one more.
    QTest::newRow("wait-pass before over an hour")
        << QByteArray(R"({"command":"wait-pass","before":3600001})");
    QTest::newRow("next-text without text") << QByteArray(R"({"command":"next-text","literal":true})");
    QTest::newRow("next-text literal as a string")
        << QByteArray(R"({"command":"next-text","text":"x","literal":"yes"})");
    QTest::newRow("truncated") << QByteArray(R"({"command":"sta)");
    QTest::newRow("move without y") << QByteArray(R"({"command":"move","x":1})");
    // 1e9 still fits a 32-bit int, whose largest value is 2,147,483,647, so the refusal has to
    // come from a bound on coordinates and not from the conversion.
    QTest::newRow("move off any desktop") << QByteArray(R"({"command":"move","x":1e9,"y":0})");
    QTest::newRow("at without a place") << QByteArray(R"({"command":"at","screen":"1"})");
    QTest::newRow("a place too long to be one")
        << QByteArray(R"({"command":"at","place":")") + QByteArray(65, 'x') + QByteArray(R"("})");
    QTest::newRow("on-top as a word") << QByteArray(R"({"command":"on-top","on":"yes"})");
    QTest::newRow("dock without an edge") << QByteArray(R"({"command":"dock"})");
    // The action has no default, and an unknown one is refused as well. The glyph folder of an LED
    // output has to be absolute, as the other paths.
    QTest::newRow("led without an action") << QByteArray(R"({"command":"led","url":"ddp://x"})");
    QTest::newRow("led toggle") << QByteArray(R"({"command":"led","action":"toggle"})");
    QTest::newRow("led glyphs relative")
        << QByteArray(R"({"command":"led","action":"add","url":"ddp://x","glyphs":"g"})");
    QTest::newRow("force not true or false")
        << QByteArray(R"({"command":"picture-folder","path":"/g","force":1})");
    QTest::newRow("too long") << QByteArray(R"({"command":"text","text":")") +
                                     QByteArray(Remote::MaxLineLength, 'a') + QByteArray(R"("})");
    const QByteArray head(R"({"command":"text","text":")"), tail(R"("})");
    // MaxLineLength - 28 + 1 letters make a line of MaxLineLength + 1 bytes. Together with the
    // longest accepted line this holds the bound from both sides.
    QTest::newRow("one byte past the longest line")
        << head + QByteArray(Remote::MaxLineLength - head.size() - tail.size() + 1, 'a') + tail;
}

void TestProtocol::refusesBadRequests()
{
    QFETCH(QByteArray, line);
    const auto parsed = Remote::parseRequest(line);
    QVERIFY(std::holds_alternative<QString>(parsed));
    // An empty message would leave the sender with a refusal and no reason.
    QVERIFY(!std::get<QString>(parsed).isEmpty());
}

void TestProtocol::everyRequestSurvivesItsOwnEncoding_data()
{
    QTest::addColumn<Request>("request");
    // The row is named after its encoded request, trimmed because the encoding ends in a line
    // break. It goes through "%s", so a percent sign in a request is not read as a format.
    for (const Request &request : sampleRequests())
        QTest::addRow("%s", qPrintable(QString::fromUtf8(Remote::encodeRequest(request)).trimmed()))
            << request;
}

void TestProtocol::everyRequestSurvivesItsOwnEncoding()
{
    QFETCH(Request, request);
    const QByteArray line = Remote::encodeRequest(request);
    QVERIFY(line.endsWith('\n'));
    // The line break at the end has to be the only one. The sample text holds a real \r\n; unless
    // encoding escapes it, the reader on the other side would cut the request in two.
    QCOMPARE(line.count('\n'), 1);
    // The parser gets the line as LineReader would hand it over, without its line break.
    const auto parsed = Remote::parseRequest(line.chopped(1));
    QVERIFY(std::holds_alternative<Request>(parsed));
    QCOMPARE(std::get<Request>(parsed), request);
}

// Guards the sample list itself: a command added to the enum without a sample fails here by name,
// instead of going untested.
void TestProtocol::everyCommandHasARequestThatSurvives()
{
    std::set<Command> tried;
    for (const Request &request : sampleRequests())
        tried.insert(request.command);
    // This counts on the commands being numbered from 0 without gaps up to CommandCount - 1.
    for (int command = 0; command < Remote::CommandCount; ++command)
        QVERIFY2(tried.contains(Command(command)), qPrintable(Remote::commandName(Command(command))));
}

void TestProtocol::splitsLines()
{
    Remote::LineReader reader;
    // The \r before the line break is dropped with it. The "tw" has no line break yet, so it is
    // kept until the next append completes it to "two".
    QVERIFY(reader.append("one\r\ntw"));
    QCOMPARE(reader.nextLine(), std::optional<QByteArray>("one"));
    QCOMPARE(reader.nextLine(), std::nullopt);
    QVERIFY(reader.append("o\n\nthree"));
    QCOMPARE(reader.nextLine(), std::optional<QByteArray>("two"));
    // An empty line is a line: an optional holding an empty array, not the nullopt that means no
    // whole line has come yet.
    QCOMPARE(reader.nextLine(), std::optional<QByteArray>(""));
    QCOMPARE(reader.nextLine(), std::nullopt);
    QVERIFY(reader.append("\n"));
    QCOMPARE(reader.nextLine(), std::optional<QByteArray>("three"));
    // A line of exactly the bound still passes.
    QVERIFY(reader.append(QByteArray(Remote::MaxLineLength, 'x') + '\n'));
    // The bound counts the bytes before the line break, so a buffer of MaxLineLength + 1 bytes is
    // still fine when its last byte is that break.
    QCOMPARE(reader.nextLine()->size(), Remote::MaxLineLength);
    QVERIFY(!reader.overflowed());
}

void TestProtocol::endlessLineOverflows_data()
{
    // How many bytes one append brings. The reader has to notice a line without end however the
    // stream happens to be cut.
    QTest::addColumn<int>("chunk");
    QTest::newRow("all at once") << int(Remote::MaxLineLength + 2);
    QTest::newRow("in small pieces") << 4096;
    QTest::newRow("byte by byte near the end") << 1;
}

void TestProtocol::endlessLineOverflows()
{
    QFETCH(int, chunk);
    Remote::LineReader reader;
    qsizetype sent = 0;
    // Most of it in big pieces, the last stretch in the row's own size.
    while (sent < Remote::MaxLineLength - 8 && chunk == 1) {
        // Taken in the one-byte row alone, which would otherwise need an append for each byte of a
        // whole line.
        reader.append(QByteArray(4096, 'y'));
        QCOMPARE(reader.nextLine(), std::nullopt);
        sent += 4096;
    }
    bool accepted = true;
    // The cap at twice the bound ends the loop even if the reader never objects; the test then
    // fails on overflowed() instead of hanging.
    while (accepted && sent < 2 * Remote::MaxLineLength) {
        accepted = reader.append(QByteArray(chunk, 'y'));
        QCOMPARE(reader.nextLine(), std::nullopt);
        sent += chunk;
        accepted = accepted && !reader.overflowed();
    }
    QVERIFY(reader.overflowed());
    // The overflow has to show within two bytes and one chunk of the bound. With chunks of 4096
    // that is at most MaxLineLength + 4098 bytes sent, so what a client can make the reader store
    // stays limited.
    QVERIFY(sent <= Remote::MaxLineLength + 2 + chunk);
    // An overflow is final: the line break that would have ended the line neither clears it nor
    // brings the stored bytes out as a line.
    QVERIFY(!reader.append("\n"));
    QCOMPARE(reader.nextLine(), std::nullopt);
}

void TestProtocol::instanceNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");
    QTest::newRow("default") << "default" << true;
    QTest::newRow("mixed") << "Lobby-2.east_wing" << true;
    // 64 characters are the most a name may have; the next row is one over.
    QTest::newRow("64 characters") << QString(64, u'a') << true;
    QTest::newRow("65 characters") << QString(65, u'a') << false;
    QTest::newRow("empty") << "" << false;
    // Names go into the paths of the socket and the lock, so a name that could climb to another
    // folder is refused.
    QTest::newRow("a path") << "../x" << false;
    QTest::newRow("a slash") << "a/b" << false;
    QTest::newRow("leading dot") << ".hidden" << false;
    QTest::newRow("space") << "a b" << false;
    QTest::newRow("non-ASCII letter") << "café" << false;
}

void TestProtocol::instanceNames()
{
    QFETCH(QString, name);
    QFETCH(bool, valid);
    QCOMPARE(Remote::isValidInstanceName(name), valid);
}

// No application object is made, since nothing here needs an event loop. The moc output is
// included below because a class with Q_OBJECT is defined in this source file.
QTEST_APPLESS_MAIN(TestProtocol)
#include "tst_protocol.moc"
