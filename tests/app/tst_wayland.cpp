// SPDX-License-Identifier: MIT
#include "remote/messages.h"
#include "support/glyphfolder.h"
#include "support/remoteclient.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

#include <optional>
#include <variant>

namespace {

// Not "vantrel-...": weston locks "<socket>.lock" beside it, where the banner keeps its own lock.
const QString SocketName = QStringLiteral("weston-for-vantrel");
const QString Instance = QStringLiteral("wayland");
const QString Text = QStringLiteral("Wayland");
// Waits only decide failure; a healthy run answers in a fraction of these.
constexpr int AnswerMs = 30'000;
constexpr int PassesMs = 120'000;

// A compositor or banner left behind by a test that was killed would run on for good.
void endWithTheTest(QProcess &process)
{
#ifdef Q_OS_LINUX
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
#else
    Q_UNUSED(process);
#endif
}

struct Reply
{
    int exitCode = -1;
    Remote::Status status; // a default one where vantrel-ctl printed none
    QString error;
};

// What vantrel-ctl printed, read as the banner's clients read a status.
Remote::Status statusOf(const QByteArray &output)
{
    return statusIn(QJsonDocument::fromJson(output).object());
}

// A window's place as a failure message shows it.
QByteArray described(const std::optional<Remote::WindowPlace> &window)
{
    if (!window)
        return "no window";
    const auto coordinate = [](std::optional<int> c) {
        return c ? QString::number(*c) : QStringLiteral("?");
    };
    return QStringLiteral("%1x%2 at %3,%4 on %5%6%7")
        .arg(window->width)
        .arg(window->height)
        .arg(coordinate(window->x), coordinate(window->y), window->screen,
             window->onTop ? QStringLiteral(", on top") : QString(),
             window->docked.isEmpty() ? QString() : QStringLiteral(", docked at ") + window->docked)
        .toLocal8Bit();
}

} // namespace

// The program under a Wayland compositor with no X server beside it, where a window can neither
// learn nor choose where it stands: it must still start, scroll, shrink and restore, and stay
// quiet while its keep-on-screen watchdog ticks; asked for a place, it says it cannot give one
// and claims none. With XWayland beside the compositor, a window asked for a place goes there.
class TestWayland : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void itStartsAndScrolls();
    void itShrinksAndRestoresWhileScrolling();
    void itPrintsNothingOnceRunning();
    void placementIsRefusedWithoutX_data();
    void placementIsRefusedWithoutX();
    void placingCommandsAreRefused_data();
    void placingCommandsAreRefused();
    void statusClaimsNoPlace();
    void placementGoesThroughXWayland();

private:
    Reply ctl(const QStringList &arguments, int timeoutMs = AnswerMs);
    QString programOutput() const;
    QString westonLog() const;
    // The reason with all that both processes printed, for a failure's message.
    QByteArray why(const QString &what) const;

    QTemporaryDir m_runtime;
    QTemporaryDir m_config;
    QProcessEnvironment m_environment;
    GlyphFolder m_glyphs;
    QProcess m_weston;
    QProcess m_program;
    QString m_startupOutput;
};

