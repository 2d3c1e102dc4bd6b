// SPDX-License-Identifier: MIT
#pragma once

#include "feed/source.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QTimer>

namespace Feed {

// A command's standard output, one item, run by /bin/sh afresh each time the feeder asks: with
// nothing on its standard input, within --timeout and --max-size, one run at a time.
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
    // How long the last run took; 0 before the first.
    qint64 lastRunMs() const { return m_lastRunMs; }

private:
    void finished();
    void end(QProcess *process);

    QPointer<QProcess> m_process;
    QByteArray m_output;
    bool m_tooLarge = false;
    bool m_timedOut = false;
    QTimer m_limit;
    QElapsedTimer m_clock;
    qint64 m_lastRunMs = 0;
};

} // namespace Feed
