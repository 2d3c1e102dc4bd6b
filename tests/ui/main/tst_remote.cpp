// SPDX-License-Identifier: MIT
#include "remote/server.h"
#include "support/formfixture.h"
#include "support/remoteclient.h"
#include "ui/main/remotecontrol.h"

#include <QComboBox>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>

#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

using Remote::Command;
using Remote::Request;

namespace {

// A started-up window that serves remote requests under a name of its own.
struct RemoteFixture
{
    explicit RemoteFixture(QString name = uniqueInstance(QStringLiteral("remote")))
        : instance(std::move(name))
    {
        if (!f.load())
            qFatal("the window did not start up");
        if (server.listen(instance) != Remote::Server::Listen::Listening)
            qFatal("cannot listen as %s", qPrintable(instance));
        control.serve(server);
    }

    Form1 &w() { return *f.form; }

    // The banner started and then left to the test's own ticks, so that a test decides when each
    // frame comes.
    void startHeld(const QString &text)
    {
        w().txtVantrel->setPlainText(text);
        w().cmdStart_Click();
        QVERIFY(w().isRunning());
        w().Timer1->stop();
    }

    FormFixture f;
    QString instance;
    Remote::Server server;
    RemoteControl control{*f.form, instance};
};

Request req(Command command, const QString &text = {}, int number = 0)
{
    return Request{command, text, number};
}

bool ok(const QJsonObject &reply)
{
    return reply.value(QStringLiteral("ok")).toBool();
}

QString error(const QJsonObject &reply)
{
    return reply.value(QStringLiteral("error")).toString();
}

} // namespace

// Remote control through real local sockets: each command does what the user's action does, the
// pass handshake comes exactly at the end of a pass, and the endpoint is the user's alone.
class TestRemote : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void statusDescribesTheRun();
    void startAndStopAreTheButtons();
    void aFailedStartSaysWhy();
    void textWhileRunningShowsFromTheNextPass();
    void textSwitchesAFileSourceBack();
    void fileIsChosenAsBrowseChoosesIt();
    void speedShrinkRestoreAndPictureFolder();
    void waitPassReturnsAtTheEndOfThePass_data();
    void waitPassReturnsAtTheEndOfThePass();
    void waitPassFailsWhenTheBannerStops();
    void watchReportsTheRunInOrder();
    void clientsThatTakeNoReplyGiveTheirPlaceUp();
    void badRequestsAreAnsweredAndDropped_data();
    void badRequestsAreAnsweredAndDropped();
    void twoInstancesSideBySide();
    void aSecondLaunchHandsItsOptionsOver();
    void aStaleSocketIsTakenOver();
    void aKilledBannerIsTakenOver();
    void aRunningInstanceIsNotTakenOver();
    void aNameLockedByAnotherProgramIsRefused();
    void anotherUserCannotConnect();

private:
    QTemporaryDir m_settingsDir;
    std::unique_ptr<RuntimeDir> m_runtime;
};

void TestRemote::initTestCase()
{
    isolateSettings(m_settingsDir);
    m_runtime = std::make_unique<RuntimeDir>();
}

void TestRemote::statusDescribesTheRun()
{
    RemoteFixture r;
    RemoteClient client(r.instance);
    QJsonObject status = client.call(req(Command::Status));
    QVERIFY(ok(status));
    QCOMPARE(status.value("running").toBool(), false);
    QCOMPARE(status.value("source").toString(), QStringLiteral("text"));
    QCOMPARE(status.value("speed").toInt(), 300);
    QCOMPARE(status.value("instance").toString(), r.instance);

    r.startHeld(QStringLiteral("Hi /t"));
    for (int i = 0; i < 3; ++i)
        r.w().Timer1_Timer();
    RemoteClient again(r.instance);
    status = again.call(req(Command::Status));
    QCOMPARE(status.value("running").toBool(), true);
    QCOMPARE(status.value("mode").toInt(), 1);
    QCOMPARE(status.value("position").toInt(), 3);
    QCOMPARE(status.value("text").toString(), QStringLiteral("Hi /t"));
    QCOMPARE(status.value("prepared").toString(), QStringLiteral("Hi 9:05 AM"));
    QCOMPARE(status.value("pass").toInt(), 1);
    QCOMPARE(status.value("frames").toInt(), 10 + 19);
    QCOMPARE(status.value("shown").toInt(), 3);
    QCOMPARE(status.value("remainingMs").toInt(), (29 - 3) * 300);
}