void TestWayland::initTestCase()
{
    const QString weston = QStandardPaths::findExecutable(QStringLiteral("weston"));
    if (weston.isEmpty())
        QSKIP("weston is not installed (Debian package weston): the run under Wayland is skipped");
    const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));
    if (platforms.entryList({QStringLiteral("*qwayland*")}, QDir::Files).isEmpty())
        QSKIP("Qt's Wayland platform is not installed (Debian package qt6-wayland): the run is skipped");

    QVERIFY(m_runtime.isValid() && m_config.isValid() && m_glyphs.isValid());
    // Wayland clients refuse a runtime folder that others may enter.
    QVERIFY(QFile::setPermissions(m_runtime.path(),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    m_environment = QProcessEnvironment::systemEnvironment();
    // No X server to fall back on, even when the suite itself runs under one.
    m_environment.remove(QStringLiteral("DISPLAY"));
    m_environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // Debugging switches make any program chatty, and the run's silence is part of the test.
    for (const char *chatty : {"QT_LOGGING_RULES", "QT_DEBUG_PLUGINS", "WAYLAND_DEBUG"})
        m_environment.remove(QString::fromLatin1(chatty));
    m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());

    endWithTheTest(m_weston);
    m_weston.setProcessEnvironment(m_environment);
    m_weston.setProcessChannelMode(QProcess::MergedChannels);
    m_weston.setStandardOutputFile(m_runtime.filePath(QStringLiteral("weston.out")));
    m_weston.start(weston, {"--backend=headless-backend.so", "--use-pixman", "--width=1280", "--height=1024",
                            "--idle-time=0", "--no-config", "--socket=" + SocketName,
                            "--log=" + m_runtime.filePath(QStringLiteral("weston.log"))});
    QVERIFY2(m_weston.waitForStarted(AnswerMs), qPrintable(m_weston.errorString()));
    const QString socket = m_runtime.filePath(SocketName);
    QVERIFY(QTest::qWaitFor([&] { return QFile::exists(socket) || m_weston.state() == QProcess::NotRunning; },
                            AnswerMs));
    QVERIFY2(m_weston.state() == QProcess::Running, why(QStringLiteral("weston did not start")).constData());

    m_environment.insert(QStringLiteral("WAYLAND_DISPLAY"), SocketName);
    // Wayland and nothing else: no fallback that would hide a failure to connect.
    m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    endWithTheTest(m_program);
    m_program.setProcessEnvironment(m_environment);
    m_program.setProcessChannelMode(QProcess::MergedChannels);
    m_program.setStandardOutputFile(m_runtime.filePath(QStringLiteral("vantrel.out")));
    // 100 ms a frame: a pass lasts seconds, so the half-second watchdog ticks many times in each.
    m_program.start(QStringLiteral(VANTREL_PROGRAM), {"--picture-folder", m_glyphs.path(), "--text", Text,
                                                      "--speed", "5", "--start", "--instance", Instance});
    QVERIFY2(m_program.waitForStarted(AnswerMs), qPrintable(m_program.errorString()));
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     if (m_program.state() == QProcess::NotRunning)
                         return true;
                     if (ctl({"status"}).exitCode == 0)
                         return true;
                     QThread::msleep(50);
                     return false;
                 },
                 AnswerMs),
             why(QStringLiteral("the program never answered")).constData());
    QVERIFY2(m_program.state() == QProcess::Running, why(QStringLiteral("the program ended")).constData());
}

void TestWayland::cleanupTestCase()
{
    for (QProcess *process : {&m_program, &m_weston}) {
        if (process->state() == QProcess::NotRunning)
            continue;
        // weston ends the shell clients it started only when it is asked to stop, not killed.
        process->terminate();
        if (!process->waitForFinished(AnswerMs)) {
            process->kill();
            process->waitForFinished(AnswerMs);
        }
    }
}

void TestWayland::itStartsAndScrolls()
{
    const Reply before = ctl({"status"});
    QCOMPARE(before.exitCode, 0);
    QCOMPARE(before.status.running, true);
    QCOMPARE(before.status.prepared, Text);
    const Reply waited = ctl({"wait-pass", "2"}, PassesMs);
    QVERIFY2(waited.exitCode == 0, why(waited.error).constData());
    const Reply after = ctl({"status"});
    QCOMPARE(after.status.running, true);
    QVERIFY2(after.status.pass >= before.status.pass + 2,
             QJsonDocument(Remote::encodeStatus(after.status)).toJson(QJsonDocument::Compact).constData());
    // Whatever Qt says while the window first maps is allowed; from here on the run is quiet.
    m_startupOutput = programOutput();
    if (!m_startupOutput.isEmpty())
        qInfo().noquote() << "printed while starting:" << m_startupOutput;
}

