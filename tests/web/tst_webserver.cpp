// SPDX-License-Identifier: MIT
#include "banner/rowtap.h"
#include "remote/commands.h"
#include "remote/messages.h"
#include "support/fakerow.h"
#include "support/fixedclock.h"
#include "support/glyphfolder.h"
#include "support/remoterun.h"
#include "web/webserver.h"
#include "web/webswitch.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include <QWebSocket>

#include <arpa/inet.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const QString Token = u"tokentokentokentokentokentokentokentokenABC"_s;
// Long enough for any reply on loopback; the server's own timeouts are what the slow tests wait for.
constexpr int AnswerMs = 15'000;

QJsonObject objectOf(const QByteArray &bytes)
{
    return QJsonDocument::fromJson(bytes).object();
}

// An answer as a raw client reads it.
struct Answer
{
    int status = 0;
    QByteArray head;
    QByteArray body;

    QByteArray field(const QByteArray &name) const
    {
        for (const QByteArray &line : head.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == name)
                return line.mid(colon + 1).trimmed();
        }
        return {};
    }
};

// Reads one answer from a socket: its head, then as many bytes as it says.
std::optional<Answer> readAnswer(QTcpSocket &socket, QByteArray &buffer, int timeoutMs = AnswerMs)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (const qsizetype end = buffer.indexOf("\r\n\r\n"); end >= 0) {
            Answer answer;
            answer.head = buffer.left(end);
            answer.status = answer.head.mid(9, 3).toInt();
            const qsizetype length = answer.field("content-length").toLongLong();
            if (buffer.size() >= end + 4 + length) {
                answer.body = buffer.mid(end + 4, length);
                buffer.remove(0, end + 4 + length);
                return answer;
            }
        }
        if (waited.elapsed() > timeoutMs || socket.state() == QAbstractSocket::UnconnectedState)
            return std::nullopt;
        // The server runs in this thread: its answer comes only while the event loop does.
        QSignalSpy more(&socket, &QTcpSocket::readyRead);
        if (socket.bytesAvailable() == 0)
            more.wait(100);
        buffer += socket.readAll();
    }
}

// A banner's run with no window, its row followed by a web server on a free port of 127.0.0.1,
// which serves its page from a folder of the test's.
struct WebRun
{
    WebRun()
    {
        window.run = &run;
        run.setClock(clock.clock());
        run.setPictureFolder(glyphs.path());
        for (const auto &[name, content] :
             {std::pair{u"index.html"_s, "<!doctype html><title>page</title>"_ba},
              std::pair{u"banner.html"_s, "<!doctype html><title>overlay</title>"_ba},
              std::pair{u"app.js"_s, "'use strict';"_ba}}) {
            QFile file(page.filePath(name));
            if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
                qFatal("cannot write the page");
        }
        QFile secret(page.path() + u"/../secret.txt"_s);
        server.setStaticRoot(page.path());
    }

    bool listen(const Web::Bounds &bounds = {})
    {
        server.setBounds(bounds);
        return server.listen({QHostAddress(QHostAddress::LocalHost), 0});
    }
    quint16 port() const { return server.listening().port; }
    QUrl url(const QString &path) const { return QUrl(u"http://127.0.0.1:%1%2"_s.arg(port()).arg(path)); }

    // The request's bytes with its PORT and TOKEN filled in.
    QByteArray fill(QByteArray request) const
    {
        return request.replace("PORT", QByteArray::number(port())).replace("TOKEN", Token.toLatin1());
    }
    std::optional<Answer> exchange(const QByteArray &request)
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port());
        if (!socket.waitForConnected(AnswerMs))
            return std::nullopt;
        socket.write(fill(request));
        QByteArray buffer;
        return readAnswer(socket, buffer);
    }

    // POST /api with the token, through Qt's own client, as a script would.
    std::pair<int, QJsonObject> api(const QByteArray &body)
    {
        QNetworkRequest request(url(u"/api"_s));
        request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
        request.setRawHeader("Authorization", "Bearer " + Token.toLatin1());
        std::unique_ptr<QNetworkReply> reply(network.post(request, body));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        if (!finished.wait(AnswerMs))
            return {0, {}};
        return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                objectOf(reply->readAll())};
    }

    std::unique_ptr<QNetworkReply> get(const QString &path, bool withToken = true)
    {
        QNetworkRequest request(url(path));
        if (withToken)
            request.setRawHeader("Authorization", "Bearer " + Token.toLatin1());
        std::unique_ptr<QNetworkReply> reply(network.get(request));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        finished.wait(AnswerMs);
        return reply;
    }

    GlyphFolder glyphs;
    FakeRow row;
    RowTap tap{row};
    FixedClock clock;
    RunController run{tap};
    FakeWindow window;
    Remote::Control control{run, &window, u"web-test"_s};
    QTemporaryDir page;
    Web::Server server{control, run, tap, Token};
    QNetworkAccessManager network;
};

