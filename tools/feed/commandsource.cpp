// SPDX-License-Identifier: MIT
#include "feed/commandsource.h"

#include "feed/feedtext.h"
#include "feed/log.h"

#include <array>
#include <atomic>
#include <csignal>
#include <unistd.h>

namespace Feed {

namespace {

// What a failed run said on its standard error that goes into its line; the rest is read and
// dropped as it comes.
constexpr qsizetype KeptErrorBytes = 512;

// The groups of the runs under way, for the end of the program however it comes.
std::array<std::atomic<pid_t>, 64> runningGroups{};

void remember(pid_t group)
{
    for (std::atomic<pid_t> &slot : runningGroups) {
        pid_t none = 0;
        if (slot.compare_exchange_strong(none, group))
            return;
    }
}

void forget(pid_t group)
{
    for (std::atomic<pid_t> &slot : runningGroups) {
        pid_t held = group;
        if (slot.compare_exchange_strong(held, 0))
            return;
    }
}

} // namespace

void CommandSource::endAllRuns()
{
    for (const std::atomic<pid_t> &slot : runningGroups) {
        if (const pid_t group = slot.load(); group > 0)
            ::kill(-group, SIGKILL);
    }
}

CommandSource::CommandSource(SourceConfig config, const Options &options, QObject *parent)
    : Source(std::move(config), options, parent)
{
    m_limit.setSingleShot(true);
    connect(&m_limit, &QTimer::timeout, this, [this] {
        m_timedOut = true;
        killGroup();
    });
}

CommandSource::~CommandSource()
{
    if (m_process) {
        disconnect(m_process, nullptr, this, nullptr);
        killGroup();
        forget(m_group);
        m_process->waitForFinished(1000);
    }
}

void CommandSource::killGroup()
{
    // The shell is the leader of a group of its own, and whatever it started is in it: the
    // command itself, a pipeline, what runs in the background.
    if (m_group > 0)
        ::kill(-m_group, SIGKILL);
}

void CommandSource::run()
{
    if (m_process)
        return;
    auto *process = new QProcess(this);
    m_process = process;
    m_output.clear();
    m_errors.clear();
    m_tooLarge = m_timedOut = false;
    m_group = 0;
    process->setStandardInputFile(QProcess::nullDevice());
    process->setChildProcessModifier([] { ::setpgid(0, 0); });
    process->setReadChannel(QProcess::StandardOutput);
    connect(process, &QProcess::readyReadStandardOutput, this, [this, process] {
        const QByteArray bytes = process->readAllStandardOutput();
        if (m_tooLarge)
            return;
        if (m_output.size() + bytes.size() > m_options.maxBytes) {
            m_tooLarge = true;
            m_output.clear();
            killGroup();
            return;
        }
        m_output.append(bytes);
    });
    connect(process, &QProcess::readyReadStandardError, this, [this, process] {
        const QByteArray bytes = process->readAllStandardError();
        m_errors.append(bytes.left(KeptErrorBytes - m_errors.size()));
    });
    connect(process, &QProcess::finished, this, &CommandSource::finished);
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            end(process);
            fail(QStringLiteral("cannot start /bin/sh: %1").arg(process->errorString()));
        }
    });
    m_clock.start();
    m_limit.start(m_options.timeoutMs);
    process->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), config().address});
    if (m_process == process) {
        m_group = pid_t(process->processId());
        remember(m_group);
    }
}

// Called before the result is reported, so that isRunning() is already false when succeed() or
// fail() runs. The process is deleted later because this runs inside one of its own signals.
void CommandSource::end(QProcess *process)
{
    m_limit.stop();
    m_lastRunMs = m_clock.elapsed();
    m_process.clear();
    process->deleteLater();
}

void CommandSource::finished()
{
    QProcess *process = m_process;
    if (!process)
        return;
    m_output.append(m_tooLarge ? QByteArray() : process->readAllStandardOutput());
    m_errors.append(process->readAllStandardError().left(KeptErrorBytes - m_errors.size()));
    const QByteArray errors = std::exchange(m_errors, QByteArray());
    const QProcess::ExitStatus status = process->exitStatus();
    const int code = process->exitCode();
    // What the command left running in the background belongs to its run, which is over.
    killGroup();
    forget(std::exchange(m_group, 0));
    end(process);
    Log::info(QStringLiteral("%1: ran in %2 ms").arg(name()).arg(m_lastRunMs));
    if (m_timedOut)
        return fail(QStringLiteral("did not finish within %1 ms").arg(m_options.timeoutMs));
    if (m_tooLarge)
        return fail(QStringLiteral("wrote more than %1 bytes").arg(m_options.maxBytes));
    if (status != QProcess::NormalExit)
        return fail(QStringLiteral("crashed"));
    if (code != 0) {
        const QString said = cleanText(QString::fromLocal8Bit(errors), Markup::Plain);
        return fail(said.isEmpty() ? QStringLiteral("exit status %1").arg(code)
                                   : QStringLiteral("exit status %1: %2").arg(code).arg(said));
    }
    // UTF-8 where it is, one 8-bit character a byte otherwise, as the banner reads a file.
    const QString text =
        cleanText(strictUtf8(m_output).value_or(QString::fromLatin1(m_output)), Markup::Plain);
    m_output.clear();
    succeed(text.isEmpty() ? QStringList() : QStringList{text});
}

} // namespace Feed