void TestWayland::itShrinksAndRestoresWhileScrolling()
{
    for (const bool compact : {true, false}) {
        const Reply changed = ctl({compact ? "shrink" : "restore"});
        QVERIFY2(changed.exitCode == 0, why(changed.error).constData());
        const Reply status = ctl({"status"});
        QCOMPARE(status.status.compact, compact);
        QCOMPARE(status.status.running, true);
        const Reply waited = ctl({"wait-pass", "1"}, PassesMs);
        QVERIFY2(waited.exitCode == 0, why(waited.error).constData());
    }
}

void TestWayland::itPrintsNothingOnceRunning()
{
    // Several passes of seconds each have gone by, each spanning many watchdog ticks: a watchdog
    // at odds with the platform, or Qt refusing what it asks, would have warned by now.
    QVERIFY2(m_program.state() == QProcess::Running, why(QStringLiteral("the program ended")).constData());
    const QString output = programOutput();
    QVERIFY2(output == m_startupOutput,
             qPrintable(QStringLiteral("printed while running:\n") + output.mid(m_startupOutput.size())));
}

void TestWayland::placementIsRefusedWithoutX_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("option");   // the one the refusal names
    QTest::addColumn<bool>("deadDisplay"); // DISPLAY names an X server that is not there
    QTest::newRow("dock") << QStringList{"--dock", "bottom"} << "--dock" << false;
    QTest::newRow("at") << QStringList{"--at", "top-right"} << "--at" << false;
    QTest::newRow("position") << QStringList{"--position", "10,20"} << "--position" << false;
    QTest::newRow("a monitor") << QStringList{"--screen", "1"} << "--screen" << false;
    QTest::newRow("on top") << QStringList{"--on-top"} << "--on-top" << false;
    QTest::newRow("docked along an edge of a monitor")
        << QStringList{"--on-top", "--at", "left", "--dock", "top", "--screen", "1"} << "--dock" << false;
    QTest::newRow("dock, no X server at DISPLAY") << QStringList{"--dock", "bottom"} << "--dock" << true;
    QTest::newRow("on top, no X server at DISPLAY") << QStringList{"--on-top"} << "--on-top" << true;
}

void TestWayland::placementIsRefusedWithoutX()
{
    QFETCH(QStringList, options);
    QFETCH(QString, option);
    QFETCH(bool, deadDisplay);
    QProcessEnvironment environment = m_environment;
    QString display;
    if (deadDisplay) {
        // A display number no X server of this machine holds.
        int number = 97;
        while (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)) ||
               QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
            ++number;
        display = QStringLiteral(":%1").arg(number);
        environment.insert(QStringLiteral("DISPLAY"), display);
    }
    QProcess program;
    program.setProcessEnvironment(environment);
    endWithTheTest(program);
    program.start(QStringLiteral(VANTREL_PROGRAM),
                  QStringList{"--picture-folder", m_glyphs.path(), "--instance", "placed"} + options);
    QVERIFY(program.waitForFinished(AnswerMs));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    QCOMPARE(
        QString::fromLocal8Bit(program.readAllStandardError()),
        QStringLiteral("vantrel: %1: placing windows needs X11, and this Wayland session has no X server "
                       "(%2)\n")
            .arg(option, deadDisplay ? QStringLiteral("none answers at DISPLAY \"%1\"").arg(display)
                                     : QStringLiteral("DISPLAY is not set")));
}

void TestWayland::placingCommandsAreRefused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("on top") << QStringList{"on-top", "on"} << 1;
    QTest::newRow("dock") << QStringList{"dock", "bottom"} << 1;
    QTest::newRow("at") << QStringList{"at", "top-right"} << 1;
    QTest::newRow("move") << QStringList{"move", "10", "20"} << 1;
    // Nothing to place: what it asks for holds already.
    QTest::newRow("not on top") << QStringList{"on-top", "off"} << 0;
    QTest::newRow("not docked") << QStringList{"dock", "off"} << 0;
}