void TestRemote::startAndStopAreTheButtons()
{
    RemoteFixture r;
    r.w().txtVantrel->setPlainText(QStringLiteral("AB"));
    RemoteClient start(r.instance);
    QVERIFY(ok(start.call(req(Command::Start))));
    QVERIFY(r.w().isRunning());
    QCOMPARE(r.w().windowTitle(), QStringLiteral("Vantrel - Running"));
    QVERIFY(!r.w().cmdStart->isEnabled());
    QVERIFY(!r.w().txtVantrel->isEnabled());
    // Start while running changes nothing.
    RemoteClient again(r.instance);
    QVERIFY(ok(again.call(req(Command::Start))));
    QCOMPARE(r.w().banner().pass(), 1);

    RemoteClient stop(r.instance);
    QVERIFY(ok(stop.call(req(Command::Stop))));
    QVERIFY(!r.w().isRunning());
    QCOMPARE(r.w().windowTitle(), QStringLiteral("Vantrel - Stopped"));
    QVERIFY(r.w().cmdStart->isEnabled());
    QVERIFY(!r.w().Timer1->isActive());
}

void TestRemote::aFailedStartSaysWhy()
{
    RemoteFixture r;
    r.w().optUse[0]->click();
    RemoteClient noFile(r.instance);
    QJsonObject reply = noFile.call(req(Command::Start));
    QVERIFY(!ok(reply));
    QCOMPARE(error(reply), QStringLiteral("Start failed: no text file is chosen"));
    QVERIFY(!r.w().isRunning());
    QCOMPARE(r.w().windowTitle(), QStringLiteral("Vantrel - Stopped"));

    const QString file = r.f.chooseTextFile(QStringLiteral("gone.txt"), "x");
    QFile::remove(file);
    RemoteClient deleted(r.instance);
    reply = deleted.call(req(Command::Start));
    QCOMPARE(error(reply), QStringLiteral("Start failed: the text file cannot be read: ") + file);

    GlyphFolder empty(QStringList{});
    r.w().optUse[1]->click();
    r.w().usePictureFolder(empty.path());
    RemoteClient noBlank(r.instance);
    reply = noBlank.call(req(Command::Start));
    QVERIFY(error(reply).startsWith(
        QStringLiteral("Start failed: the picture folder has no readable space.bmp")));
    QVERIFY(!r.w().isRunning());
}

void TestRemote::textWhileRunningShowsFromTheNextPass()
{
    RemoteFixture r;
    r.startHeld(QStringLiteral("AB"));
    RemoteClient client(r.instance);
    QVERIFY(ok(client.call(req(Command::Text, QStringLiteral("XYZ")))));
    QCOMPARE(r.w().txtVantrel->toPlainText(), QStringLiteral("XYZ"));
    QCOMPARE(r.w().state().vantreltext, QStringLiteral("AB"));
    QVERIFY(r.w().isRunning());
    while (r.w().banner().pass() == 1)
        r.w().Timer1_Timer();
    QCOMPARE(r.w().state().vantreltext, QStringLiteral("XYZ"));
}

void TestRemote::textSwitchesAFileSourceBack()
{
    RemoteFixture r;
    r.f.chooseTextFile(QStringLiteral("t.txt"), "FILE");
    r.w().cmdStart_Click();
    QCOMPARE(r.w().state().vantreltext, QStringLiteral("FILE"));
    RemoteClient client(r.instance);
    QVERIFY(ok(client.call(req(Command::Text, QStringLiteral("TYPED")))));
    // As the menu's Text does while running: stopped, switched, started again.
    QVERIFY(r.w().optUse[1]->isChecked());
    QVERIFY(r.w().mnuSwitchToText->isChecked());
    QVERIFY(r.w().isRunning());
    QCOMPARE(r.w().state().vantreltext, QStringLiteral("TYPED"));
    QCOMPARE(r.w().banner().framesShown(), 0);
}

