// SPDX-License-Identifier: MIT
#include "feed/mqttclient.h"
#include "feedsupport.h"
#include "support/remoterun.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// The test's own client of the broker, as a home-automation system would be.
std::unique_ptr<Feed::MqttClient> client(const Broker &broker, const QString &subscription = {})
{
    Feed::MqttAddress address;
    address.host = QStringLiteral("127.0.0.1");
    address.port = broker.port();
    // The user and password are the ones the test's broker knows, so this client logs in just as
    // the feeder does.
    auto mqtt = std::make_unique<Feed::MqttClient>(
        address,
        Feed::MqttCredentials{QString::fromLatin1(Broker::User), QString::fromLatin1(Broker::Password)},
        QString());
    // Registered before start(), so the returned client needs no further call to listen.
    if (!subscription.isEmpty())
        mqtt->addSubscription(subscription);
    // wait() runs the event loop for up to 10 seconds and counts only signals that arrive during
    // it, so connected has to come after start() has returned.
    QSignalSpy connected(mqtt.get(), &Feed::MqttClient::connected);
    QString error;
    // QVERIFY expands to a bare return and cannot be used in a function that returns a pointer.
    // qFatal ends the whole test program instead, so a caller gets a client that has connected or
    // does not go on.
    if (!mqtt->start(&error) || !connected.wait(10'000))
        qFatal("the test cannot reach its broker: %s", qPrintable(error));
    return mqtt;
}

} // namespace

// vantrel-feed against a mosquitto broker that the test runs on 127.0.0.1 with a password file and
// TLS: messages become the banner's text, hostile ones are refused, a broker that goes away is
// waited for, and the banner's events go out in order.
class TestFeedMqtt : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest runs initTestCase() once, and init() and cleanup() around each case and each data
    // row. A failure in initTestCase() keeps the cases from running.
    void initTestCase();
    void init();
    void cleanup();

    void messagesBecomeTheText();
    void aFieldOfEachMessage();
    void theBrokerGoesAndComesBack();
    void publishesTheBannersEvents();
    void tellsTheStartOfABannerThatCameBackRunning();
    void saysWhyTlsFails_data();
    void saysWhyTlsFails();
    void neverHoldsAMessageOverTheLimit();

private:
    // Members are destroyed in reverse order, so the folder that the broker was given outlives the
    // broker.
    QTemporaryDir m_dir;
    TestCertificate m_certificate;
    QTemporaryDir m_otherDir;
    TestCertificate m_other; // an authority the broker's certificate is not from
    std::unique_ptr<Broker> m_broker;
    // Replaced for each case, so a feeder starts with an empty cache folder, while the runtime
    // folder below serves the whole run.
    std::unique_ptr<QTemporaryDir> m_cache;
    std::unique_ptr<RuntimeDir> m_runtime;
};

// Both authorities are made once and used by all the cases. They lie in separate folders so that
// making the second cannot touch the files of the first.
void TestFeedMqtt::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(m_certificate.make(m_dir.path()), "openssl could not make a certificate");
    QVERIFY2(m_other.make(m_otherDir.path()), "openssl could not make a certificate");
    m_runtime = std::make_unique<RuntimeDir>();
}

// The ports belong to the broker made here, so a case reads them from m_broker and must not keep
// them for another case.
void TestFeedMqtt::init()
{
    m_broker = std::make_unique<Broker>(m_dir.path(), m_certificate);
    QVERIFY2(m_broker->start(), "mosquitto did not start");
    m_cache = std::make_unique<QTemporaryDir>();
}

// Runs after a failed case too, and after the case's own locals are gone, so feeders and clients
// still have their broker while they are being destroyed.
void TestFeedMqtt::cleanup()
{
    m_broker.reset();
}

