// SPDX-License-Identifier: MIT
#include "remote/commands.h"
#include "remote/messages.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using Remote::Event;
using Remote::Failure;
using Remote::Reached;
using Remote::Status;

// Sends statuses, events, failures and reached passes through the Remote encoders and parsers and
// requires equal values back, then feeds the parsers hand-written or altered JSON to fix what they
// refuse and what they pass over. QtTest pairs a slot ending in _data, which fills a table, with
// the slot of the same name, which runs once per row and reads its columns with QFETCH. Parsers
// answer with a variant of the value or a Failure, so the tests look at which one is held as well
// as at its content. Status and Event are declared as metatypes because table columns need that.
Q_DECLARE_METATYPE(Status)
Q_DECLARE_METATYPE(Event)

namespace {

// Text that is not valid JSON gives a null document and so an empty object: a slip in a literal
// shows up as a failed comparison, not as a parse error.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

// Builds a fresh value per call, so a test can alter its own copy and still compare with an
// untouched one.
Status aStatus()
{
    // Designated initializers must follow the order in which Status declares its fields. Some
    // values are picked to strain the trip: x is negative, remainingMs is 2 to the power 33 and
    // would come back as 0 if cut to 32 bits, missing is not ASCII, and one LED output has an
    // empty problem while the other has a text.
    return {.instance = "lobby",
            .pid = 4242,
            .running = true,
            .mode = 2,
            .position = 7,
            .source = Status::Source::File,
            .speed = 50,
            .cells = 30,
            .zoom = 2,
            .motion = Remote::SmoothMotion,
            .pixelsPerSecond = 120,
            .text = "typed /t",
            .literal = true,
            .file = "/texts/news.txt",
            .pictureFolder = "/glyphs",
            .window = Remote::WindowPlace{.x = -5,
                                          .y = 20,
                                          .width = 640,
                                          .height = 48,
                                          .screen = "HDMI-1",
                                          .onTop = true,
                                          .docked = "top"},
            .prepared = "NEWS",
            .pass = 3,
            .frames = 21,
            .shown = 4,
            .remainingMs = 8'589'934'592,
            .failure = "the text file is gone: /texts/news.txt",
            .missing = "é",
            .leds = {{"ddp://sign?width=32&height=8", Remote::LedOutput::State::Sending, {}},
                     {"wled://nowhere.invalid?width=8&height=8", Remote::LedOutput::State::Failing,
                      "cannot find the host nowhere.invalid: Host not found"}},
            .web = Remote::WebPlace{.url = "http://127.0.0.1:8765/", .clients = 2, .allowPaths = true}};
}

} // namespace

// The banner's replies and events as typed messages: each comes back from its own line as it went,
// a line that is none, or of another version, is a failure that says so, and what a newer banner
// adds is passed over.
class TestMessages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void statusesSurviveTheirLines_data();
    void statusesSurviveTheirLines();
    void eventsSurviveTheirLines_data();
    void eventsSurviveTheirLines();
    void failuresSurviveTheirLines_data();
    void failuresSurviveTheirLines();
    void aPassReachedSurvivesItsLine();
    void theStatusKeepsItsMembers();
    void malformedRepliesAreFailures_data();
    void malformedRepliesAreFailures();
    void aNewerBannersAdditionsArePassedOver();
    void eachAnswerIsReadAsItsCommandIsAnswered_data();
    void eachAnswerIsReadAsItsCommandIsAnswered();
};

void TestMessages::statusesSurviveTheirLines_data()
{
    QTest::addColumn<Status>("status");
    QTest::newRow("all given") << aStatus();
    // A default Status must be readable too: empty texts and unset optionals may not turn into a
    // Failure on the way back.
    QTest::newRow("nothing given") << Status{};
    // Unset optionals have to return unset, not as an empty window or an empty failure text.
    Status windowless = aStatus();
    windowless.window.reset();
    windowless.failure.reset();
    QTest::newRow("no window, no failure") << windowless;
    // The window stays set while its x and y do not, so size and screen must survive without a
    // position.
    Status wayland = aStatus();
    wayland.window->x.reset();
    wayland.window->y.reset();
    wayland.window->docked.clear();
    QTest::newRow("a window whose place only the compositor knows") << wayland;
}