void TestRemote::fileIsChosenAsBrowseChoosesIt()
{
    RemoteFixture r;
    const QString path = r.f.writeTextFile(QStringLiteral("feed.txt"), "FED");

    RemoteClient stopped(r.instance);
    QVERIFY(ok(stopped.call(req(Command::File, path))));
    QVERIFY(r.w().optUse[0]->isChecked());
    QCOMPARE(r.w().txtFile->text(), QDir::toNativeSeparators(path));
    QVERIFY(r.w().cmdStart->isEnabled());
    QVERIFY(r.w().cmdBrowse->isEnabled());
    QVERIFY(!r.w().isRunning());

    // While running: stopped, chosen, started again with the new file.
    r.w().cmdStart_Click();
    const QString other = r.f.chooseTextFile(QStringLiteral("other.txt"), "OTHER");
    r.w().cmdStart_Click();
    RemoteClient running(r.instance);
    QVERIFY(ok(running.call(req(Command::File, path))));
    QVERIFY(r.w().isRunning());
    QCOMPARE(r.w().state().vantreltext, QStringLiteral("FED"));
    QCOMPARE(r.w().windowTitle(), QStringLiteral("Vantrel - Running [") + path + u']');

    RemoteClient missing(r.instance);
    const QJsonObject reply = missing.call(req(Command::File, QStringLiteral("/no/such/file.txt")));
    QCOMPARE(error(reply), QStringLiteral("no such file: /no/such/file.txt"));
    QCOMPARE(r.w().txtFile->text(), QDir::toNativeSeparators(path));
    Q_UNUSED(other);
}

void TestRemote::speedShrinkRestoreAndPictureFolder()
{
    RemoteFixture r;
    RemoteClient speed(r.instance);
    QVERIFY(ok(speed.call(req(Command::Speed, {}, 6))));
    QCOMPARE(r.w().cboSpeed->currentIndex(), 6);
    QCOMPARE(r.w().state().speed, 1);
    QVERIFY(r.w().mnuSpeed[6]->isChecked());

    RemoteClient shrink(r.instance);
    QVERIFY(ok(shrink.call(req(Command::Shrink))));
    QVERIFY(r.w().isCompact());
    QCOMPARE(r.w().picVantrel->cellToolTip(0), QStringLiteral("Click to restore window."));
    RemoteClient restore(r.instance);
    QVERIFY(ok(restore.call(req(Command::Restore))));
    QVERIFY(!r.w().isCompact());

    GlyphFolder other;
    const QString stored = r.f.settings.picPath();
    RemoteClient folder(r.instance);
    QVERIFY(ok(folder.call(req(Command::PictureFolder, other.path()))));
    QCOMPARE(r.w().txtPicPath->text(), Settings::folderValue(QDir(other.path()).absolutePath()));
    // For this run only.
    QCOMPARE(r.f.settings.picPath(), stored);
    RemoteClient missing(r.instance);
    QCOMPARE(error(missing.call(req(Command::PictureFolder, QStringLiteral("/no/such/dir")))),
             QStringLiteral("no such folder: /no/such/dir"));
}

void TestRemote::waitPassReturnsAtTheEndOfThePass_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("passes");
    QTest::newRow("short, one pass") << QStringLiteral("AB") << 1;
    QTest::newRow("short, three passes") << QStringLiteral("ABCDE") << 3;
    QTest::newRow("long") << QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXY") << 1;
    QTest::newRow("empty") << QString() << 2;
}

