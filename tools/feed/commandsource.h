// SPDX-License-Identifier: MIT
#pragma once

#include "feed/source.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <sys/types.h>

namespace Feed {

// A command's standard output, one item, run by /bin/sh afresh each time the feeder asks: with
// nothing on its standard input, within --timeout and --max-size, one run at a time, in a process
// group of its own that is ended with the run.
class CommandSource : public Source
{
    Q_OBJECT

public:
    CommandSource(SourceConfig config, const Options &options, QObject *parent = nullptr);
    ~CommandSource() override;

    void start() override {}
    bool runsPerPass() const override { return true; }
    void run() override;
    bool isRunning() const override { return m_process != nullptr; }
    // Ends every run under way, with all it started; safe in any thread, at any time.
    static void endAllRuns();
    // How long the last run took; 0 before the first.
    qint64 lastRunMs() const { return m_lastRunMs; }

private:
    void finished();
    void end(QProcess *process);
    void killGroup();

    QPointer<QProcess> m_process;
    QByteArray m_output;
    QByteArray m_errors; // the first few hundred bytes of standard error
    pid_t m_group = 0;   // the run's process group
    bool m_tooLarge = false;
    bool m_timedOut = false;
    QTimer m_limit;
    QElapsedTimer m_clock;
    qint64 m_lastRunMs = 0;
};

} // namespace Feed
