// SPDX-License-Identifier: MIT
#include "remote/client.h"
#include "remote/localaccess.h"
#include "remote/protocol.h"
#include "remote/server.h"
#include "support/glyphfolder.h"
#include "support/remoterun.h"
#include "support/settingsstore.h"
#include "support/testprocess.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr int Nobody = 65534;
const QString SystemPython = QStringLiteral("/usr/bin/python3");

// Sets an environment variable, or unsets it for an empty value, until it goes out of scope.
class ScopedEnv
{
public:
    ScopedEnv(const char *name, const QByteArray &value)
        : m_name(name)
        , m_old(qgetenv(name))
        , m_wasSet(qEnvironmentVariableIsSet(name))
    {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (m_wasSet)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    QByteArray m_old;
    bool m_wasSet;
};

// Runs a program with the environment given on top of this one's.
Finished run(const QString &program, const QStringList &arguments, const QProcessEnvironment &extra = {})
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &key : extra.keys())
        environment.insert(key, extra.value(key));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    return finish(process);
}

// Whether another user can be stood in for here: root, setpriv and a Python that user may run.
QString whyNoOtherUser()
{
    if (::geteuid() != 0)
        return QStringLiteral("switching to another user needs root");
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        return QStringLiteral("switching to another user needs setpriv");
    if (!QFileInfo(SystemPython).isExecutable())
        return QStringLiteral("the other user's programs are in Python, and there is no ") + SystemPython;
    return {};
}

// A Python program run as nobody, in the background until it is stopped.
class OtherUser
{
public:
    explicit OtherUser(const QString &script, const QStringList &arguments = {})
        : m_arguments(QStringList{QStringLiteral("--reuid=%1").arg(Nobody),
                                  QStringLiteral("--regid=%1").arg(Nobody), QStringLiteral("--clear-groups"),
                                  SystemPython, QStringLiteral("-c"), script} +
                      arguments)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        start();
    }
    ~OtherUser() { stop(); }
    // Waits for one line it prints, which says it is ready; started once more when it did not say so.
    bool ready()
    {
        bool again = false;
        return startOrRetryOnce(QStringLiteral("the other user's program"), [&](QString *why) {
            if (std::exchange(again, true))
                start();
            if (QTest::qWaitFor(
                    [&] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; },
                    30'000) &&
                m_process.canReadLine())
                return true;
            *why = whyNotUp(m_process);
            stop();
            return false;
        });
    }
    QProcess &process() { return m_process; }

private:
    void start() { m_process.start(QStandardPaths::findExecutable(QStringLiteral("setpriv")), m_arguments); }
    void stop()
    {
        m_process.kill();
        m_process.waitForFinished(10'000);
    }

    QStringList m_arguments;
    QProcess m_process;
};

// Makes a folder (and the socket in it) that another user may create in a shared place, listens, and
// writes whatever reaches it to a log that the test reads back.
const QString ImpostorScript = QStringLiteral(R"(
import os, socket, sys, threading
folder, name, log = sys.argv[1], sys.argv[2], sys.argv[3]
os.makedirs(folder, exist_ok=True)
os.chmod(folder, 0o777)
open(os.path.join(folder, 'vantrel-' + name + '.lock'), 'w').write('1\n')
path = os.path.join(folder, 'vantrel-' + name + '.socket')
s = socket.socket(socket.AF_UNIX)
s.bind(path)
os.chmod(path, 0o777)
s.listen(8)
print('ready', flush=True)
while True:
    c, _ = s.accept()
    try:
        c.sendall(b'{"ok":true,"running":false,"instance":"made up"}\n')
        with open(log, 'ab') as f:
            f.write(c.recv(65536))
    except OSError:
        pass
    c.close()
)");

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The control socket is the user's alone: its folder is one no other user can enter or make first,
// a client checks whom it talks to before it sends a byte, the banner checks whom it serves, and the
// lock of a name is the system's, so no file left behind or planted stands in the way.
class TestLocalAccess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void theRuntimeFolderIsTheUsersAlone_data();
    void theRuntimeFolderIsTheUsersAlone();
    void aFolderAnotherUserMadeFirstIsRefused();
    void aSocketThatIsNotTheUsersIsRefused_data();
    void aSocketThatIsNotTheUsersIsRefused();
    void theBannerServesNoOtherUser();
    void aLockNobodyHoldsIsTakenOver_data();
    void aLockNobodyHoldsIsTakenOver();
    void aLockThatIsNotTheUsersIsRefused();
    void aSocketPathTooLongIsRefused();
    void aHandOverTooLongSaysSo();
    void aClientTurnedAwayHearsWhy();
    void aBannerSlowToAnswerIsNotSaidToBeGone();