void TestRemote::waitPassReturnsAtTheEndOfThePass()
{
    QFETCH(QString, text);
    QFETCH(int, passes);
    RemoteFixture r;
    r.startHeld(text);
    const int framesPerPass = Banner::framesPerPass(r.w().state().position, int(text.size()));
    RemoteClient waiter(r.instance);
    waiter.send(req(Command::WaitPass, {}, passes));
    // The request is in once a later one on another connection has been answered.
    RemoteClient probe(r.instance);
    QVERIFY(ok(probe.call(req(Command::Status))));

    QSignalSpy ended(&r.w(), &Form1::passEnded);
    int ticks = 0;
    while (waiter.lines.isEmpty() && ticks < passes * framesPerPass + 5) {
        r.w().Timer1_Timer();
        ++ticks;
        // Whatever the banner wrote in this tick has arrived once a status round trip is done.
        RemoteClient sync(r.instance);
        QVERIFY(ok(sync.call(req(Command::Status))));
        (void)QTest::qWaitFor([&] { return !waiter.lines.isEmpty(); }, 0);
    }
    QCOMPARE(ticks, passes * framesPerPass);
    QCOMPARE(ended.size(), passes);
    QVERIFY(ok(waiter.lines.constFirst()));
    QCOMPARE(waiter.lines.constFirst().value("pass").toInt(), passes);
    QVERIFY(waiter.waitForClose());
}

void TestRemote::waitPassFailsWhenTheBannerStops()
{
    RemoteFixture r;
    RemoteClient notRunning(r.instance);
    QCOMPARE(error(notRunning.call(req(Command::WaitPass, {}, 1))),
             QStringLiteral("the banner is not running"));

    r.startHeld(QStringLiteral("AB"));
    RemoteClient waiter(r.instance);
    waiter.send(req(Command::WaitPass, {}, 1));
    RemoteClient probe(r.instance);
    QVERIFY(ok(probe.call(req(Command::Status))));
    r.w().Timer1_Timer();
    r.w().cmdStop_Click();
    QVERIFY(waiter.waitForLines(1));
    QCOMPARE(error(waiter.lines.constFirst()), QStringLiteral("the banner stopped"));
}

void TestRemote::watchReportsTheRunInOrder()
{
    RemoteFixture r;
    RemoteClient watcher(r.instance);
    watcher.send(req(Command::Watch));
    QVERIFY(watcher.waitForLines(1));
    QVERIFY(ok(watcher.lines.constFirst()));

    r.startHeld(QStringLiteral("A"));
    for (int i = 0; i < 21; ++i)
        r.w().Timer1_Timer();
    r.w().cmdStop_Click();
    QVERIFY(watcher.waitForLines(6));
    QStringList events;
    for (qsizetype i = 1; i < watcher.lines.size(); ++i)
        events.append(watcher.lines.at(i).value("event").toString() + u' ' +
                      QString::number(watcher.lines.at(i).value("pass").toInt()));
    QCOMPARE(events,
             (QStringList{"started 0", "pass-started 1", "pass-ended 1", "pass-started 2", "stopped 0"}));
    const QJsonObject second = watcher.lines.at(4);
    QCOMPARE(second.value("prepared").toString(), QStringLiteral("A"));
    QCOMPARE(second.value("frames").toInt(), 21);
    QVERIFY(watcher.isConnected());
}