void TestMessages::statusesSurviveTheirLines()
{
    QFETCH(Status, status);
    // Goes through the encoded bytes instead of handing the object straight over, so number
    // formatting, escaping and UTF-8 are part of what is tested.
    const QJsonObject reply =
        QJsonDocument::fromJson(Remote::encodeLine(Remote::encodeStatus(status))).object();
    const auto parsed = Remote::parseStatus(reply);
    // Must come before std::get, which throws when the variant holds the Failure.
    QVERIFY(std::holds_alternative<Status>(parsed));
    QCOMPARE(std::get<Status>(parsed), status);
}

void TestMessages::eventsSurviveTheirLines_data()
{
    QTest::addColumn<Event>("event");
    QTest::newRow("started") << Event{.kind = Event::Kind::Started};
    QTest::newRow("stopped") << Event{.kind = Event::Kind::Stopped};
    // Same kind as a plain stop; the failure text alone tells the two apart.
    QTest::newRow("stopped by itself")
        << Event{.kind = Event::Kind::Stopped, .failure = "the text file is gone: /t.txt"};
    QTest::newRow("paused") << Event{.kind = Event::Kind::Paused};
    QTest::newRow("resumed") << Event{.kind = Event::Kind::Resumed};
    // The prepared text holds a line break, which JSON writes as an escape; it must come back as a
    // real break.
    QTest::newRow("pass-started") << Event{
        .kind = Event::Kind::PassStarted, .pass = 2, .prepared = "A\nB", .frames = 21};
    QTest::newRow("pass-ended") << Event{.kind = Event::Kind::PassEnded, .pass = 2};
    // For a kind the enum does not know, name carries the word from the wire, so the event can be
    // encoded again and still compare equal.
    QTest::newRow("a newer banner's") << Event{.kind = Event::Kind::Other, .name = "glyphs-changed"};
}

void TestMessages::eventsSurviveTheirLines()
{
    QFETCH(Event, event);
    const auto parsed =
        Remote::parseEvent(QJsonDocument::fromJson(Remote::encodeLine(Remote::encodeEvent(event))).object());
    QVERIFY(std::holds_alternative<Event>(parsed));
    QCOMPARE(std::get<Event>(parsed), event);
}

void TestMessages::failuresSurviveTheirLines_data()
{
    QTest::addColumn<int>("kind");
    // Walks the enum by number, which relies on Other being the first kind and Malformed the last.
    // A kind added after Malformed is not tested until this bound moves.
    for (int kind = int(Failure::Kind::Other); kind <= int(Failure::Kind::Malformed); ++kind)
        QTest::addRow("kind %d", kind) << kind;
}

void TestMessages::failuresSurviveTheirLines()
{
    QFETCH(int, kind);
    const Failure failure{Failure::Kind(kind), QStringLiteral("replaced by a later text")};
    const QJsonObject reply = Remote::encodeFailure(failure);
    // Compared as a QJsonValue, so a missing member or the word "false" does not pass for the
    // boolean.
    QCOMPARE(reply.value("ok"), QJsonValue(false));
    QCOMPARE(reply.value("error").toString(), failure.message);
    QCOMPARE(Remote::failureOf(reply), failure);
    // Whatever the reply was to answer, a failure reads as one.
    QCOMPARE(Remote::parseStatus(reply), (std::variant<Status, Failure>(failure)));
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's arguments.
    QCOMPARE(Remote::parseReached(reply), (std::variant<Reached, Failure>(failure)));
}

void TestMessages::aPassReachedSurvivesItsLine()
{
    // An unset remainingMs and one of 0 are different answers: a parser that took 0 for absent
    // would fail on the second value.
    for (const Reached reached : {Reached{.pass = 4}, Reached{.pass = 1, .remainingMs = 0},
                                  Reached{.pass = 9, .remainingMs = 1500}}) {
        const auto parsed = Remote::parseReached(Remote::encodeReached(reached));
        QVERIFY(std::holds_alternative<Reached>(parsed));
        QCOMPARE(std::get<Reached>(parsed), reached);
    }
    // An unset remainingMs is left out of the reply, not written as null.
    QCOMPARE(Remote::encodeReached({.pass = 4}), json(R"({"ok":true,"pass":4})"));
    QVERIFY(!Remote::failureOf(Remote::encodeDone()));
}

