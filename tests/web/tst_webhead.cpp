// SPDX-License-Identifier: MIT
#include "web/httphead.h"
#include "web/token.h"
#include "web/webserver.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

// What the web server reads from a client before anything else: the request's head, where to
// listen, and the token kept between runs.
class TestWebHead : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void heads_data();
    void heads();
    void listens_data();
    void listens();
    void theTokenIsKeptOnlyForTheUser();
};

void TestWebHead::heads_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("status"); // 0: a head
    QTest::addColumn<QString>("path");

    QTest::newRow("a GET") << "GET /glyph/U%2B00E9.bmp?x=1 HTTP/1.1\r\nHost: a\r\n\r\n"_ba << 0
                           << u"/glyph/U+00E9.bmp"_s;
    QTest::newRow("HTTP/1.0") << "GET / HTTP/1.0\r\n\r\n"_ba << 0 << u"/"_s;
    QTest::newRow("HTTP/2 spoken plainly") << "GET / HTTP/2.0\r\n\r\n"_ba << 505 << QString();
    QTest::newRow("no path") << "GET http://a/ HTTP/1.1\r\n\r\n"_ba << 400 << QString();
    QTest::newRow("a space in the target") << "GET /a b HTTP/1.1\r\n\r\n"_ba << 400 << QString();
    QTest::newRow("a folded field") << "GET / HTTP/1.1\r\nHost: a\r\n b\r\n\r\n"_ba << 400 << QString();
    QTest::newRow("a space before the colon") << "GET / HTTP/1.1\r\nHost : a\r\n\r\n"_ba << 400 << QString();
    QTest::newRow("a bare LF") << "GET / HTTP/1.1\nHost: a\r\n\r\n"_ba << 400 << QString();
    QTest::newRow("a control character") << "GET / HTTP/1.1\r\nX: a\x01\r\n\r\n"_ba << 400 << QString();
    QTest::newRow("too long") << "GET / HTTP/1.1\r\nX: " + QByteArray(Web::MaxHeadBytes, 'a') + "\r\n\r\n"
                              << 431 << QString();
    QByteArray many = "GET / HTTP/1.1\r\n"_ba;
    for (int i = 0; i <= Web::MaxHeaderFields; ++i)
        many += "X: 1\r\n";
    QTest::newRow("too many fields") << many + "\r\n" << 431 << QString();
}

void TestWebHead::heads()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, status);
    QFETCH(QString, path);
    QCOMPARE(Web::headEnd(bytes), std::optional<qsizetype>(bytes.size()));
    const auto head = Web::parseHead(bytes);
    if (status != 0) {
        QVERIFY(std::holds_alternative<Web::HeadMistake>(head));
        QCOMPARE(std::get<Web::HeadMistake>(head).status, status);
        return;
    }
    QVERIFY(std::holds_alternative<Web::Head>(head));
    QCOMPARE(std::get<Web::Head>(head).path(), path);
}

void TestWebHead::listens_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("address"); // empty: refused
    QTest::addColumn<int>("port");

    QTest::newRow("a port") << u"8765"_s << u"127.0.0.1"_s << 8765;
    QTest::newRow("any free port") << u"0"_s << u"127.0.0.1"_s << 0;
    QTest::newRow("every network") << u"0.0.0.0:80"_s << u"0.0.0.0"_s << 80;
    QTest::newRow("IPv6") << u"[::1]:9000"_s << u"::1"_s << 9000;
    QTest::newRow("localhost") << u"localhost:9000"_s << u"127.0.0.1"_s << 9000;
    QTest::newRow("IPv6 without brackets") << u"::1:9000"_s << QString() << 0;
    QTest::newRow("a name") << u"example.org:9000"_s << QString() << 0;
    QTest::newRow("too high") << u"65536"_s << QString() << 0;
    QTest::newRow("no port") << u"127.0.0.1:"_s << QString() << 0;
    QTest::newRow("a sign") << u"+80"_s << QString() << 0;
}

void TestWebHead::listens()
{
    QFETCH(QString, text);
    QFETCH(QString, address);
    QFETCH(int, port);
    const auto listen = Web::parseListen(text);
    if (address.isEmpty()) {
        QVERIFY(std::holds_alternative<QString>(listen));
        return;
    }
    QVERIFY(std::holds_alternative<Web::Listen>(listen));
    QCOMPARE(std::get<Web::Listen>(listen).address, QHostAddress(address));
    QCOMPARE(std::get<Web::Listen>(listen).port, port);
}

void TestWebHead::theTokenIsKeptOnlyForTheUser()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"config/vantrel/web-token"_s);
    const auto first = Web::loadToken(path, false);
    QVERIFY(std::holds_alternative<Web::StoredToken>(first));
    const QString token = std::get<Web::StoredToken>(first).token;
    QCOMPARE(token.size(), Web::TokenLength);
    QVERIFY(std::get<Web::StoredToken>(first).made);
    struct stat st
    {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, 0600u);

    // Kept across restarts, new when asked.
    const auto again = Web::loadToken(path, false);
    QCOMPARE(std::get<Web::StoredToken>(again).token, token);
    QVERIFY(!std::get<Web::StoredToken>(again).made);
    const auto renewed = Web::loadToken(path, true);
    QVERIFY(std::get<Web::StoredToken>(renewed).token != token);

    // A file others could read may have given the token away.
    const QString kept = std::get<Web::StoredToken>(renewed).token;
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
    const auto exposed = Web::loadToken(path, false);
    QVERIFY(std::get<Web::StoredToken>(exposed).token != kept);
    QVERIFY(!std::get<Web::StoredToken>(exposed).replaced.isEmpty());
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, 0600u);

    QVERIFY(Web::sameToken(kept, kept));
    QVERIFY(!Web::sameToken(kept.left(42), kept));
    QVERIFY(!Web::sameToken(QString(), QString()));
    QVERIFY(Web::newToken() != Web::newToken());
}

QTEST_GUILESS_MAIN(TestWebHead)
#include "tst_webhead.moc"