void TestRemote::clientsThatTakeNoReplyGiveTheirPlaceUp()
{
    RemoteFixture r;
    r.server.setIdleTimeout(300);
    // The longest text, typed and prepared, each character escaped in JSON: a status reply of
    // some 390 KB, more than a socket holds and more than a request may be.
    r.startHeld(QString(32765, QChar(1)));
    std::vector<std::unique_ptr<QLocalSocket>> deaf;
    for (int i = 0; i < Remote::Server::MaxSessions; ++i) {
        auto socket = std::make_unique<QLocalSocket>();
        socket->setReadBufferSize(1); // takes hardly anything of its reply
        socket->connectToServer(Remote::socketPath(r.instance));
        QVERIFY(socket->waitForConnected(10'000));
        socket->write(Remote::encodeRequest(req(Command::Status)));
        socket->flush();
        deaf.push_back(std::move(socket));
    }
    // Every place is taken until the deaf ones are let go; then a client that reads gets its
    // whole reply.
    QJsonObject status;
    QVERIFY(QTest::qWaitFor(
        [&] {
            RemoteClient client(r.instance);
            status = client.call(req(Command::Status));
            return ok(status);
        },
        30'000));
    QCOMPARE(status.value("text").toString().size(), 32765);
}

void TestRemote::badRequestsAreAnsweredAndDropped_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("answer");
    QTest::newRow("garbage") << QByteArray("hello\n") << "a request is one JSON object on one line";
    QTest::newRow("unknown command") << QByteArray(R"({"command":"format"})"
                                                   "\n")
                                     << "unknown command: format";
    QTest::newRow("bad speed") << QByteArray(R"({"command":"speed","speed":9})"
                                             "\n")
                               << "speed needs a \"speed\" from 0 to 6";
    QTest::newRow("endless line") << QByteArray(Remote::MaxLineLength + 10, 'x') << "request too long";
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe{\n", 5) << "a request is one JSON object on one line";
}

void TestRemote::badRequestsAreAnsweredAndDropped()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, answer);
    RemoteFixture r;
    RemoteClient client(r.instance);
    client.sendRaw(bytes);
    QVERIFY(client.waitForLines(1));
    QCOMPARE(error(client.lines.constFirst()), answer);
    QVERIFY(client.waitForClose());
    // The banner serves the next client as before.
    RemoteClient next(r.instance);
    QVERIFY(ok(next.call(req(Command::Status))));
}

void TestRemote::twoInstancesSideBySide()
{
    RemoteFixture a;
    RemoteFixture b;
    RemoteClient toA(a.instance);
    RemoteClient toB(b.instance);
    QVERIFY(ok(toA.call(req(Command::Text, QStringLiteral("for A")))));
    QVERIFY(ok(toB.call(req(Command::Speed, {}, 0))));
    QCOMPARE(a.w().txtVantrel->toPlainText(), QStringLiteral("for A"));
    QCOMPARE(b.w().txtVantrel->toPlainText(), QString());
    QCOMPARE(a.w().state().speed, 300);
    QCOMPARE(b.w().state().speed, 1000);
}

void TestRemote::aSecondLaunchHandsItsOptionsOver()
{
    RemoteFixture r;
    const QString file = r.f.writeTextFile(QStringLiteral("launch.txt"), "LAUNCHED");

    QProcess launch;
    launch.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    launch.start(QStringLiteral(VANTREL_PROGRAM),
                 {"--instance", r.instance, "--file", file, "--speed", "5", "--shrink", "--start"});
    // The banner answers from this thread: keep its event loop running while the launch talks.
    QVERIFY(QTest::qWaitFor([&] { return launch.state() == QProcess::NotRunning; }, 30'000));
    QCOMPARE(launch.exitStatus(), QProcess::NormalExit);
    QCOMPARE(launch.exitCode(), 0);
    QVERIFY(r.w().optUse[0]->isChecked());
    QCOMPARE(r.w().txtFile->text(), file);
    QCOMPARE(r.w().state().speed, 100);
    QVERIFY(r.w().isCompact());
    QVERIFY(r.w().isRunning());
    QCOMPARE(r.w().state().vantreltext, QStringLiteral("LAUNCHED"));

    // A handed-over Start that fails says why and exits 1; the window stays stopped and silent.
    r.w().cmdStop_Click();
    QFile::remove(file);
    QProcess failing;
    failing.start(QStringLiteral(VANTREL_PROGRAM), {"--instance", r.instance, "--start"});
    QVERIFY(QTest::qWaitFor([&] { return failing.state() == QProcess::NotRunning; }, 30'000));
    QCOMPARE(failing.exitCode(), 1);
    QCOMPARE(QString::fromLocal8Bit(failing.readAllStandardError()),
             QStringLiteral("vantrel: Start failed: the text file cannot be read: %1\n").arg(file));
    QVERIFY(!r.w().isRunning());
}

void TestRemote::aStaleSocketIsTakenOver()
{
    const QString instance = uniqueInstance(QStringLiteral("stale"));
    const QByteArray path = QFile::encodeName(Remote::socketPath(instance));
    // What a killed banner leaves: a socket file that nobody listens on.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    QVERIFY(std::size_t(path.size()) < sizeof address.sun_path);
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ::close(fd);
    QVERIFY(QFile::exists(QFile::decodeName(path)));

    // The new banner takes the name over and answers under it.
    RemoteFixture r(instance);
    RemoteClient client(instance);
    QVERIFY(ok(client.call(req(Command::Status))));
}

void TestRemote::aKilledBannerIsTakenOver()
{
    // A real banner, killed: it leaves its socket and its lock behind.
    const QString instance = uniqueInstance(QStringLiteral("killed"));
    GlyphFolder glyphs;
    QProcess banner;
    banner.start(QStringLiteral(VANTREL_PROGRAM),
                 {"--picture-folder", glyphs.path(), "--instance", instance});
    QVERIFY(QTest::qWaitFor([&] { return QFile::exists(Remote::socketPath(instance)); }, 30'000));
    RemoteClient before(instance);
    QVERIFY(ok(before.call(req(Command::Status))));
    banner.kill();
    QVERIFY(banner.waitForFinished(30'000));
    QVERIFY(QFile::exists(Remote::socketPath(instance)));
    QVERIFY(QFile::exists(Remote::lockPath(instance)));

    QProcess ctl;
    ctl.start(QStringLiteral(VANTREL_CTL), {"--instance", instance, "status"});
    QVERIFY(ctl.waitForFinished(30'000));
    QCOMPARE(ctl.exitCode(), 3);

    RemoteFixture r(instance);
    RemoteClient after(instance);
    QVERIFY(ok(after.call(req(Command::Status))));
}

void TestRemote::aRunningInstanceIsNotTakenOver()
{
    RemoteFixture r;
    Remote::Server second;
    QCOMPARE(second.listen(r.instance), Remote::Server::Listen::AlreadyRunning);
    RemoteClient client(r.instance);
    QCOMPARE(client.call(req(Command::Status)).value("instance").toString(), r.instance);
}

void TestRemote::aNameLockedByAnotherProgramIsRefused()
{
    // A live program that is no banner holds the name's lock and offers no socket.
    const QString instance = uniqueInstance(QStringLiteral("locked"));
    QLockFile lock(Remote::lockPath(instance));
    QVERIFY(lock.tryLock(0));
    GlyphFolder glyphs;
    QProcess banner;
    banner.start(QStringLiteral(VANTREL_PROGRAM),
                 {"--picture-folder", glyphs.path(), "--instance", instance});
    QVERIFY(banner.waitForFinished(30'000));
    QCOMPARE(banner.exitStatus(), QProcess::NormalExit);
    QCOMPARE(banner.exitCode(), 1);
    QCOMPARE(
        QString::fromLocal8Bit(banner.readAllStandardError()),
        QStringLiteral("vantrel: the instance \"%1\" is locked by another program, and no banner answers "
                       "under it: %2\n")
            .arg(instance, Remote::lockPath(instance)));
}

void TestRemote::anotherUserCannotConnect()
{
    RemoteFixture r;
    // The socket and the folder it lies in are the user's alone.
    const QFileInfo socket(Remote::socketPath(r.instance));
    QCOMPARE(socket.permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                     QFileDevice::ReadOther | QFileDevice::WriteOther),
             QFileDevice::Permissions());
    int pair[2];
    QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    QVERIFY(Remote::peerIsSameUser(pair[0]));
    ::close(pair[0]);
    ::close(pair[1]);

    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (::geteuid() != 0 || setpriv.isEmpty())
        QSKIP("switching to another user needs root and setpriv");
    QProcess other;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime->path());
    other.setProcessEnvironment(environment);
    other.start(setpriv, {"--reuid=65534", "--regid=65534", "--clear-groups", QStringLiteral(VANTREL_CTL),
                          "--instance", r.instance, "stop"});
    r.w().txtVantrel->setPlainText(QStringLiteral("AB"));
    r.w().cmdStart_Click();
    QVERIFY(QTest::qWaitFor([&] { return other.state() == QProcess::NotRunning; }, 30'000));
    QCOMPARE(other.exitCode(), 3);
    QVERIFY(r.w().isRunning());
}

QTEST_MAIN(TestRemote)
#include "tst_remote.moc"