// The messages of one /events WebSocket, in order.
struct Follower
{
    explicit Follower(const QUrl &url, const QString &origin = QString())
        : socket(origin)
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket,
                         [this](const QString &message) { messages.append(objectOf(message.toUtf8())); });
        socket.open(url);
    }
    bool waitConnected() { return !connected.isEmpty() || connected.wait(AnswerMs); }
    // The messages of that type, waiting until there are at least count.
    QList<QJsonObject> ofType(const QString &type, int count = 1)
    {
        QList<QJsonObject> found;
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            found.clear();
            for (const QJsonObject &message : std::as_const(messages)) {
                if (message.value(u"type"_s) == type)
                    found.append(message);
            }
            if (found.size() >= count || waited.elapsed() > AnswerMs)
                return found;
            QTest::qWait(5);
        }
    }

    QWebSocket socket;
    QSignalSpy connected{&socket, &QWebSocket::connected};
    QSignalSpy disconnected{&socket, &QWebSocket::disconnected};
    QList<QJsonObject> messages;
};

} // namespace

// The web server inside a banner, from its clients' side: the API answers as the control socket
// does, the page and the mirror come only to the token's holder at the banner's own address, and
// no client, however it behaves, holds the banner up or takes more than its bounds.
class TestWebServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyCommandAnswersAsTheSocket_data();
    void everyCommandAnswersAsTheSocket();
    void aWaitIsAnsweredWhenThePassEnds();
    void quitClosesTheWindowAfterItsAnswer();
    void requestsThatAreRefused_data();
    void requestsThatAreRefused();
    void thePageGivesItsCookieAndItsHeaders();
    void theMirrorFollowsTheRow();
    void glyphsOnlyThoseShown();
    void webSocketsThatAreRefused_data();
    void webSocketsThatAreRefused();
    void clientsBeyondTheBoundAreRefused();
    void aCrowdOfPagesComesAndGoes();
    void aSlowRequestTimesOut();
    void requestsBeyondTheRateAreRefused();
    void twoHundredConnectionsAtOnce();
    void aPageThatNeverReadsIsDropped();
    void pagesThatResetWhileFramesGoOut();
    void theSwitchTurnsItOnAndOff();
};

void TestWebServer::everyCommandAnswersAsTheSocket_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("kind"); // the failure's, where it fails

    // One row a command, so that a command added to the table is tried here too.
    const QList<std::tuple<QString, QByteArray, int, QString>> rows = {
        {u"status"_s, R"({"command":"status"})", 200, {}},
        {u"start"_s, R"({"command":"start"})", 200, {}},
        {u"stop"_s, R"({"command":"stop"})", 200, {}},
        {u"text"_s, R"({"command":"text","text":"Hi"})", 200, {}},
        {u"next-text"_s, R"({"command":"next-text","text":"Hi"})", 200, {}},
        {u"file"_s, R"({"command":"file","path":"/etc/passwd"})", 403, u"request"_s},
        {u"picture-folder"_s, R"({"command":"picture-folder","path":"/tmp"})", 403, u"request"_s},
        {u"speed"_s, R"({"command":"speed","speed":3})", 200, {}},
        {u"cells"_s, R"({"command":"cells","cells":30})", 200, {}},
        {u"zoom"_s, R"({"command":"zoom","zoom":2})", 200, {}},
        {u"motion"_s, R"({"command":"motion","motion":"smooth"})", 200, {}},
        {u"pixels-per-second"_s, R"({"command":"pixels-per-second","pixels":100})", 200, {}},
        {u"web"_s, R"({"command":"web","on":true,"listen":"0.0.0.0:80"})", 403, u"request"_s},
        {u"shrink"_s, R"({"command":"shrink"})", 200, {}},
        {u"restore"_s, R"({"command":"restore"})", 200, {}},
        {u"show"_s, R"({"command":"show"})", 200, {}},
        {u"move"_s, R"({"command":"move","x":1,"y":2})", 200, {}},
        {u"at"_s, R"({"command":"at","place":"top-left"})", 200, {}},
        {u"on-top"_s, R"({"command":"on-top","on":true})", 200, {}},
        {u"dock"_s, R"({"command":"dock","edge":"top"})", 200, {}},
        {u"stamps"_s, R"({"command":"stamps","locale":true})", 200, {}},
        {u"wait-pass"_s, R"({"command":"wait-pass"})", 409, u"not-running"_s},
        {u"pause"_s, R"({"command":"pause"})", 409, u"not-running"_s},
        {u"resume"_s, R"({"command":"resume"})", 409, u"not-running"_s},
        {u"watch"_s, R"({"command":"watch"})", 400, u"request"_s},
        {u"led"_s,
         R"({"command":"led","action":"add","url":"ddp://127.0.0.1?width=8&height=8","glyphs":"/tmp"})", 403,
         u"request"_s},
        {u"quit"_s, R"({"command":"quit"})", 200, {}},
    };
    for (const auto &[name, body, status, kind] : rows)
        QTest::newRow(qPrintable(name)) << body << status << kind;
    QTest::newRow("a bad argument") << R"({"command":"speed","speed":9})"_ba << 400 << u"request"_s;
    QTest::newRow("an unknown command") << R"({"command":"fly"})"_ba << 400 << u"request"_s;
    QTest::newRow("no JSON") << "command=status"_ba << 400 << u"request"_s;
    QTest::newRow("an array") << R"([{"command":"status"}])"_ba << 400 << u"request"_s;
    QTest::newRow("pretty JSON") << "{\n  \"command\": \"status\"\n}\n"_ba << 200 << QString();

    for (const Remote::CommandRow &command : Remote::commands()) {
        const QString name = QString::fromUtf16(command.name);
        if (std::none_of(rows.cbegin(), rows.cend(),
                         [&](const auto &row) { return std::get<0>(row) == name; }))
            qFatal("no row for the command %s", qPrintable(name));
    }
}

