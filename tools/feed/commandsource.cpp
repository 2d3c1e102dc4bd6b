// SPDX-License-Identifier: MIT
#include "feed/commandsource.h"

#include "feed/feedtext.h"
#include "feed/log.h"

namespace Feed {

// Runs the configured shell command and turns its output into one item or a failure. run() starts
// the process and the time limit, the output gathers in m_output, and finished() judges the result
// and calls succeed() or fail(). Passing either limit sets a flag and kills the process, so those
// cases also end in finished(). A non-null m_process marks a run in progress, and end() clears it
// on every way out.
CommandSource::CommandSource(SourceConfig config, const Options &options, QObject *parent)
    : Source(std::move(config), options, parent)
{
    m_limit.setSingleShot(true);
    connect(&m_limit, &QTimer::timeout, this, [this] {
        m_timedOut = true;
        if (m_process)
            m_process->kill();
    });
}

CommandSource::~CommandSource()
{
    if (m_process) {
        // Disconnected first, so that the kill can't call back into an object being destroyed. The
        // wait gives the process up to a second to end before its QProcess goes.
        disconnect(m_process, nullptr, this, nullptr);
        m_process->kill();
        m_process->waitForFinished(1000);
    }
}

void CommandSource::run()
{
    if (m_process)
        return;
    auto *process = new QProcess(this);
    m_process = process;
    m_output.clear();
    m_tooLarge = m_timedOut = false;
    process->setStandardInputFile(QProcess::nullDevice());
    process->setReadChannel(QProcess::StandardOutput);
    connect(process, &QProcess::readyReadStandardOutput, this, [this, process] {
        const QByteArray bytes = process->readAllStandardOutput();
        if (m_tooLarge)
            return;
        // Output of exactly maxBytes passes. With a limit of 1000, 900 bytes held and 200 arriving
        // make 1100, so all of it is discarded and the command killed. Chunks that still arrive
        // are read and thrown away.
        if (m_output.size() + bytes.size() > m_options.maxBytes) {
            m_tooLarge = true;
            m_output.clear();
            process->kill();
            return;
        }
        m_output.append(bytes);
    });
    connect(process, &QProcess::finished, this, &CommandSource::finished);
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        // A process that never started emits no finished signal, so the run has to be ended here.
        // Other errors, such as a crash, are left to finished().
        if (error == QProcess::FailedToStart) {
            end(process);
            fail(QStringLiteral("cannot start /bin/sh: %1").arg(process->errorString()));
        }
    });
    m_clock.start();
    m_limit.start(m_options.timeoutMs);
    process->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), config().address});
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
    const QByteArray errors = process->readAllStandardError();
    const QProcess::ExitStatus status = process->exitStatus();
    const int code = process->exitCode();
    end(process);
    Log::info(QStringLiteral("%1: ran in %2 ms").arg(name()).arg(m_lastRunMs));
    // The two limits are checked before the exit status, since a killed process would otherwise be
    // reported as crashed.
    if (m_timedOut)
        return fail(QStringLiteral("did not finish within %1 ms").arg(m_options.timeoutMs));
    if (m_tooLarge)
        return fail(QStringLiteral("wrote more than %1 bytes").arg(m_options.maxBytes));
    if (status != QProcess::NormalExit)
        return fail(QStringLiteral("crashed"));
    if (code != 0) {
        // At most 512 bytes of standard error are quoted: status 3 with "no route" becomes "exit
        // status 3: no route".
        const QString said = cleanText(QString::fromLocal8Bit(errors.left(512)), Markup::Plain);
        return fail(said.isEmpty() ? QStringLiteral("exit status %1").arg(code)
                                   : QStringLiteral("exit status %1: %2").arg(code).arg(said));
    }
    // UTF-8 where it is, one 8-bit character a byte otherwise, as the banner reads a file.
    const QString text =
        cleanText(strictUtf8(m_output).value_or(QString::fromLatin1(m_output)), Markup::Plain);
    m_output.clear();
    // A command that prints nothing, or nothing that survives cleaning, succeeds with an empty
    // list.
    succeed(text.isEmpty() ? QStringList() : QStringList{text});
}

} // namespace Feed