void TestMessages::theStatusKeepsItsMembers()
{
    // Scripts read these by name: a member may be added, never renamed or dropped.
    QStringList keys = Remote::encodeStatus(aStatus()).keys();
    // Sorted so that the comparison does not hang on the order in which keys are returned. The
    // expected list also has "compact" and "paused", which aStatus() does not set, so members are
    // written at their defaults too.
    keys.sort();
    QCOMPARE(keys, (QStringList{"cells",
                                "compact",
                                "failure",
                                "file",
                                "frames",
                                "instance",
                                "leds",
                                "literal",
                                "missing",
                                "mode",
                                "motion",
                                "ok",
                                "pass",
                                "paused",
                                "pictureFolder",
                                "pid",
                                "pixelsPerSecond",
                                "position",
                                "prepared",
                                "protocol",
                                "remainingMs",
                                "running",
                                "shown",
                                "source",
                                "speed",
                                "text",
                                "web",
                                "window",
                                "zoom"}));
    QStringList window = Remote::encodeStatus(aStatus()).value("window").toObject().keys();
    window.sort();
    QCOMPARE(window, (QStringList{"docked", "height", "onTop", "screen", "width", "x", "y"}));
    // Takes the second output because it is the one with a problem to report. Objects compare by
    // content, so the order of members in the literal does not matter.
    QCOMPARE(Remote::encodeStatus(aStatus()).value("leds").toArray().at(1).toObject(),
             json(R"({"url":"wled://nowhere.invalid?width=8&height=8","state":"failing",)"
                  R"("problem":"cannot find the host nowhere.invalid: Host not found"})"));
    // The exact match also shows that the unset failure adds no member to the event.
    QCOMPARE(Remote::encodeEvent({.kind = Event::Kind::PassStarted, .pass = 1, .prepared = "A", .frames = 3}),
             json(R"({"event":"pass-started","pass":1,"prepared":"A","frames":3})"));
}

void TestMessages::malformedRepliesAreFailures_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("says"); // a part of the failure's message
    QJsonObject status = Remote::encodeStatus(aStatus());
    // Copies the good status and replaces one member, so a row fails for that member alone. It
    // captures status by reference, so later changes to status show in the rows built after them.
    const auto with = [&status](const char *key, const QJsonValue &value) {
        QJsonObject changed = status;
        changed.insert(QString::fromLatin1(key), value);
        return QJsonDocument(changed).toJson(QJsonDocument::Compact);
    };
    // These first three rows carry no status members, yet the expected message is about ok or the
    // reason: that check has to come before the members are read.
    QTest::newRow("neither ok nor not") << QByteArray(R"({"running":true})") << "neither ok nor why not";
    QTest::newRow("ok as a word") << QByteArray(R"({"ok":"yes"})") << "neither ok nor why not";
    QTest::newRow("a failure without a reason") << QByteArray(R"({"ok":false})") << "does not say why";
    QTest::newRow("running as a word") << with("running", "yes") << "\"running\"";
    // JSON has a single number type, so a fraction such as 2.5 has to be refused explicitly, not
    // rounded or read as a default.
    QTest::newRow("a pass in halves") << with("pass", 2.5) << "\"pass\"";
    QTest::newRow("a motion of no kind") << with("motion", "sideways") << "\"motion\"";
    // Giving x without y is refused, although a window whose x and y are both unset survives its
    // trip in the status rows.
    QTest::newRow("a window of no frame") << with("window", QJsonObject{{"x", 1}}) << "\"y\"";
    QTest::newRow("a window as a list") << with("window", QJsonArray{1, 2}) << "\"window\"";
    QTest::newRow("leds as an object") << with("leds", QJsonObject{}) << "leds";
    // The url and the state are both strings as they should be; the unknown state word is what
    // makes the entry unreadable.
    QTest::newRow("a LED output of no state")
        << with("leds", QJsonArray{QJsonObject{{"url", "ddp://x"}, {"state", "glowing"}}}) << "leds";
    status.remove("instance");
    QTest::newRow("no instance") << QJsonDocument(status).toJson(QJsonDocument::Compact) << "\"instance\"";
    // Restores the instance removed above; without it the version rows would lack a second thing
    // and no longer test the version alone.
    status = Remote::encodeStatus(aStatus());
    // The expected text is fixed while the number is computed: ProtocolVersion is 1, and 1 + 1
    // gives "version 2". Raising the version means changing this text as well.
    QTest::newRow("a later version") << with("protocol", Remote::ProtocolVersion + 1) << "version 2";
    QTest::newRow("an earlier version") << with("protocol", 0) << "version 0";
}