void TestWayland::placingCommandsAreRefused()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    const Reply reply = ctl(arguments);
    QCOMPARE(reply.exitCode, exitCode);
    QCOMPARE(reply.error, exitCode == 0
                              ? QString()
                              : QStringLiteral("vantrel-ctl: placing windows needs X11, and this banner "
                                               "runs on Wayland without XWayland\n"));
}

void TestWayland::statusClaimsNoPlace()
{
    // A second launch hands its place over as a command, refused alike.
    QProcess launch;
    launch.setProcessEnvironment(m_environment);
    launch.start(QStringLiteral(VANTREL_PROGRAM), {"--instance", Instance, "--dock", "top", "--on-top"});
    QVERIFY(launch.waitForFinished(AnswerMs));
    QCOMPARE(launch.exitCode(), 1);
    QVERIFY(QString::fromLocal8Bit(launch.readAllStandardError())
                .startsWith(QStringLiteral("vantrel: placing windows needs X11")));
    // What holds: a window of a size, on a monitor, neither docked nor above the others, at a place
    // only the compositor knows.
    const std::optional<Remote::WindowPlace> window = ctl({"status"}).status.window;
    QVERIFY2(window && !window->x && !window->y, described(window).constData());
    QVERIFY(window->width > 0);
    QVERIFY(!window->screen.isEmpty());
    QCOMPARE(window->onTop, false);
    QVERIFY(window->docked.isEmpty());
}

void TestWayland::placementGoesThroughXWayland()
{
    const QString weston = QStandardPaths::findExecutable(QStringLiteral("weston"));
    if (QStandardPaths::findExecutable(QStringLiteral("Xwayland")).isEmpty())
        QSKIP("Xwayland is not installed (Debian package xwayland)");
    // A compositor of its own that runs an X server for its X clients, and says on which display.
    QProcess compositor;
    endWithTheTest(compositor);
    QProcessEnvironment environment = m_environment;
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    compositor.setProcessEnvironment(environment);
    compositor.setProcessChannelMode(QProcess::MergedChannels);
    const QString log = m_runtime.filePath(QStringLiteral("weston-x.log"));
    compositor.start(weston, {"--backend=headless-backend.so", "--use-pixman", "--width=1280",
                              "--height=1024", "--idle-time=0", "--no-config", "--xwayland",
                              "--socket=weston-x-for-vantrel", "--log=" + log});
    QProcess program;
    QString display;
    const auto stop = [&] {
        // Asked, not killed: the compositor takes its X server, socket and lock with it.
        for (QProcess *process : {&program, &compositor}) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->terminate();
            if (!process->waitForFinished(AnswerMs)) {
                process->kill();
                process->waitForFinished(AnswerMs);
            }
        }
    };
    const auto stopOnFailure = qScopeGuard(stop);
    const QRegularExpression listening(QStringLiteral("xserver listening on display (:\\d+)"));
    QVERIFY(QTest::qWaitFor(
        [&] {
            QFile file(log);
            if (file.open(QIODevice::ReadOnly))
                display = listening.match(QString::fromLocal8Bit(file.readAll())).captured(1);
            return !display.isEmpty() || compositor.state() == QProcess::NotRunning;
        },
        AnswerMs));
    QVERIFY2(!display.isEmpty(), "weston started no X server");

    // Wayland asked for, and a strip to dock: it goes through XWayland, and says so once.
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("weston-x-for-vantrel"));
    environment.insert(QStringLiteral("DISPLAY"), display);
    program.setProcessEnvironment(environment);
    endWithTheTest(program);
    program.start(QStringLiteral(VANTREL_PROGRAM),
                  {"--picture-folder", m_glyphs.path(), "--instance", "xwayland", "--dock", "bottom"});
    Remote::WindowPlace window;
    QVERIFY(QTest::qWaitFor(
        [&] {
            QProcess status;
            status.setProcessEnvironment(environment);
            status.start(QStringLiteral(VANTREL_CTL), {"--instance", "xwayland", "status"});
            status.waitForFinished(AnswerMs);
            window = statusOf(status.readAllStandardOutput()).window.value_or(Remote::WindowPlace{});
            return (window.docked == u"bottom" && window.y.value_or(0) + window.height == 1024) ||
                   program.state() == QProcess::NotRunning;
        },
        AnswerMs));
    const QString said = QString::fromLocal8Bit(program.readAllStandardError());
    QVERIFY2(program.state() == QProcess::Running, qPrintable(said));
    QCOMPARE(window.height, 26);
    QCOMPARE(said, QStringLiteral("vantrel: placing windows needs X11; using XWayland\n"));

    // Docked elsewhere while shown, it stands where the compositor keeps it, and says that place,
    // whether or not the compositor moved it.
    if (!QStandardPaths::findExecutable(QStringLiteral("xwininfo")).isEmpty()) {
        QProcess dock;
        dock.setProcessEnvironment(environment);
        dock.start(QStringLiteral(VANTREL_CTL), {"--instance", "xwayland", "dock", "top"});
        QVERIFY(dock.waitForFinished(AnswerMs));
        QCOMPARE(dock.exitCode(), 0);
        const QRegularExpression absoluteY(QStringLiteral("Absolute upper-left Y: +(-?\\d+)"));
        QString said;
        QString held;
        const bool truthful = QTest::qWaitFor(
            [&] {
                QProcess status;
                status.setProcessEnvironment(environment);
                status.start(QStringLiteral(VANTREL_CTL), {"--instance", "xwayland", "status"});
                status.waitForFinished(AnswerMs);
                const std::optional<Remote::WindowPlace> now =
                    statusOf(status.readAllStandardOutput()).window;
                said = QString::fromUtf8(described(now));
                QProcess info;
                info.setProcessEnvironment(environment);
                info.start(QStringLiteral("xwininfo"), {"-name", "Vantrel [xwayland] - Stopped"});
                info.waitForFinished(AnswerMs);
                held = absoluteY.match(QString::fromLocal8Bit(info.readAllStandardOutput())).captured(1);
                const Remote::WindowPlace place = now.value_or(Remote::WindowPlace{});
                const bool docked = place.docked == u"top";
                return !held.isEmpty() && place.y.value_or(0) == held.toInt() &&
                       docked == (held.toInt() == 0);
            },
            AnswerMs);
        QVERIFY2(truthful, qPrintable(said + QStringLiteral(" while the X server has it at y ") + held));
    }

    const QString socket = QStringLiteral("/tmp/.X11-unix/X") + display.mid(1);
    QVERIFY(QFile::exists(socket));
    stop();
    QVERIFY2(!QFile::exists(socket), qPrintable(socket + QStringLiteral(" was left behind")));
}

