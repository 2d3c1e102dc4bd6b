// SPDX-License-Identifier: MIT
#include "remote/link.h"
#include "support/fakebanner.h"
#include "support/remoteclient.h"
#include "support/remoterun.h"

#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <optional>

using Remote::Command;
using Remote::Link;

namespace {

using Answer = FakeBanner::Answer;

Link::Failure failureOf(const QSignalSpy &spy, qsizetype at, int argument)
{
    return spy.at(at).at(argument).value<Link::Failure>();
}

} // namespace

Q_DECLARE_METATYPE(FakeBanner::Answer)

// Remote::Link against a real banner's server, against stand-ins that misbehave, and with no banner
// at all. What it does is read from its signals, never from the clock.
class TestLink : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void repliesAndEventsFromARealBanner();
    void aLostBannerFailsWhatIsInFlight();
    void aPeerThatNeverAnswers();
    void aPeerThatMisbehaves_data();
    void aPeerThatMisbehaves();
    void noBannerIsTriedAgainLaterEachTimeUpToABound();
    void whatIsNotTheUsersOwnIsRefused();

private:
    std::unique_ptr<RuntimeDir> m_runtime;
};

void TestLink::initTestCase()
{
    m_runtime = std::make_unique<RuntimeDir>();
}

void TestLink::repliesAndEventsFromARealBanner()
{
    RemoteRun r;
    Link link(r.instance);
    QSignalSpy connected(&link, &Link::connected);
    QSignalSpy events(&link, &Link::event);
    QSignalSpy replied(&link, &Link::replied);
    QSignalSpy failed(&link, &Link::failed);
    link.open();
    QCOMPARE(link.state(), Link::State::Connecting);
    QVERIFY(connected.wait());
    QCOMPARE(link.state(), Link::State::Connected);

    // Each request has its reply, told by its number, though a held one answers after a later one.
    r.startHeld(QStringLiteral("AB"));
    const Link::Id waiting = link.send({.command = Command::WaitPass, .passes = 1});
    const Link::Id status = link.send({.command = Command::Status});
    QVERIFY(waiting != status);
    QCOMPARE(link.inFlight(), 2);
    QVERIFY(QTest::qWaitFor([&] { return replied.size() == 1; }));
    QCOMPARE(replied.at(0).at(0).value<Link::Id>(), status);
    const QJsonObject reply = replied.at(0).at(1).toJsonObject();
    QVERIFY(isOk(reply));
    QCOMPARE(statusIn(reply).running, true);
    // The wait is answered once the pass has run out.
    for (int tick = 0; tick < 1000 && replied.size() < 2; ++tick) {
        r.run.tick();
        QCoreApplication::processEvents();
    }
    QVERIFY(QTest::qWaitFor([&] { return replied.size() == 2; }));
    QCOMPARE(replied.at(1).at(0).value<Link::Id>(), waiting);
    QVERIFY(isOk(replied.at(1).at(1).toJsonObject()));
    QCOMPARE(link.inFlight(), 0);
    QCOMPARE(failed.size(), 0);

    // The run's events, in the order they happened.
    QVERIFY(QTest::qWaitFor([&] { return events.size() >= 3; }));
    using Kind = Remote::Event::Kind;
    QList<Kind> kinds;
    for (const QList<QVariant> &event : std::as_const(events))
        kinds.append(eventIn(event.at(0).toJsonObject()).kind);
    QCOMPARE(kinds.mid(0, 3), (QList<Kind>{Kind::Started, Kind::PassStarted, Kind::PassEnded}));

    // A refusal is a reply like any other.
    const Link::Id bad = link.send({.command = Command::File, .path = QStringLiteral("relative.txt")});
    QVERIFY(QTest::qWaitFor([&] { return replied.size() == 3; }));
    QCOMPARE(replied.at(2).at(0).value<Link::Id>(), bad);
    QVERIFY(!isOk(replied.at(2).at(1).toJsonObject()));

    // Closed, it says no more; opened again, it connects again.
    link.close();
    QCOMPARE(link.state(), Link::State::Closed);
    link.open();
    QVERIFY(connected.wait());
    QCOMPARE(connected.size(), 2);
}

