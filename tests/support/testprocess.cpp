// SPDX-License-Identifier: MIT
#include "support/testprocess.h"

#include <QTest>

// Waits for, diagnoses and retries the programs a test runs. finish() spins the event loop until
// the process stops and kills it past the bound; the second wait lets a killed process be reaped
// before its status and output are read. whyNotUp() supplies the reasons that startOrRetryOnce()
// prints for a process.
Finished finish(QProcess &process, int boundMs)
{
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, boundMs))
        process.kill();
    process.waitForFinished(10'000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

QString whyNotUp(QProcess &process)
{
    // The order matters: a program that never started has no meaningful exit status, so that case
    // is ruled out before crash and exit code are looked at.
    QString why;
    if (process.state() != QProcess::NotRunning)
        why = QStringLiteral("still running, not answering");
    else if (process.error() == QProcess::FailedToStart)
        why = QStringLiteral("could not be started: %1").arg(process.errorString());
    else if (process.exitStatus() == QProcess::CrashExit)
        why = QStringLiteral("crashed");
    else
        why = QStringLiteral("exited with status %1").arg(process.exitCode());
    // What it wrote so far, on both channels or, when they are merged, the one.
    QByteArray output = process.readAllStandardOutput();
    if (process.processChannelMode() != QProcess::MergedChannels)
        output += process.readAllStandardError();
    output = output.trimmed();
    if (!output.isEmpty())
        why += QStringLiteral("; it wrote:\n") + QString::fromLocal8Bit(output);
    return why;
}

bool startOrRetryOnce(const QString &what, const std::function<bool(QString *why)> &start)
{
    // The text is the suffix for the warning, so the second failure reads "did not come up again".
    for (const char *attempt : {"", " again"}) {
        QString why;
        if (start(&why))
            return true;
        qWarning("%s did not come up%s: %s", qPrintable(what), attempt, qPrintable(why));
    }
    return false;
}