void TestWebServer::everyCommandAnswersAsTheSocket()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, kind);
    WebRun web;
    web.run.setTypedText(u"AB"_s);
    QVERIFY(web.listen());
    const auto [code, reply] = web.api(body);
    QCOMPARE(code, status);
    const std::optional<Remote::Failure> failure = Remote::failureOf(reply);
    QCOMPARE(failure.has_value(), !kind.isEmpty());
    if (failure)
        QCOMPARE(reply.value(u"kind"_s).toString(), kind);
    // The reply is the socket's: the same request answers the same on both, bar what the first changed.
    const std::variant<Remote::Request, QString> request = Remote::parseRequest(body.simplified());
    if (const auto *parsed = std::get_if<Remote::Request>(&request);
        parsed && status == 200 && Remote::rowOf(parsed->command).answer == Remote::Answer::Status)
        QCOMPARE(reply, web.control.run({.command = Remote::Command::Status}));
}

void TestWebServer::aWaitIsAnsweredWhenThePassEnds()
{
    WebRun web;
    QVERIFY(web.listen());
    web.run.setTypedText(u"AB"_s);
    QVERIFY(web.run.start());
    web.run.timer()->stop();
    QNetworkRequest request(web.url(u"/api"_s));
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
    request.setRawHeader("Authorization", "Bearer " + Token.toLatin1());
    std::unique_ptr<QNetworkReply> reply(web.network.post(request, R"({"command":"wait-pass"})"_ba));
    QSignalSpy ended(&web.run, &RunController::passEnded);
    // Passes go on until the wait, once it is in, has seen one end.
    for (int i = 0; i < 100'000 && !reply->isFinished(); ++i) {
        web.run.tick();
        QCoreApplication::processEvents();
    }
    QVERIFY(reply->isFinished());
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QVERIFY(!ended.isEmpty());
    const int pass = objectOf(reply->readAll()).value(u"pass"_s).toInt();
    QVERIFY(std::any_of(ended.cbegin(), ended.cend(),
                        [pass](const QList<QVariant> &e) { return e.first().toInt() == pass; }));
}

void TestWebServer::quitClosesTheWindowAfterItsAnswer()
{
    WebRun web;
    QVERIFY(web.listen());
    const auto [code, reply] = web.api(R"({"command":"quit"})");
    QCOMPARE(code, 200);
    QTRY_VERIFY(web.window.calls.contains(u"close"_s));
}