private:
    QTemporaryDir m_settings;
};

void TestLocalAccess::initTestCase()
{
    isolateSettings(m_settings);
}

void TestLocalAccess::theRuntimeFolderIsTheUsersAlone_data()
{
    QTest::addColumn<QString>("session"); // how XDG_RUNTIME_DIR is set up
    QTest::addColumn<QString>("own");     // what stands where the program's own folder goes
    QTest::addColumn<QString>("uses");    // "session", "own", or the problem
    QTest::newRow("the session's") << "private"
                                   << ""
                                   << "session";
    QTest::newRow("none set") << "unset"
                              << ""
                              << "own";
    QTest::newRow("the session's open to others") << "open"
                                                  << ""
                                                  << "own";
    QTest::newRow("the session's open to its group") << "group"
                                                     << ""
                                                     << "own";
    QTest::newRow("the session's a link") << "link"
                                          << ""
                                          << "own";
    QTest::newRow("the session's not absolute") << "relative"
                                                << ""
                                                << "own";
    QTest::newRow("own already made") << "unset"
                                      << "private"
                                      << "own";
    QTest::newRow("own open to others") << "unset"
                                        << "open"
                                        << "can be entered by other users";
    QTest::newRow("own open to its group") << "unset"
                                           << "group"
                                           << "can be entered by other users";
    QTest::newRow("own passable by others") << "unset"
                                            << "passable"
                                            << "can be entered by other users";
    QTest::newRow("own a link") << "unset"
                                << "link"
                                << "is a link";
    QTest::newRow("own a file") << "unset"
                                << "file"
                                << "is not a folder";
}

void TestLocalAccess::theRuntimeFolderIsTheUsersAlone()
{
    QFETCH(QString, session);
    QFETCH(QString, own);
    QFETCH(QString, uses);
    QTemporaryDir temp;
    QTemporaryDir elsewhere;
    const QString sessionPath = temp.filePath(QStringLiteral("session"));
    const QString ownPath = temp.filePath(QStringLiteral("vantrel-%1").arg(::geteuid()));
    // A folder, a link to one or a file at path, as a row asks for.
    const auto make = [&](const QString &path, const QString &what) {
        const QMap<QString, mode_t> modes{{QStringLiteral("private"), 0700},
                                          {QStringLiteral("open"), 0755},
                                          {QStringLiteral("group"), 0750},
                                          {QStringLiteral("passable"), 0711}};
        if (modes.contains(what)) {
            QVERIFY(QDir().mkpath(path));
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), modes.value(what)), 0);
        } else if (what == u"link") {
            QVERIFY(QFile::link(elsewhere.path(), path));
        } else if (what == u"file") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
    };
    make(sessionPath, session);
    make(ownPath, own);
    const ScopedEnv tmpdir("TMPDIR", QFile::encodeName(temp.path()));
    const ScopedEnv runtime("XDG_RUNTIME_DIR", session == u"unset"      ? QByteArray()
                                               : session == u"relative" ? QByteArrayLiteral("session")
                                                                        : QFile::encodeName(sessionPath));

    const Remote::RuntimeFolder folder = Remote::runtimeFolder();
    if (uses == u"session") {
        QCOMPARE(folder.path, sessionPath);
    } else if (uses == u"own") {
        QCOMPARE(folder.path, ownPath);
        QCOMPARE(folder.problem, QString());
        struct stat info;
        QCOMPARE(::lstat(QFile::encodeName(ownPath).constData(), &info), 0);
        QVERIFY(S_ISDIR(info.st_mode));
        QCOMPARE(info.st_mode & 0777, 0700u);
        QCOMPARE(Remote::socketPath(QStringLiteral("a")), ownPath + QStringLiteral("/vantrel-a.socket"));
    } else {
        QCOMPARE(folder.path, QString());
        QVERIFY2(folder.problem.contains(uses) && folder.problem.contains(ownPath),
                 qPrintable(folder.problem));
        // Nothing is put anywhere else instead, and the problem is what the banner and the client say.
        QCOMPARE(Remote::socketPath(QStringLiteral("a")), QString());
        QCOMPARE(Remote::socketPathProblem(QStringLiteral("a")), folder.problem);
        Remote::Server server;
        QString error;
        QCOMPARE(server.listen(QStringLiteral("a"), &error), Remote::Server::Listen::Failed);
        QCOMPARE(error, folder.problem);
        Remote::Connection connection;
        QCOMPARE(connection.open(QStringLiteral("a")), Remote::Connection::Open::Refused);
    }
}