void TestLink::aLostBannerFailsWhatIsInFlight()
{
    auto r = std::make_unique<RemoteRun>();
    Link link(r->instance);
    link.setRetry(1, 1);
    QSignalSpy connected(&link, &Link::connected);
    QSignalSpy disconnected(&link, &Link::disconnected);
    QSignalSpy failed(&link, &Link::failed);
    QSignalSpy replied(&link, &Link::replied);
    link.open();
    QVERIFY(connected.wait());
    r->startHeld(QStringLiteral("AB"));
    const Link::Id waiting = link.send({.command = Command::WaitPass, .passes = 5});
    // Taken and held by the banner before it goes.
    const QString instance = r->instance;
    QVERIFY(QTest::qWaitFor([&] { return r->server.findChildren<Remote::Session *>().size() >= 2; }));
    r.reset();
    QVERIFY(QTest::qWaitFor([&] { return failed.size() == 1 && !disconnected.isEmpty(); }));
    QCOMPARE(failed.at(0).at(0).value<Link::Id>(), waiting);
    QCOMPARE(failureOf(failed, 0, 1), Link::Failure::NoReply);
    QVERIFY(!failed.at(0).at(2).toString().isEmpty());
    QCOMPARE(failureOf(disconnected, 0, 0), Link::Failure::NoReply);
    QCOMPARE(link.state(), Link::State::Connecting);
    QCOMPARE(link.inFlight(), 0);
    QCOMPARE(replied.size(), 0);

    // A banner that comes back under the name is found again.
    RemoteRun again(instance);
    QVERIFY(QTest::qWaitFor([&] { return connected.size() == 2; }));
}

void TestLink::aPeerThatNeverAnswers()
{
    const QString instance = uniqueInstance(QStringLiteral("link-silent"));
    FakeBanner peer(instance, Answer::Nothing);
    Link link(instance);
    QSignalSpy replied(&link, &Link::replied);
    QSignalSpy failed(&link, &Link::failed);
    const Link::Id waiting = link.send({.command = Command::Status});
    const Link::Id given = link.send({.command = Command::Status});
    QVERIFY(QTest::qWaitFor([&] { return peer.lines.size() == 2; }));
    link.cancel(given);
    // Only one with a bound gives up by itself.
    const Link::Id bounded = link.send({.command = Command::Status}, 50);
    QCOMPARE(link.inFlight(), 2);
    QVERIFY(failed.wait());
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.at(0).at(0).value<Link::Id>(), bounded);
    QCOMPARE(failed.at(0).at(2).toString(), QStringLiteral("no reply in time"));
    QCOMPARE(link.inFlight(), 1);

    // The watch is not taken for answered until the banner says so.
    QSignalSpy connected(&link, &Link::connected);
    QSignalSpy disconnected(&link, &Link::disconnected);
    link.setAnswerTimeout(50);
    link.open();
    QVERIFY(disconnected.wait());
    QCOMPARE(failureOf(disconnected, 0, 0), Link::Failure::NoReply);
    QCOMPARE(connected.size(), 0);
    QVERIFY(QTest::qWaitFor([&] { return peer.lines.contains("{\"command\":\"watch\"}"); }));
    link.close();

    // The banner goes at last: what still waits for it fails, and says so.
    peer.dropAll();
    QVERIFY(failed.wait());
    QCOMPARE(failed.size(), 2);
    QCOMPARE(failed.at(1).at(0).value<Link::Id>(), waiting);
    QCOMPARE(failureOf(failed, 1, 1), Link::Failure::NoReply);
    QCOMPARE(failed.at(1).at(2).toString(),
             QStringLiteral("the banner closed the connection before it answered"));
    QCOMPARE(link.inFlight(), 0);
    QCOMPARE(replied.size(), 0);
}

void TestLink::aPeerThatMisbehaves_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QString>("reason");
    QTest::newRow("closes in the middle of a reply")
        << Answer::HalfAndClose << QStringLiteral("the banner closed the connection before it answered");
    QTest::newRow("says something that is no reply")
        << Answer::NoJson << QStringLiteral("the banner sent something that is not a reply");
    QTest::newRow("refuses, answering before it closes") << Answer::RefusesWatch << QString();
}