void TestWebServer::requestsThatAreRefused_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");

    const QByteArray api = "POST /api HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nConnection: close\r\n";
    const QByteArray json =
        "Content-Type: application/json\r\nContent-Length: 20\r\n\r\n{\"command\":\"status\"}";
    const QByteArray bearer = "Authorization: Bearer TOKEN\r\n";
    QTest::newRow("the API with its token") << api + bearer + json << 200;
    QTest::newRow("no token") << api + json << 401;
    QTest::newRow("a wrong token")
        << api + "Authorization: Bearer tokentokentokentokentokentokentokentokenABD\r\n" + json << 401;
    QTest::newRow("the token in the query of the API")
        << "POST /api?token=TOKEN HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nConnection: close\r\n" + json << 401;
    QTest::newRow("the cookie, on the API") << api + "Cookie: vantrel_token=TOKEN\r\n" + json << 401;
    QTest::newRow("basic, not bearer") << api + "Authorization: Basic TOKEN\r\n" + json << 401;
    QTest::newRow("localhost") << "POST /api HTTP/1.1\r\nHost: localhost:PORT\r\nConnection: close\r\n" +
                                      bearer + json
                               << 200;
    QTest::newRow("a foreign host")
        << "POST /api HTTP/1.1\r\nHost: evil.example:PORT\r\nConnection: close\r\n" + bearer + json << 403;
    QTest::newRow("another port") << "POST /api HTTP/1.1\r\nHost: 127.0.0.1:1\r\nConnection: close\r\n" +
                                         bearer + json
                                  << 403;
    QTest::newRow("no host") << "POST /api HTTP/1.1\r\nConnection: close\r\n" + bearer + json << 403;
    QTest::newRow("the page's own origin")
        << api + bearer + "Origin: http://127.0.0.1:PORT\r\n" + json << 200;
    QTest::newRow("a foreign origin") << api + bearer + "Origin: http://evil.example\r\n" + json << 403;
    QTest::newRow("a null origin") << api + bearer + "Origin: null\r\n" + json << 403;
    QTest::newRow("a form post")
        << api + bearer +
               "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 14\r\n\r\ncommand=status"
        << 415;
    QTest::newRow("plain text")
        << api + bearer + "Content-Type: text/plain\r\nContent-Length: 20\r\n\r\n{\"command\":\"status\"}"
        << 415;
    QTest::newRow("no length") << api + bearer + "Content-Type: application/json\r\n\r\n" << 411;
    QTest::newRow("in chunks")
        << api + bearer + "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n"
        << 501;
    QTest::newRow("a body too large") << api + bearer + "Content-Type: application/json\r\nContent-Length: " +
                                             QByteArray::number(Remote::MaxLineLength + 1) + "\r\n\r\n"
                                      << 413;
    QTest::newRow("a head too large") << api + "X-Filler: " + QByteArray(9000, 'x') + "\r\n\r\n" << 431;
    QTest::newRow("GET of the API") << "GET /api HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nConnection: close\r\n" +
                                           bearer + "\r\n"
                                    << 405;
    QTest::newRow("no such page") << "GET /admin HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nConnection: close\r\n" +
                                         bearer + "\r\n"
                                  << 404;
    QTest::newRow("out of the page's folder")
        << "GET /static/..%2Fsecret.txt HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nConnection: close\r\n" + bearer +
               "\r\n"
        << 404;
    QTest::newRow("a page file with the cookie")
        << "GET /static/app.js HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nConnection: close\r\nCookie: a=b; vantrel_token=TOKEN\r\n\r\n"_ba
        << 200;
    QTest::newRow("a page file without")
        << "GET /static/app.js HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nConnection: close\r\n\r\n"_ba << 401;
    QTest::newRow("the page with the token in its query")
        << "GET /?token=TOKEN HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nConnection: close\r\n\r\n"_ba << 200;
    QTest::newRow("the overlay with a wrong one")
        << "GET /banner?token=TOKEN2 HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nConnection: close\r\n\r\n"_ba << 401;
    QTest::newRow("no HTTP") << "HELLO\r\n\r\n"_ba << 400;
}

void TestWebServer::requestsThatAreRefused()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    WebRun web;
    QVERIFY(web.listen());
    const std::optional<Answer> answer = web.exchange(request);
    QVERIFY(answer);
    QCOMPARE(answer->status, status);
    // Every answer says why in one line of the socket's own kind.
    const QJsonObject body = objectOf(answer->body);
    if (status != 200 && status != 401 + 0 * status) {
        QVERIFY(!body.value(u"error"_s).toString().isEmpty());
        QVERIFY(!body.value(u"error"_s).toString().contains(u'\n'));
    }
    if (status == 401) {
        QCOMPARE(answer->field("www-authenticate"), "Bearer");
        QVERIFY(!body.value(u"error"_s).toString().isEmpty());
    }
    QCOMPARE(answer->field("x-content-type-options"), "nosniff");
    QCOMPARE(answer->field("cache-control"), "no-store");
}