Reply TestWayland::ctl(const QStringList &arguments, int timeoutMs)
{
    QProcess process;
    process.setProcessEnvironment(m_environment);
    process.start(QStringLiteral(VANTREL_CTL), QStringList{"--instance", Instance} + arguments);
    Reply reply;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(AnswerMs);
        reply.error = QStringLiteral("vantrel-ctl %1 gave no answer").arg(arguments.join(u' '));
        return reply;
    }
    reply.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    reply.status = statusOf(process.readAllStandardOutput());
    reply.error = QString::fromLocal8Bit(process.readAllStandardError());
    return reply;
}

QString TestWayland::programOutput() const
{
    QFile file(m_runtime.filePath(QStringLiteral("vantrel.out")));
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

QString TestWayland::westonLog() const
{
    QString log;
    for (const char *name : {"weston.out", "weston.log"}) {
        QFile file(m_runtime.filePath(QString::fromLatin1(name)));
        if (file.open(QIODevice::ReadOnly))
            log += QString::fromLocal8Bit(file.readAll());
    }
    return log;
}

QByteArray TestWayland::why(const QString &what) const
{
    return QStringLiteral("%1\n--- vantrel printed:\n%2\n--- weston printed:\n%3")
        .arg(what, programOutput(), westonLog())
        .toLocal8Bit();
}

QTEST_GUILESS_MAIN(TestWayland)
#include "tst_wayland.moc"
