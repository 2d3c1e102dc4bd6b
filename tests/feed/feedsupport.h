// SPDX-License-Identifier: MIT
#pragma once

#include "support/testservers.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

// A run of vantrel-feed, with a cache of the test's own and no proxy.
class FeederRun
{
public:
    explicit FeederRun(const QString &cacheHome, const QString &runtimeDir = {});
    ~FeederRun();

    void setEnvironment(const QString &name, const QString &value) { m_environment.insert(name, value); }
    // Runs it to its end, spinning the event loop; its exit code, or -1 when it had to be killed.
    int run(const QStringList &arguments, int boundMs = 30'000);
    // Starts it and leaves it running.
    void start(const QStringList &arguments);
    // Waits until standard error has a line that contains text; false when the bound passed first.
    bool waitForError(const QString &text, int boundMs = 30'000);
    // Waits for the lines on standard error that contain text to number count.
    bool waitForErrors(const QString &text, int count, int boundMs = 30'000);
    // SIGTERM (or another signal), then its exit code.
    int terminate(int boundMs = 10'000);
    int signal(int number, int boundMs = 10'000);
    qint64 processId() const { return m_process.processId(); }
    void kill()
    {
        m_process.kill();
        m_process.waitForFinished(10'000);
    }

    QByteArray out;
    QStringList errors; // standard error, line by line

private:
    void readError();

    QProcess m_process;
    QProcessEnvironment m_environment;
    QByteArray m_partial;
};

// A JSON feed of one item with this title, written whole at path, as a server publishes a new one.
void writeFeed(const QString &path, const QString &title);