void TestWebServer::thePageGivesItsCookieAndItsHeaders()
{
    WebRun web;
    QVERIFY(web.listen());
    for (const auto &[path, title] :
         {std::pair{"/", "page"}, std::pair{"/banner?background=transparent", "overlay"}}) {
        const std::optional<Answer> answer =
            web.exchange("GET " + QByteArray(path) + (QByteArray(path).contains('?') ? "&" : "?") +
                         "token=TOKEN HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nConnection: close\r\n\r\n");
        QVERIFY(answer);
        QCOMPARE(answer->status, 200);
        QVERIFY(answer->body.contains(title));
        QCOMPARE(answer->field("content-type"), "text/html; charset=utf-8");
        QCOMPARE(answer->field("set-cookie"),
                 "vantrel_token=" + Token.toLatin1() + "; HttpOnly; SameSite=Strict; Path=/");
        QCOMPARE(answer->field("referrer-policy"), "no-referrer");
        const QByteArray policy = answer->field("content-security-policy");
        QVERIFY2(policy.startsWith(
                     "default-src 'self'; img-src 'self' blob: data:; connect-src 'self' ws://127.0.0.1:" +
                     QByteArray::number(web.port())),
                 policy.constData());
    }
    const std::unique_ptr<QNetworkReply> script = web.get(u"/static/app.js"_s);
    QCOMPARE(script->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QCOMPARE(script->header(QNetworkRequest::ContentTypeHeader).toString(),
             u"text/javascript; charset=utf-8"_s);
    // Requests one after another on one connection, as a browser keeps it.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, web.port());
    QVERIFY(socket.waitForConnected(AnswerMs));
    socket.write(web.fill(
        "GET /static/app.js HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nAuthorization: Bearer TOKEN\r\n\r\n"
        "GET /static/index.html HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nAuthorization: Bearer TOKEN\r\n\r\n"));
    QByteArray buffer;
    const std::optional<Answer> first = readAnswer(socket, buffer);
    const std::optional<Answer> second = readAnswer(socket, buffer);
    QVERIFY(first && second);
    QCOMPARE(first->body, "'use strict';");
    QVERIFY(second->body.contains("page"));
}

void TestWebServer::theMirrorFollowsTheRow()
{
    WebRun web;
    QVERIFY(web.listen());
    web.run.setTypedText(u"AB é"_s);
    Follower page(QUrl(u"ws://127.0.0.1:%1/events?token=%2"_s.arg(web.port()).arg(Token)));
    QVERIFY(page.waitConnected());
    // The status first, then the row as it stands.
    QCOMPARE(page.ofType(u"frame"_s).size(), 1);
    QCOMPARE(page.messages.first().value(u"type"_s), u"status"_s);
    QCOMPARE(page.messages.first().value(u"status"_s).toObject().value(u"running"_s), false);
    QTRY_COMPARE(web.server.clients(), 1);

    QVERIFY(web.run.start());
    web.run.timer()->stop();
    QCOMPARE(page.ofType(u"event"_s).first().value(u"event"_s).toObject().value(u"event"_s), u"started"_s);
    QVERIFY(page.ofType(u"status"_s, 2).last().value(u"status"_s).toObject().value(u"running"_s).toBool());
    for (int frame = 0; frame < 30; ++frame) {
        web.run.tick();
        QTRY_COMPARE(quint64(page.ofType(u"frame"_s).last().value(u"serial"_s).toInteger()),
                     web.tap.serial());
        const QJsonObject last = page.ofType(u"frame"_s).last();
        QStringList glyphs;
        for (const QJsonValue &glyph : last.value(u"glyphs"_s).toArray())
            glyphs.append(glyph.toString());
        QCOMPARE(glyphs, web.row.cells());
        QCOMPARE(last.value(u"cells"_s).toInt(), 20);
        QCOMPARE(last.value(u"shift"_s).toDouble(), 0.0);
        QCOMPARE(last.value(u"pitch"_s).toInt(), 20);
        QCOMPARE(last.value(u"height"_s).toInt(), 26);
    }
    QVERIFY(page.ofType(u"frame"_s).last().value(u"glyphs"_s).toArray().contains(u"U+00E9.bmp"_s));
    // Commands go by the API only.
    page.socket.sendTextMessage(u"{\"command\":\"stop\"}"_s);
    QVERIFY(page.disconnected.wait(AnswerMs));
    QVERIFY(web.run.isRunning());
    QTRY_COMPARE(web.server.clients(), 0);
}

void TestWebServer::glyphsOnlyThoseShown()
{
    WebRun web;
    QVERIFY(web.listen());
    web.run.setTypedText(u"A"_s);
    Follower page(QUrl(u"ws://127.0.0.1:%1/events?token=%2"_s.arg(web.port()).arg(Token)));
    QVERIFY(page.waitConnected());
    QVERIFY(web.run.start());
    web.run.timer()->stop();
    for (int i = 0; i < 25; ++i)
        web.run.tick();
    QTRY_VERIFY(web.row.cells().contains(u"A.bmp"_s));
    page.ofType(u"frame"_s, 20);
    QTRY_VERIFY(page.messages.last().value(u"glyphs"_s).toArray().contains(u"A.bmp"_s) ||
                std::any_of(page.messages.cbegin(), page.messages.cend(), [](const QJsonObject &m) {
                    return m.value(u"glyphs"_s).toArray().contains(u"A.bmp"_s);
                }));
    for (const QString &name : {u"A.bmp"_s, u"space.bmp"_s}) {
        const std::unique_ptr<QNetworkReply> reply = web.get(u"/glyph/"_s + name);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QCOMPARE(reply->header(QNetworkRequest::ContentTypeHeader).toString(), u"image/png"_s);
        const QImage picture = QImage::fromData(reply->readAll(), "PNG");
        QCOMPARE(picture.size(), QSize(20, 26));
        QCOMPARE(web.glyphs.nameOf(picture), name);
    }
    // A glyph of the folder the row has not shown, a file beside it, and one without the token.
    QCOMPARE(web.get(u"/glyph/B.bmp"_s)->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
    QCOMPARE(web.get(u"/glyph/..%2FA.bmp"_s)->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
             404);
    QCOMPARE(web.get(u"/glyph/A.bmp"_s, false)->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
             401);
}

void TestWebServer::webSocketsThatAreRefused_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("origin");
    QTest::addColumn<bool>("connects");

    QTest::newRow("the token and the page's origin")
        << u"?token=TOKEN"_s << u"http://127.0.0.1:PORT"_s << true;
    QTest::newRow("no token") << QString() << u"http://127.0.0.1:PORT"_s << false;
    QTest::newRow("a wrong token") << u"?token=x"_s << QString() << false;
    QTest::newRow("a foreign origin") << u"?token=TOKEN"_s << u"http://evil.example"_s << false;
}

void TestWebServer::webSocketsThatAreRefused()
{
    QFETCH(QString, query);
    QFETCH(QString, origin);
    QFETCH(bool, connects);
    WebRun web;
    QVERIFY(web.listen());
    const QString port = QString::number(web.port());
    Follower page(QUrl(u"ws://127.0.0.1:%1/events%2"_s.arg(port, QString(query).replace(u"TOKEN"_s, Token))),
                  QString(origin).replace(u"PORT"_s, port));
    if (connects) {
        QVERIFY(page.waitConnected());
        QTRY_COMPARE(web.server.clients(), 1);
        return;
    }
    QSignalSpy answered(&web.server, &Web::Server::answered);
    QVERIFY(answered.wait(AnswerMs));
    QVERIFY(answered.first().first().toInt() == 401 || answered.first().first().toInt() == 403);
    QTRY_COMPARE(page.socket.state(), QAbstractSocket::UnconnectedState);
    QVERIFY(page.connected.isEmpty());
    QCOMPARE(web.server.clients(), 0);
}

void TestWebServer::clientsBeyondTheBoundAreRefused()
{
    WebRun web;
    QVERIFY(web.listen({.clients = 2}));
    const QUrl url(u"ws://127.0.0.1:%1/events?token=%2"_s.arg(web.port()).arg(Token));
    std::vector<std::unique_ptr<Follower>> pages;
    for (int i = 0; i < 2; ++i) {
        pages.push_back(std::make_unique<Follower>(url));
        QVERIFY(pages.back()->waitConnected());
    }
    QTRY_COMPARE(web.server.clients(), 2);
    QSignalSpy answered(&web.server, &Web::Server::answered);
    Follower third(url);
    QVERIFY(answered.wait(AnswerMs));
    QCOMPARE(answered.first().first().toInt(), 503);
    QTRY_COMPARE(third.socket.state(), QAbstractSocket::UnconnectedState);
    // A place that comes free is taken again.
    pages.pop_back();
    QTRY_COMPARE(web.server.clients(), 1);
    Follower again(url);
    QVERIFY(again.waitConnected());
    QTRY_COMPARE(web.server.clients(), 2);
}

void TestWebServer::aCrowdOfPagesComesAndGoes()
{
    WebRun web;
    QVERIFY(web.listen());
    web.run.setTypedText(u"AB"_s);
    QVERIFY(web.run.start());
    const QUrl url(u"ws://127.0.0.1:%1/events?token=%2"_s.arg(web.port()).arg(Token));
    for (int round = 0; round < 2; ++round) {
        std::vector<std::unique_ptr<Follower>> pages;
        for (int i = 0; i < 32; ++i)
            pages.push_back(std::make_unique<Follower>(url));
        for (const auto &page : pages)
            QVERIFY(page->waitConnected());
        QTRY_COMPARE(web.server.clients(), 32);
        pages.clear();
        QTRY_COMPARE(web.server.clients(), 0);
    }
    QCOMPARE(web.api(R"({"command":"status"})").first, 200);
}

void TestWebServer::aSlowRequestTimesOut()
{
    WebRun web;
    QVERIFY(web.listen({.requestMs = 300}));
    for (const QByteArray &part :
         {"GET / HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\n"_ba,
          "POST /api HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nAuthorization: Bearer TOKEN\r\n"
          "Content-Type: application/json\r\nContent-Length: 20\r\n\r\n{\"comm"_ba}) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, web.port());
        QVERIFY(socket.waitForConnected(AnswerMs));
        socket.write(web.fill(part));
        QByteArray buffer;
        const std::optional<Answer> answer = readAnswer(socket, buffer);
        QVERIFY(answer);
        QCOMPARE(answer->status, 408);
        QTRY_COMPARE(socket.state(), QAbstractSocket::UnconnectedState);
    }
    // One that says nothing at all is let go too.
    QTcpSocket silent;
    silent.connectToHost(QHostAddress::LocalHost, web.port());
    QVERIFY(silent.waitForConnected(AnswerMs));
    QTRY_COMPARE_WITH_TIMEOUT(silent.state(), QAbstractSocket::UnconnectedState, AnswerMs);
    QTRY_COMPARE(web.server.connections(), 0);
}