void TestMessages::malformedRepliesAreFailures()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, says);
    const auto parsed = Remote::parseStatus(QJsonDocument::fromJson(line).object());
    QVERIFY(std::holds_alternative<Failure>(parsed));
    QCOMPARE(std::get<Failure>(parsed).kind, Failure::Kind::Malformed);
    // Looks for a part of the message, so wording may change as long as it still names the
    // culprit; the full message is printed when the part is not found.
    QVERIFY2(std::get<Failure>(parsed).message.contains(says), qPrintable(std::get<Failure>(parsed).message));
}

void TestMessages::aNewerBannersAdditionsArePassedOver()
{
    QJsonObject status = Remote::encodeStatus(aStatus());
    status.insert("brightness", 80);
    // The added member has to vanish without a trace: the result equals a status that never had
    // it.
    QCOMPARE(std::get<Status>(Remote::parseStatus(status)), aStatus());
    // A banner from before the version was written speaks the first one.
    status.remove("protocol");
    QVERIFY(std::holds_alternative<Status>(Remote::parseStatus(status)));

    const auto passEnded = Remote::parseEvent(json(R"({"event":"pass-ended","pass":3,"at":"12:00"})"));
    QCOMPARE(std::get<Event>(passEnded), (Event{.kind = Event::Kind::PassEnded, .pass = 3}));
    // An unknown event is still an Event, of kind Other, so a newer banner's news does not read as
    // an error.
    const auto unknown = Remote::parseEvent(json(R"({"event":"dimmed","level":3})"));
    QCOMPARE(std::get<Event>(unknown).kind, Event::Kind::Other);
    // Tolerance ends at what is required: an event without its name, or a pass-ended without its
    // pass, is a Failure.
    QVERIFY(std::holds_alternative<Failure>(Remote::parseEvent(json(R"({"pass":3})"))));
    QVERIFY(std::holds_alternative<Failure>(Remote::parseEvent(json(R"({"event":"pass-ended"})"))));

    // An unknown kind word falls back to Other and the message is kept, so the reason still
    // reaches the user.
    const std::optional<Failure> later =
        Remote::failureOf(json(R"({"ok":false,"error":"dim","kind":"too-dark"})"));
    QCOMPARE(later, (Failure{Failure::Kind::Other, "dim"}));
}

void TestMessages::eachAnswerIsReadAsItsCommandIsAnswered_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("failed");
    const QByteArray status = QJsonDocument(Remote::encodeStatus(aStatus())).toJson(QJsonDocument::Compact);
    // The same bare ok that satisfies quit is a failure for speed, which must be answered with a
    // status, and for next-text, which must be answered with a pass.
    QTest::newRow("speed, a status") << int(Remote::Command::Speed) << status << false;
    QTest::newRow("speed, a bare ok") << int(Remote::Command::Speed) << QByteArray(R"({"ok":true})") << true;
    QTest::newRow("wait-pass, a pass")
        << int(Remote::Command::WaitPass) << QByteArray(R"({"ok":true,"pass":2})") << false;
    QTest::newRow("next-text, no pass")
        << int(Remote::Command::NextText) << QByteArray(R"({"ok":true})") << true;
    QTest::newRow("quit, a bare ok") << int(Remote::Command::Quit) << QByteArray(R"({"ok":true})") << false;
    // A refusal counts as a failure whatever the command would otherwise be answered with.
    QTest::newRow("watch, refused")
        << int(Remote::Command::Watch)
        << QByteArray(R"({"ok":false,"error":"too many clients waiting or watching","kind":"busy"})") << true;
}

void TestMessages::eachAnswerIsReadAsItsCommandIsAnswered()
{
    QFETCH(int, command);
    QFETCH(QByteArray, reply);
    QFETCH(bool, failed);
    // Compares just whether there is a failure; its kind and message are covered by the tests
    // above.
    QCOMPARE(
        Remote::answerFailure(Remote::Command(command), QJsonDocument::fromJson(reply).object()).has_value(),
        failed);
}

// Runs with a QCoreApplication, so no display is needed. The moc file is included below because a
// class with Q_OBJECT is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestMessages)
#include "tst_messages.moc"