void TestFeedMqtt::messagesBecomeTheText()
{
    // A stopped banner takes each hand-over at once: its typed text is what the feeder last sent.
    RemoteRun banner;
    // Records every change, so a text shown for a moment is caught as well, which polling
    // typedText() could miss.
    QSignalSpy texts(&banner.run, &RunController::typedTextChanged);
    FeederRun feeder(m_cache->path(), m_runtime->path());
    // The feeder comes in through the TLS port and the test's client through the plain one; both
    // reach the same broker. The URL gives the user, the file the password.
    feeder.start(
        {"--instance", banner.instance, "--ca-file", m_certificate.certFile, "--mqtt-password-file",
         m_broker->passwordFile(),
         QStringLiteral("mqtts://%1@127.0.0.1:%2/sign/text").arg(Broker::User).arg(m_broker->tlsPort())});
    auto mqtt = client(*m_broker);
    // Retained, because nothing here has waited for the feeder to subscribe: the broker hands the
    // message over whenever it does. The three escaped bytes form one UTF-8 character, which is
    // dropped from the text.
    mqtt->publish(QStringLiteral("sign/text"),
                  "Hello \xe2\x80\xae"
                  "there",
                  true);
    QVERIFY(QTest::qWaitFor([&] { return banner.run.typedText() == u"Hello there"; }, 30'000));

    // Binary bytes that are UTF-8 lose their controls; bytes that are not UTF-8 are refused.
    mqtt->publish(QStringLiteral("sign/text"), QByteArray("\x00\x01ok\x1b[2J\x7f", 9), false);
    // The length is given because the first byte is zero and would end a C string. Of the nine
    // bytes four are controls; the five others stay, so the escape goes but the "[2J" behind it
    // remains.
    QVERIFY(QTest::qWaitFor([&] { return banner.run.typedText() == u"ok[2J"; }, 30'000));
    // The last byte opens a three-byte UTF-8 sequence that never follows, so the message is
    // invalid. The "caf" before it is what the loop below looks for, to show that no part of it
    // reached the banner.
    mqtt->publish(QStringLiteral("sign/text"), "caf\xe9", false);
    QVERIFY(feeder.waitForError(QStringLiteral("the message is not UTF-8, refused")));
    // A huge one is cut to what a pass holds.
    mqtt->publish(QStringLiteral("sign/text"), QByteArray(1 << 20, 'A'), false);
    // 1 << 20 is 1,048,576 letters. The three dots that mark the cut count towards MaxTextLength.
    QVERIFY(QTest::qWaitFor([&] { return banner.run.typedText().size() == MaxTextLength; }, 30'000));
    QVERIFY(banner.run.typedText().endsWith(QStringLiteral("...")));
    for (const QList<QVariant> &text : std::as_const(texts))
        QVERIFY(!text.constFirst().toString().contains(u"caf"));
    // The password is in no message.
    QVERIFY(feeder.errors.filter(QString::fromLatin1(Broker::Password)).isEmpty());
    QCOMPARE(feeder.terminate(), 0);
}

void TestFeedMqtt::aFieldOfEachMessage()
{
    FeederRun feeder(m_cache->path(), m_runtime->path());
    // The password from the environment, and the user too.
    feeder.setEnvironment(QStringLiteral("VANTREL_MQTT_USER"), QString::fromLatin1(Broker::User));
    feeder.setEnvironment(QStringLiteral("VANTREL_MQTT_PASSWORD"), QString::fromLatin1(Broker::Password));
    auto mqtt = client(*m_broker);
    // Published before the feeder runs, so it has to be retained. It also stays on the broker for
    // the second run below.
    mqtt->publish(QStringLiteral("home/hall"), R"({"temp":{"c":21.5},"unit":"C"})", true);
    // The dotted path goes down one object per name: "temp" gives {"c":21.5}, and "c" in that
    // gives 21.5. The unit is left out of the output.
    QCOMPARE(feeder.run({"--print", "--mqtt-field", "temp.c", "--timeout", "20s",
                         QStringLiteral("mqtt://127.0.0.1:%1/home/hall").arg(m_broker->port())}),
             0);
    QCOMPARE(feeder.out, QByteArray("21.5\n"));
    // A wrong password is said once a try, and is no text.
    feeder.setEnvironment(QStringLiteral("VANTREL_MQTT_PASSWORD"), QStringLiteral("wrong"));
    // The retained message is still there to be printed, so it is the refused login that keeps the
    // feeder without a text until its 2 seconds are over and it exits with 1.
    QCOMPARE(feeder.run({"--print", "--timeout", "2s",
                         QStringLiteral("mqtt://127.0.0.1:%1/home/hall").arg(m_broker->port())}),
             1);
    QVERIFY2(!feeder.errors.filter(QStringLiteral("not authorised"), Qt::CaseInsensitive).isEmpty(),
             qPrintable(feeder.errors.join(u'\n')));
}

void TestFeedMqtt::theBrokerGoesAndComesBack()
{
    RemoteRun banner;
    FeederRun feeder(m_cache->path(), m_runtime->path());
    feeder.start({"--verbose", "--instance", banner.instance, "--mqtt-password-file",
                  m_broker->passwordFile(),
                  QStringLiteral("mqtt://%1@127.0.0.1:%2/sign/#").arg(Broker::User).arg(m_broker->port())});
    // The messages in this case are not retained, so one published before the feeder has
    // subscribed would be lost.
    QVERIFY(feeder.waitForError(QStringLiteral("subscribed")));
    {
        auto mqtt = client(*m_broker);
        mqtt->publish(QStringLiteral("sign/a"), "before", false);
        QVERIFY(QTest::qWaitFor([&] { return banner.run.typedText() == u"before"; }, 30'000));
        // The test's client leaves before the broker does, and a new one is made once the broker
        // is back.
        mqtt->stop();
    }
    m_broker->stop();
    QVERIFY(feeder.waitForError(QStringLiteral("the connection was lost")));
    // Losing the broker leaves the banner's text as it was.
    QCOMPARE(banner.run.typedText(), QStringLiteral("before"));
    // The port has to be the same as before, since the running feeder was given it in its URL.
    QVERIFY(m_broker->start());
    // The second such line shows that the feeder has subscribed again by itself; without that,
    // "after" would not reach it.
    QVERIFY(feeder.waitForErrors(QStringLiteral("subscribed"), 2));
    auto mqtt = client(*m_broker);
    mqtt->publish(QStringLiteral("sign/b"), "after", false);
    QVERIFY(QTest::qWaitFor([&] { return banner.run.typedText() == u"after"; }, 30'000));
    QCOMPARE(feeder.terminate(), 0);
}

void TestFeedMqtt::publishesTheBannersEvents()
{
    RemoteRun banner;
    // In MQTT a filter ending in /# matches the parent topic too, so this hears the events on
    // vantrel/lobby and the states on vantrel/lobby/status.
    auto listener = client(*m_broker, QStringLiteral("vantrel/lobby/#"));
    QList<std::pair<QString, QJsonObject>> heard;
    connect(listener.get(), &Feed::MqttClient::message, this,
            [&](const QString &topic, const QByteArray &payload) {
                heard.append({topic, QJsonDocument::fromJson(payload).object()});
            });
    // Searches from the newest message back and judges by the first status it meets, so an older
    // one that matches does not count: after "stopped" and then "offline", asking for "stopped"
    // goes on waiting. With no status yet it waits as well, for up to 30 seconds.
    const auto statusIs = [&](const char *state) {
        return QTest::qWaitFor(
            [&] {
                for (qsizetype i = heard.size() - 1; i >= 0; --i) {
                    if (heard[i].first == u"vantrel/lobby/status")
                        return heard[i].second.value("state").toString() == QLatin1StringView(state);
                }
                return false;
            },
            30'000);
    };
    QTemporaryDir files;
    QFile feed(files.filePath(QStringLiteral("feed.json")));
    QVERIFY(feed.open(QIODevice::WriteOnly));
    feed.write(R"({"version":"https://jsonfeed.org/version/1.1","items":[{"title":"Lobby"}]})");
    feed.close();
    // Kept in a list because the feeder is started twice with the same arguments.
    const QStringList args{
        "--verbose",
        "--instance",
        banner.instance,
        "--mqtt-password-file",
        m_broker->passwordFile(),
        "--publish-events",
        QStringLiteral("mqtt://%1@127.0.0.1:%2/vantrel/lobby").arg(Broker::User).arg(m_broker->port()),
        feed.fileName()};
    FeederRun feeder(m_cache->path(), m_runtime->path());
    feeder.start(args);
    QVERIFY(statusIs("stopped"));
    QVERIFY(QTest::qWaitFor([&] { return banner.run.typedText() == u"Lobby"; }, 30'000));
    // Drops what was heard during the start, so the list of events below begins with the run, and
    // the later check for "stopped" needs a status sent since.
    heard.clear();

    banner.startHeld(QStringLiteral("A"));
    // Ticks are given by hand, so the run's length does not depend on a clock. As the expected
    // events show, 21 of them carry it through pass 1 and into pass 2, but not to the end of pass
    // 2.
    for (int i = 0; i < 21; ++i)
        banner.run.tick();
    banner.run.stop();
    QStringList events;
    // The list is built anew at each poll, since heard may have grown. Waiting for the last event
    // and then comparing the whole list also catches events that are missing, repeated or out of
    // order.
    QVERIFY(QTest::qWaitFor(
        [&] {
            events.clear();
            for (const auto &[topic, message] : std::as_const(heard)) {
                if (topic == u"vantrel/lobby")
                    events.append(eventSummary(message));
            }
            return events.contains(QStringLiteral("stopped 0"));
        },
        30'000));
    // Pass 2 has no pass-ended, because stop() cuts it short.
    QCOMPARE(events,
             (QStringList{"started 0", "pass-started 1", "pass-ended 1", "pass-started 2", "stopped 0"}));
    for (const auto &[topic, message] : std::as_const(heard))
        QCOMPARE(message.value("instance").toString(), banner.instance);
    QVERIFY(statusIs("stopped"));

    // Said when it ends; said by the broker for it when it is killed.
    QCOMPARE(feeder.terminate(), 0);
    QVERIFY(statusIs("offline"));
    // The wait for "stopped" makes that the newest status again. Otherwise the "offline" from the
    // first run would satisfy the check after the kill.
    feeder.start(args);
    QVERIFY(statusIs("stopped"));
    // A killed process cannot publish anything, so this "offline" is the MQTT will that the broker
    // holds for the feeder and sends when the connection breaks.
    feeder.kill();
    QVERIFY(statusIs("offline"));
}

void TestFeedMqtt::tellsTheStartOfABannerThatCameBackRunning()
{
    // Held by pointer so that the banner can be destroyed and made again in mid-case. Its instance
    // name is copied, as the second banner must have the same one.
    auto banner = std::make_unique<RemoteRun>();
    const QString instance = banner->instance;
    auto listener = client(*m_broker, QStringLiteral("vantrel/hall/#"));
    QList<std::pair<QString, QJsonObject>> heard;
    connect(listener.get(), &Feed::MqttClient::message, this,
            [&](const QString &topic, const QByteArray &payload) {
                heard.append({topic, QJsonDocument::fromJson(payload).object()});
            });
    // Gives the newest status at this moment, or an empty string if none has come; the waiting is
    // left to the callers.
    const auto lastStatus = [&] {
        for (qsizetype i = heard.size() - 1; i >= 0; --i) {
            if (heard[i].first == u"vantrel/hall/status")
                return heard[i].second.value("state").toString();
        }
        return QString();
    };
    QTemporaryDir files;
    QFile feed(files.filePath(QStringLiteral("feed.json")));
    QVERIFY(feed.open(QIODevice::WriteOnly));
    feed.write(R"({"version":"https://jsonfeed.org/version/1.1","items":[{"title":"Hall"}]})");
    feed.close();
    FeederRun feeder(m_cache->path(), m_runtime->path());
    feeder.start(
        {"--instance", instance, "--mqtt-password-file", m_broker->passwordFile(), "--publish-events",
         QStringLiteral("mqtt://%1@127.0.0.1:%2/vantrel/hall").arg(Broker::User).arg(m_broker->port()),
         feed.fileName()});
    // The feeder must have found the first banner before it goes, so that "absent" tells of a loss
    // and not of a banner not yet met.
    QVERIFY(QTest::qWaitFor([&] { return lastStatus() == u"stopped"; }, 30'000));
    banner.reset();
    QVERIFY(QTest::qWaitFor([&] { return lastStatus() == u"absent"; }, 30'000));

    // It comes back running before the feeder finds it, as a banner started with --start does.
    heard.clear();
    banner = std::make_unique<RemoteRun>(instance);
    banner->startHeld(QStringLiteral("A"));
    // No tick is given until the feeder has seen the banner running, so it is there to follow pass
    // 1 to its end.
    QVERIFY(QTest::qWaitFor([&] { return lastStatus() == u"running"; }, 30'000));
    for (int i = 0; i < 21; ++i)
        banner->run.tick();
    banner->run.stop();
    QStringList events;
    QVERIFY(QTest::qWaitFor(
        [&] {
            events.clear();
            for (const auto &[topic, message] : std::as_const(heard)) {
                if (topic == u"vantrel/hall")
                    events.append(eventSummary(message));
            }
            return events.contains(QStringLiteral("stopped 0"));
        },
        30'000));
    // The same five events as for a banner watched from the start, although this run began before
    // the feeder reached it.
    QCOMPARE(events,
             (QStringList{"started 0", "pass-started 1", "pass-ended 1", "pass-started 2", "stopped 0"}));
    QCOMPARE(feeder.terminate(), 0);
}

// Each way a TLS connection to the broker fails is one line that says which, as for HTTPS.
void TestFeedMqtt::saysWhyTlsFails_data()
{
    QTest::addColumn<QString>("address"); // PLAIN and TLS stand for the broker's ports
    QTest::addColumn<QString>("caFile");  // CA: the broker's own, OTHER: another's
    QTest::addColumn<QString>("error");
    // With no CA file the feeder has nothing that vouches for the test's own certificate.
    QTest::newRow("a certificate of no known authority")
        << "mqtts://127.0.0.1:TLS/t" << QString() << "TLS: certificate verify failed";
    QTest::newRow("a certificate of another authority") << "mqtts://127.0.0.1:TLS/t"
                                                        << "OTHER"
                                                        << "TLS: certificate verify failed";
    QTest::newRow("a certificate for another name") << "mqtts://localhost:TLS/t"
                                                    << "CA"
                                                    << "TLS: host name verification failed";
    // Just the prefix is expected: it shows that the failure is put down to TLS, whatever words
    // follow.
    QTest::newRow("TLS to the plain port") << "mqtts://127.0.0.1:PLAIN/t"
                                           << "CA"
                                           << "TLS: ";
    // The feeder speaks no TLS here, so all it can tell is that the broker dropped the connection.
    QTest::newRow("plain to the TLS port") << "mqtt://127.0.0.1:TLS/t" << QString() << "connection was lost";
}

void TestFeedMqtt::saysWhyTlsFails()
{
    QFETCH(QString, address);
    QFETCH(QString, caFile);
    QFETCH(QString, error);
    address.replace(QStringLiteral("PLAIN"), QString::number(m_broker->port()))
        .replace(QStringLiteral("TLS"), QString::number(m_broker->tlsPort()));
    QStringList args{"--print", "--timeout", "3s", "--mqtt-password-file", m_broker->passwordFile()};
    if (!caFile.isEmpty())
        args << "--ca-file" << (caFile == u"CA" ? m_certificate.certFile : m_other.certFile);
    FeederRun feeder(m_cache->path(), m_runtime->path());
    // These addresses name no user, so it comes from the environment while the password comes from
    // the file.
    feeder.setEnvironment(QStringLiteral("VANTREL_MQTT_USER"), QString::fromLatin1(Broker::User));
    QCOMPARE(feeder.run(args << address), 1);
    // One line for the whole run of up to 3 seconds, beginning with the address as it was given,
    // ports filled in.
    QCOMPARE(feeder.errors.size(), 1);
    QVERIFY2(feeder.errors.constFirst().startsWith(QStringLiteral("vantrel-feed: %1: ").arg(address)),
             qPrintable(feeder.errors.constFirst()));
    QVERIFY2(feeder.errors.constFirst().contains(error, Qt::CaseInsensitive),
             qPrintable(feeder.errors.constFirst()));
}

// The broker is told the largest packet the feeder takes, and keeps a larger message to itself.
void TestFeedMqtt::neverHoldsAMessageOverTheLimit()
{
    RemoteRun banner;
    FeederRun feeder(m_cache->path(), m_runtime->path());
    feeder.start({"--verbose", "--instance", banner.instance, "--max-size", "1048576", "--mqtt-password-file",
                  m_broker->passwordFile(),
                  QStringLiteral("mqtt://%1@127.0.0.1:%2/sign/#").arg(Broker::User).arg(m_broker->port())});
    QVERIFY(feeder.waitForError(QStringLiteral("subscribed")));
    auto mqtt = client(*m_broker);
    // 100 times the --max-size of 1 MiB. The test itself holds this much, which does not matter,
    // as the memory measured below is the feeder's.
    mqtt->publish(QStringLiteral("sign/big"), QByteArray(100 * 1024 * 1024, 'A'), false);
    // Sent after the large message on the same connection, so its arrival shows that the broker
    // has dealt with the large one.
    mqtt->publish(QStringLiteral("sign/small"), "after", false);
    QVERIFY(QTest::qWaitFor([&] { return banner.run.typedText() == u"after"; }, 60'000));
    // Read before terminate(), because the entry in /proc goes away with the process.
    QFile status(QStringLiteral("/proc/%1/status").arg(feeder.processId()));
    QVERIFY(status.open(QIODevice::ReadOnly));
    const QByteArray all = status.readAll();
    // VmHWM is the peak resident memory in kB, so even a brief rise is seen.
    const qsizetype at = all.indexOf("VmHWM:");
    const QByteArray peak = all.mid(at, all.indexOf('\n', at) - at);
    // The label is six characters long: "VmHWM: 30000 kB" leaves "30000 kB", whose first word is
    // the number. The bound of 81,920 kB, or 80 MiB, is below the message's 100 MiB, so holding it
    // whole even once would fail.
    QVERIFY2(peak.mid(6).trimmed().split(' ').value(0).toLongLong() < 80 * 1024, peak.constData());
    // The feeder has refused nothing, so it was the broker that kept the message back.
    QVERIFY(feeder.errors.filter(QStringLiteral("refused")).isEmpty());
    QCOMPARE(feeder.terminate(), 0);
}

// The class with Q_OBJECT is declared in a .cpp file, so its moc output has to be included here;
// QtTest finds the cases through it.
QTEST_MAIN(TestFeedMqtt)
#include "tst_feedmqtt.moc"
