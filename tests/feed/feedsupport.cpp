// SPDX-License-Identifier: MIT
#include "feedsupport.h"

#include <QSaveFile>
#include <QTest>

#include <csignal>

// Runs the feeder as a child process with an environment of its own and gathers what it prints.
// start() clears the results of the previous run and launches it; run() and signal() wait for its
// end and fill out, while errors grows during the run. The waits use qWaitFor(), which keeps the
// test's event loop turning, so servers in the test process can answer meanwhile.
FeederRun::FeederRun(const QString &cacheHome, const QString &runtimeDir)
    : m_environment(QProcessEnvironment::systemEnvironment())
{
    m_environment.insert(QStringLiteral("XDG_CACHE_HOME"), cacheHome);
    if (!runtimeDir.isEmpty())
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    // Only the loopback servers of the test are to be reached, and directly.
    for (const char *proxy :
         {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        m_environment.remove(QString::fromLatin1(proxy));
    QObject::connect(&m_process, &QProcess::readyReadStandardError, [this] { readError(); });
}

FeederRun::~FeederRun()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(10'000);
    }
}

// Lines are split at '\n', and a piece without one waits in m_partial for its rest: after
// "one\ntw", errors gains "one" and "tw" is kept.
void FeederRun::readError()
{
    m_partial += m_process.readAllStandardError();
    qsizetype nl;
    while ((nl = m_partial.indexOf('\n')) >= 0) {
        errors.append(QString::fromUtf8(m_partial.left(nl)));
        m_partial.remove(0, nl + 1);
    }
}

void FeederRun::start(const QStringList &arguments)
{
    out.clear();
    errors.clear();
    m_process.setProcessEnvironment(m_environment);
    m_process.start(QStringLiteral(VANTREL_FEED), arguments);
    m_process.waitForStarted(10'000);
}

int FeederRun::run(const QStringList &arguments, int boundMs)
{
    start(arguments);
    if (!QTest::qWaitFor([this] { return m_process.state() == QProcess::NotRunning; }, boundMs)) {
        m_process.kill();
        m_process.waitForFinished(10'000);
        // A run that was killed here or crashed gives -1, which no exit status of a Unix process
        // can be.
        return -1;
    }
    out = m_process.readAllStandardOutput();
    readError();
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

bool FeederRun::waitForErrors(const QString &text, int count, int boundMs)
{
    return QTest::qWaitFor(
        [&] {
            readError();
            return errors.filter(text).size() >= count;
        },
        boundMs);
}

bool FeederRun::waitForError(const QString &text, int boundMs)
{
    return waitForErrors(text, 1, boundMs);
}

int FeederRun::terminate(int boundMs)
{
    return signal(SIGTERM, boundMs);
}

int FeederRun::signal(int number, int boundMs)
{
    ::kill(pid_t(m_process.processId()), number);
    if (!QTest::qWaitFor([this] { return m_process.state() == QProcess::NotRunning; }, boundMs)) {
        m_process.kill();
        m_process.waitForFinished(10'000);
        return -1;
    }
    out = m_process.readAllStandardOutput();
    readError();
    // Death by the signal itself is no NormalExit and gives -1; a 0 thus shows that the program
    // handled the signal and exited normally.
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

void writeFeed(const QString &path, const QString &title)
{
    // QSaveFile writes a temporary file and renames it over path in commit(), so a reader sees the
    // old feed or the new one. The title goes in unescaped: it must hold no quote or backslash.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write(R"({"version":"https://jsonfeed.org/version/1.1","items":[{"title":")" + title.toUtf8() +
               "\"}]}");
    if (!file.commit())
        qFatal("cannot write %s", qPrintable(path));
}