void TestLink::aPeerThatMisbehaves()
{
    QFETCH(Answer, answer);
    QFETCH(QString, reason);
    const QString instance = uniqueInstance(QStringLiteral("link-peer"));
    FakeBanner peer(instance, answer);
    Link link(instance);
    QSignalSpy replied(&link, &Link::replied);
    QSignalSpy failed(&link, &Link::failed);
    const Link::Id id = link.send({.command = Command::Status});
    // Nothing is said before the caller has the number.
    QCOMPARE(failed.size() + replied.size(), 0);
    QVERIFY(QTest::qWaitFor([&] { return failed.size() + replied.size() > 0; }));
    QCOMPARE(peer.lines, QList<QByteArray>{"{\"command\":\"status\"}"});
    if (answer == Answer::RefusesWatch) {
        QCOMPARE(replied.size(), 1);
        QCOMPARE(failureIn(replied.at(0).at(1).toJsonObject()).kind, Remote::Failure::Kind::Busy);
    } else {
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.at(0).at(0).value<Link::Id>(), id);
        QCOMPARE(failureOf(failed, 0, 1), Link::Failure::NoReply);
        QCOMPARE(failed.at(0).at(2).toString(), reason);
    }
    QCOMPARE(link.inFlight(), 0);

    // The watch fails the same way, and is tried again.
    QSignalSpy connected(&link, &Link::connected);
    QSignalSpy disconnected(&link, &Link::disconnected);
    link.setRetry(1, 1);
    link.open();
    QVERIFY(QTest::qWaitFor([&] { return disconnected.size() >= 2; }));
    QCOMPARE(connected.size(), 0);
    QCOMPARE(failureOf(disconnected, 0, 0), Link::Failure::NoReply);
    if (answer == Answer::RefusesWatch)
        QCOMPARE(disconnected.at(0).at(1).toString(), QStringLiteral("too many clients waiting or watching"));
    link.close();
}

void TestLink::noBannerIsTriedAgainLaterEachTimeUpToABound()
{
    const QString instance = uniqueInstance(QStringLiteral("link-absent"));
    Link link(instance);
    link.setRetry(2, 16);
    QSignalSpy connected(&link, &Link::connected);
    QSignalSpy disconnected(&link, &Link::disconnected);
    QSignalSpy retrying(&link, &Link::retrying);

    // A request to no banner fails as such, once its number is known.
    QSignalSpy failed(&link, &Link::failed);
    const Link::Id id = link.send({.command = Command::Status});
    QCOMPARE(failed.size(), 0);
    QVERIFY(failed.wait());
    QCOMPARE(failed.at(0).at(0).value<Link::Id>(), id);
    QCOMPARE(failureOf(failed, 0, 1), Link::Failure::NotRunning);

    link.open();
    QVERIFY(QTest::qWaitFor([&] { return retrying.size() >= 7; }));
    QCOMPARE(connected.size(), 0);
    QCOMPARE(failureOf(disconnected, 0, 0), Link::Failure::NotRunning);
    // Twice as long each time, up to a quarter more at random, and no longer than the bound allows.
    const QList<int> bases{2, 4, 8, 16, 16, 16, 16};
    for (qsizetype i = 0; i < bases.size(); ++i) {
        const int wait = retrying.at(i).at(0).toInt();
        QVERIFY2(wait >= bases.at(i) && wait <= bases.at(i) * 5 / 4,
                 qPrintable(QStringLiteral("try %1 waited %2 ms").arg(i).arg(wait)));
    }

    // Once a banner answers, the waits begin again from the start.
    auto r = std::make_unique<RemoteRun>(instance);
    QVERIFY(connected.wait());
    const qsizetype before = retrying.size();
    r.reset();
    QVERIFY(QTest::qWaitFor([&] { return retrying.size() > before; }));
    QVERIFY(retrying.at(before).at(0).toInt() <= 2 * 5 / 4);
    link.close();
    const qsizetype closedAt = retrying.size();
    QCoreApplication::processEvents();
    QCOMPARE(retrying.size(), closedAt);
}

void TestLink::whatIsNotTheUsersOwnIsRefused()
{
    // A plain file where the socket should be: no one's banner.
    const QString instance = uniqueInstance(QStringLiteral("link-file"));
    QFile file(Remote::socketPath(instance));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    Link link(instance);
    QSignalSpy disconnected(&link, &Link::disconnected);
    QSignalSpy failed(&link, &Link::failed);
    link.open();
    QVERIFY(disconnected.wait());
    QCOMPARE(failureOf(disconnected, 0, 0), Link::Failure::Refused);
    QVERIFY2(disconnected.at(0).at(1).toString().endsWith(u"is not a socket: refused"),
             qPrintable(disconnected.at(0).at(1).toString()));
    link.send({.command = Command::Status});
    QVERIFY(failed.wait());
    QCOMPARE(failureOf(failed, 0, 1), Link::Failure::Refused);
    link.close();
    file.remove();
}

QTEST_MAIN(TestLink)
#include "tst_link.moc"