void TestLocalAccess::aFolderAnotherUserMadeFirstIsRefused()
{
    if (const QString why = whyNoOtherUser(); !why.isEmpty())
        QSKIP(qPrintable(why));
    // A temporary folder all users share, with no session folder: another user makes the folder,
    // the lock and the socket this user's banners would use, first, and listens.
    QTemporaryDir shared;
    QCOMPARE(::chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
    const QString folder = shared.filePath(QStringLiteral("vantrel-%1").arg(::geteuid()));
    const QString log = shared.filePath(QStringLiteral("log"));
    const QString instance = uniqueInstance(QStringLiteral("impostor"));
    OtherUser impostor(ImpostorScript, {folder, instance, log});
    QVERIFY(impostor.ready());
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("/vantrel-%1.socket").arg(instance)));

    QProcessEnvironment environment;
    environment.insert(QStringLiteral("TMPDIR"), shared.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString());
    const QString refused = QStringLiteral("%1 belongs to another user").arg(folder);
    const Finished text =
        run(QStringLiteral(VANTREL_CTL), {"--instance", instance, "text", "my pin 1234"}, environment);
    QCOMPARE(text.exitCode, 1);
    QVERIFY2(text.err.contains(refused), qPrintable(text.err));
    const Finished status = run(QStringLiteral(VANTREL_CTL), {"--instance", instance, "status"}, environment);
    QCOMPARE(status.exitCode, 1);
    QCOMPARE(status.out, QString());
    // Nor does a list look into the folder: it says why, as the commands to one banner do.
    const Finished list = run(QStringLiteral(VANTREL_CTL), {"list"}, environment);
    QCOMPARE(list.exitCode, 1);
    QCOMPARE(list.out, QString());
    QCOMPARE(list.err.count(u'\n'), 1);
    QVERIFY2(list.err.startsWith(QStringLiteral("vantrel-ctl: ")) && list.err.contains(refused),
             qPrintable(list.err));
    // A launch neither hands its options over nor opens a window.
    const Finished launch = run(QStringLiteral(VANTREL_PROGRAM),
                                {"--instance", instance, "--text", "my pin 1234", "--start"}, environment);
    QCOMPARE(launch.exitCode, 1);
    QCOMPARE(launch.err.count(u'\n'), 1);
    QVERIFY2(launch.err.startsWith(QStringLiteral("vantrel: ")) && launch.err.contains(refused),
             qPrintable(launch.err));
    QCOMPARE(readAll(log), QByteArray());
}