void TestWebServer::requestsBeyondTheRateAreRefused()
{
    WebRun web;
    QVERIFY(web.listen({.burst = 5, .perSecond = 0}));
    for (int i = 0; i < 5; ++i)
        QCOMPARE(web.api(R"({"command":"status"})").first, 200);
    const std::optional<Answer> answer = web.exchange(
        "POST /api HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nAuthorization: Bearer TOKEN\r\nConnection: close\r\n"
        "Content-Type: application/json\r\nContent-Length: 20\r\n\r\n{\"command\":\"status\"}");
    QVERIFY(answer);
    QCOMPARE(answer->status, 429);
    QCOMPARE(answer->field("retry-after"), "1");
    QCOMPARE(objectOf(answer->body).value(u"kind"_s), u"busy"_s);
}

void TestWebServer::twoHundredConnectionsAtOnce()
{
    WebRun web;
    QVERIFY(web.listen({.connections = 64}));
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (int i = 0; i < 200; ++i) {
        sockets.push_back(std::make_unique<QTcpSocket>());
        sockets.back()->connectToHost(QHostAddress::LocalHost, web.port());
    }
    // All in before any asks: the server holds its bound and turns the rest away at once.
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(sockets.cbegin(), sockets.cend(),
                                         [](const auto &s) {
                                             return s->state() == QAbstractSocket::ConnectedState ||
                                                    s->state() == QAbstractSocket::UnconnectedState;
                                         }),
                             AnswerMs);
    // Each one is either held or told it is one too many, and only then do they ask.
    const auto turnedAway = [&sockets] {
        return std::count_if(sockets.cbegin(), sockets.cend(),
                             [](const auto &s) { return s->bytesAvailable() > 0; });
    };
    QTRY_VERIFY_WITH_TIMEOUT(web.server.connections() + turnedAway() == 200, AnswerMs);
    QCOMPARE(web.server.connections(), 64);
    for (const auto &socket : sockets)
        socket->write(
            web.fill("GET /static/app.js HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nAuthorization: Bearer TOKEN\r\n"
                     "Connection: close\r\n\r\n"));
    int served = 0;
    int busy = 0;
    for (const auto &socket : sockets) {
        QByteArray buffer = socket->readAll();
        const std::optional<Answer> answer = readAnswer(*socket, buffer);
        QVERIFY(answer);
        served += answer->status == 200;
        busy += answer->status == 503;
    }
    QCOMPARE(served, 64);
    QCOMPARE(busy, 136);
    sockets.clear();
    QTRY_COMPARE(web.server.connections(), 0);
    QCOMPARE(web.api(R"({"command":"status"})").first, 200);
}