void TestLocalAccess::aSocketThatIsNotTheUsersIsRefused_data()
{
    QTest::addColumn<bool>("otherListens"); // or a program of this user
    QTest::addColumn<bool>("otherOwns");    // the socket file, or this user
    // Owned by this user, but listened on by another user's program: only the peer's credentials
    // tell.
    QTest::newRow("listened on by another user") << true << false;
    // Listened on by this user, but the file is another's: refused before connecting at all.
    QTest::newRow("owned by another user") << false << true;
}

void TestLocalAccess::aSocketThatIsNotTheUsersIsRefused()
{
    QFETCH(bool, otherListens);
    QFETCH(bool, otherOwns);
    if (const QString why = otherListens ? whyNoOtherUser() : QString(); !why.isEmpty())
        QSKIP(qPrintable(why));
    if (otherOwns && ::geteuid() != 0)
        QSKIP("giving a file to another user needs root");
    const RuntimeDir runtime;
    QTemporaryDir shared;
    QCOMPARE(::chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
    const QString instance = uniqueInstance(QStringLiteral("peer"));
    const QString planted = Remote::socketPath(instance);
    const QString log = shared.filePath(QStringLiteral("log"));
    std::unique_ptr<OtherUser> impostor;
    int listener = -1;
    const auto closeListener = qScopeGuard([&] {
        if (listener >= 0)
            ::close(listener);
    });
    if (otherListens) {
        impostor = std::make_unique<OtherUser>(
            ImpostorScript, QStringList{shared.filePath(QStringLiteral("made")), instance, log});
        QVERIFY(impostor->ready());
        QVERIFY(
            QFile::rename(shared.filePath(QStringLiteral("made/vantrel-%1.socket").arg(instance)), planted));
    } else {
        listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        QVERIFY(listener >= 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(planted);
        std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
        QCOMPARE(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        QCOMPARE(::listen(listener, 4), 0);
    }
    const uid_t owner = otherOwns ? Nobody : ::geteuid();
    QCOMPARE(::chown(QFile::encodeName(planted).constData(), owner, otherOwns ? Nobody : ::getegid()), 0);
    const QString refusal =
        otherOwns ? QStringLiteral("%1 belongs to another user: refused").arg(planted)
                  : QStringLiteral("the program at %1 runs as another user: refused").arg(planted);

    const Finished text = run(QStringLiteral(VANTREL_CTL), {"--instance", instance, "text", "my pin 1234"});
    QCOMPARE(text.exitCode, 1);
    QCOMPARE(text.err, QStringLiteral("vantrel-ctl: ") + refusal + u'\n');
    const Finished launch =
        run(QStringLiteral(VANTREL_PROGRAM), {"--instance", instance, "--text", "my pin 1234"});
    QCOMPARE(launch.exitCode, 1);
    QCOMPARE(launch.err, QStringLiteral("vantrel: ") + refusal + u'\n');
    // Not a byte reached it.
    if (otherListens)
        QCOMPARE(readAll(log), QByteArray());
    else
        QVERIFY(::accept(listener, nullptr, nullptr) < 0 && errno == EAGAIN);
}

void TestLocalAccess::theBannerServesNoOtherUser()
{
    if (const QString why = whyNoOtherUser(); !why.isEmpty())
        QSKIP(qPrintable(why));
    const RuntimeDir runtime;
    RemoteRun r;
    r.startHeld(QStringLiteral("AB"));
    // The folder and the socket opened to everyone: only the banner's own check is left.
    const QString socket = Remote::socketPath(r.instance);
    QCOMPARE(::chmod(QFile::encodeName(socket).constData(), 0777), 0);
    QCOMPARE(::chmod(QFile::encodeName(runtime.path()).constData(), 0711), 0);
    const QString client = QStringLiteral(R"(
import socket, sys
s = socket.socket(socket.AF_UNIX)
s.connect(sys.argv[1])
print('connected', flush=True)
try:
    s.sendall(b'{"command":"stop"}\n')
    print(repr(s.recv(65536)), flush=True)
except OSError as e:
    print('closed', flush=True)
)");
    OtherUser other(client, {socket});
    QVERIFY(QTest::qWaitFor([&] { return other.process().state() == QProcess::NotRunning; }, 30'000));
    const QString said = QString::fromLocal8Bit(other.process().readAllStandardOutput());
    QVERIFY2(said.startsWith(QStringLiteral("connected\n")), qPrintable(said));
    // Nothing came back: the connection was dropped unanswered.
    QVERIFY2(said.endsWith(QStringLiteral("b''\n")) || said.endsWith(QStringLiteral("closed\n")),
             qPrintable(said));
    QVERIFY(r.run.isRunning());
}

void TestLocalAccess::aLockNobodyHoldsIsTakenOver_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty, as after a power cut") << QByteArray();
    QTest::newRow("garbled") << QByteArray("\x00\xff garbage\n\n\n", 14);
    QTest::newRow("naming a process that is gone") << QByteArray("99999999\nvantrel\nhost\n");
    QTest::newRow("naming this very process")
        << QByteArray::number(QCoreApplication::applicationPid()) + '\n';
}

void TestLocalAccess::aLockNobodyHoldsIsTakenOver()
{
    QFETCH(QByteArray, content);
    const RuntimeDir runtime;
    const QString instance = uniqueInstance(QStringLiteral("lock"));
    QFile lock(Remote::lockPath(instance));
    QVERIFY(lock.open(QIODevice::WriteOnly));
    lock.write(content);
    lock.close();
    {
        Remote::Server server;
        QString error;
        QCOMPARE(server.listen(instance, &error), Remote::Server::Listen::Listening);
        // While it runs, the name is its own.
        Remote::Server second;
        QCOMPARE(second.listen(instance), Remote::Server::Listen::AlreadyRunning);
    }
    // And once it is gone, the next banner's.
    Remote::Server next;
    QCOMPARE(next.listen(instance), Remote::Server::Listen::Listening);
}

void TestLocalAccess::aLockThatIsNotTheUsersIsRefused()
{
    const RuntimeDir runtime;
    const QString instance = uniqueInstance(QStringLiteral("planted"));
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("victim"));
    QVERIFY(QFile::link(target, Remote::lockPath(instance)));
    Remote::Server server;
    QString error;
    QCOMPARE(server.listen(instance, &error), Remote::Server::Listen::Failed);
    QCOMPARE(error, Remote::lockPath(instance) + QStringLiteral(" is a link"));
    // The link was not followed.
    QVERIFY(!QFileInfo::exists(target));
    if (::geteuid() == 0) {
        QVERIFY(QFile::remove(Remote::lockPath(instance)));
        QFile foreign(Remote::lockPath(instance));
        QVERIFY(foreign.open(QIODevice::WriteOnly));
        foreign.close();
        QCOMPARE(::chown(QFile::encodeName(foreign.fileName()).constData(), Nobody, Nobody), 0);
        QCOMPARE(server.listen(instance, &error), Remote::Server::Listen::Failed);
        QCOMPARE(error, Remote::lockPath(instance) + QStringLiteral(" is not a file of this user's"));
    }
}

void TestLocalAccess::aSocketPathTooLongIsRefused()
{
    // A runtime folder deep enough that the longest name's socket does not fit a socket address.
    QTemporaryDir deep;
    const QString folder = deep.filePath(QString(40, u'd'));
    QVERIFY(QDir().mkpath(folder));
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
    const ScopedEnv runtime("XDG_RUNTIME_DIR", QFile::encodeName(folder));
    const QString instance = QString(64, u'n');
    const QString expected = QStringLiteral("the control socket's path is longer than the system allows");
    QVERIFY2(Remote::socketPathProblem(instance).startsWith(expected),
             qPrintable(Remote::socketPathProblem(instance)));
    QVERIFY(Remote::socketPathProblem(QStringLiteral("short")).isEmpty());

    Remote::Server server;
    QString error;
    QCOMPARE(server.listen(instance, &error), Remote::Server::Listen::Failed);
    QVERIFY(error.startsWith(expected));
    // The program says so and starts no banner that a second of the same name could stand beside.
    GlyphFolder glyphs;
    const Finished launch =
        run(QStringLiteral(VANTREL_PROGRAM), {"--instance", instance, "--picture-folder", glyphs.path()});
    QCOMPARE(launch.exitCode, 1);
    QCOMPARE(launch.err, QStringLiteral("vantrel: no control socket for this banner: ") + error + u'\n');
    const Finished ctl = run(QStringLiteral(VANTREL_CTL), {"--instance", instance, "status"});
    QCOMPARE(ctl.exitCode, 1);
    QCOMPARE(ctl.err, QStringLiteral("vantrel-ctl: ") + error + u'\n');
}

void TestLocalAccess::aHandOverTooLongSaysSo()
{
    const RuntimeDir runtime;
    RemoteRun r;
    // Each control character is six bytes in a request: far more than a request may hold.
    const QString text(100'000, QChar(1));
    const Finished launch = run(QStringLiteral(VANTREL_PROGRAM), {"--instance", r.instance, "--text", text});
    QCOMPARE(launch.exitCode, 1);
    QVERIFY2(launch.err.startsWith(QStringLiteral("vantrel: the request is too long for the banner (")),
             qPrintable(launch.err));
    QCOMPARE(r.run.typedText(), QString());
    // A text that fits is handed over whole.
    const QString fits(40'000, QChar(1));
    QCOMPARE(run(QStringLiteral(VANTREL_PROGRAM), {"--instance", r.instance, "--text", fits}).exitCode, 0);
    QCOMPARE(r.run.typedText(), fits);
}

void TestLocalAccess::aClientTurnedAwayHearsWhy()
{
    // A banner with no place left answers as it takes the connection, and closes it: the client's
    // request then finds no one to take it.
    const RuntimeDir runtime;
    const QString instance = uniqueInstance(QStringLiteral("full"));
    const QByteArray path = QFile::encodeName(Remote::socketPath(instance));
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(listener >= 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    QCOMPARE(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    QCOMPARE(::listen(listener, 4), 0);
    const auto closeListener = qScopeGuard([&] {
        ::close(listener);
        ::unlink(path.constData());
    });
    Remote::Connection connection;
    QCOMPARE(connection.open(instance), Remote::Connection::Open::Connected);
    const int accepted = ::accept(listener, nullptr, nullptr);
    QVERIFY(accepted >= 0);
    const QByteArray refusal = Remote::encodeLine(
        Remote::encodeFailure({Remote::Failure::Kind::Busy, QStringLiteral("too many connections")}));
    QCOMPARE(::write(accepted, refusal.constData(), std::size_t(refusal.size())), ssize_t(refusal.size()));
    ::close(accepted);
    QVERIFY(!connection.send(Remote::Request{.command = Remote::Command::WaitPass, .passes = 1}));
    QCOMPARE(connection.errorString(), QStringLiteral("too many connections"));
}

void TestLocalAccess::aBannerSlowToAnswerIsNotSaidToBeGone()
{
    // A banner busy for longer than a launch waits (laying out a long text, say): it takes the
    // connection and the request, and answers too late.
    const RuntimeDir runtime;
    const QString instance = uniqueInstance(QStringLiteral("busy"));
    const QByteArray path = QFile::encodeName(Remote::socketPath(instance));
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(listener >= 0);
    const auto closeListener = qScopeGuard([&] { ::close(listener); });
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    QCOMPARE(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    QCOMPARE(::listen(listener, 4), 0);
    const Finished launch = run(QStringLiteral(VANTREL_PROGRAM), {"--instance", instance, "--text", "late"});
    QCOMPARE(launch.exitCode, 1);
    QCOMPARE(launch.err, QStringLiteral("vantrel: no reply in time\n"));
}

QTEST_MAIN(TestLocalAccess)
#include "tst_localaccess.moc"