void TestWebServer::aPageThatNeverReadsIsDropped()
{
    WebRun web;
    QVERIFY(web.listen());
    web.run.setTypedText(u"AB"_s);
    QVERIFY(web.run.start());
    web.run.timer()->stop();
    Follower reader(QUrl(u"ws://127.0.0.1:%1/events?token=%2"_s.arg(web.port()).arg(Token)));
    QVERIFY(reader.waitConnected());
    // A page that asks for the WebSocket and then takes nothing, with a small window: the system's
    // buffers fill, then the server's queue for it.
    const int stuck = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(stuck >= 0);
    const auto closeStuck = qScopeGuard([stuck] { ::close(stuck); });
    const int window = 4096;
    QCOMPARE(::setsockopt(stuck, SOL_SOCKET, SO_RCVBUF, &window, sizeof window), 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(web.port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QCOMPARE(::connect(stuck, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    const QByteArray handshake = web.fill("GET /events?token=TOKEN HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\n"
                                          "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                                          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                          "Sec-WebSocket-Version: 13\r\n\r\n");
    QCOMPARE(::write(stuck, handshake.constData(), size_t(handshake.size())), ssize_t(handshake.size()));
    QTRY_COMPARE(web.server.clients(), 2);
    QSignalSpy clients(&web.server, &Web::Server::clientsChanged);
    // Each status carries the long text: a few of them are past the bound.
    const QString text = u"AB"_s.repeated(100'000);
    const QByteArray body = QJsonDocument(QJsonObject{{u"command"_s, u"text"_s}, {u"text"_s, text}}).toJson();
    for (int i = 0; i < 40 && clients.isEmpty(); ++i) {
        QCOMPARE(web.api(body).first, 200);
        web.run.tick();
        reader.ofType(u"status"_s, i + 2);
    }
    QVERIFY(!clients.isEmpty());
    QCOMPARE(clients.last().first().toInt(), 1);
    QCOMPARE(web.server.clients(), 1);
    QCOMPARE(reader.socket.state(), QAbstractSocket::ConnectedState);
    // The page that reads is still followed, frame for frame.
    web.run.tick();
    QTRY_COMPARE(quint64(reader.ofType(u"frame"_s).last().value(u"serial"_s).toInteger()), web.tap.serial());
}

void TestWebServer::pagesThatResetWhileFramesGoOut()
{
    WebRun web;
    QVERIFY(web.listen());
    web.run.setTypedText(u"ABCDEFGH"_s);
    QVERIFY(web.run.start());
    web.run.timer()->stop();
    Follower reader(QUrl(u"ws://127.0.0.1:%1/events?token=%2"_s.arg(web.port()).arg(Token)));
    QVERIFY(reader.waitConnected());
    // Pages that vanish with a reset: the next frame's write to each fails at once, within the
    // round of the pages that the frame goes to.
    std::vector<int> pages;
    for (int i = 0; i < 8; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(web.port());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QCOMPARE(::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        const QByteArray handshake = web.fill("GET /events?token=TOKEN HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\n"
                                              "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                                              "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                              "Sec-WebSocket-Version: 13\r\n\r\n");
        QCOMPARE(::write(fd, handshake.constData(), size_t(handshake.size())), ssize_t(handshake.size()));
        pages.push_back(fd);
    }
    QTRY_COMPARE(web.server.clients(), 9);
    for (const int fd : pages) {
        const linger reset{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        ::close(fd);
    }
    for (int i = 0; i < 5; ++i)
        web.run.tick();
    QTRY_COMPARE(web.server.clients(), 1);
    web.run.tick();
    QTRY_COMPARE(quint64(reader.ofType(u"frame"_s).last().value(u"serial"_s).toInteger()), web.tap.serial());
}

void TestWebServer::theSwitchTurnsItOnAndOff()
{
    WebRun web;
    QTemporaryDir config;
    Web::Switch toggle(web.control, web.run, web.tap, u"web-test"_s);
    toggle.setTokenPath(config.filePath(u"web-token"_s));
    QSignalSpy serving(&toggle, &Web::Switch::serving);
    auto status = [&web] { return std::get<Remote::Status>(Remote::parseStatus(web.control.status())); };
    QVERIFY(!status().web);

    const auto on =
        web.control.run({.command = Remote::Command::Web, .webOn = true, .listen = u"127.0.0.1:0"_s});
    QVERIFY2(!Remote::failureOf(on), qPrintable(QJsonDocument(on).toJson()));
    QVERIFY(status().web);
    const QString url = status().web->url;
    QVERIFY(url.startsWith(u"http://127.0.0.1:"_s));
    QCOMPARE(serving.size(), 1);
    const QString printed = serving.first().first().toString();
    QVERIFY(printed.startsWith(url + u"?token="_s));
    QCOMPARE(printed.size(), url.size() + 7 + 43);

    // Off from its own API: answered first, then gone.
    QNetworkRequest request(QUrl(url + u"api"_s));
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
    request.setRawHeader("Authorization", "Bearer " + printed.section(u'=', 1).toLatin1());
    std::unique_ptr<QNetworkReply> reply(web.network.post(request, R"({"command":"web","on":false})"_ba));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    QVERIFY(finished.wait(AnswerMs));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QVERIFY(objectOf(reply->readAll()).value(u"web"_s).isNull());
    QVERIFY(!status().web);

    // On again where it was, with the same token.
    QVERIFY(!Remote::failureOf(web.control.run({.command = Remote::Command::Web, .webOn = true})));
    QCOMPARE(status().web->url, url);
    QCOMPARE(serving.last().first().toString(), printed);
    const auto bad =
        web.control.run({.command = Remote::Command::Web, .webOn = true, .listen = u"example.org:1"_s});
    QCOMPARE(Remote::failureOf(bad)->kind, Remote::Failure::Kind::Request);
}

QTEST_MAIN(TestWebServer)
#include "tst_webserver.moc"
