// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <functional>

// How a program the test ran ended, and what it wrote.
struct Finished
{
    int exitCode = -1; // -1 when it crashed or had to be killed
    QString out;
    QString err;
};

// Waits for process to end, keeping this thread's event loop running meanwhile (a banner of this
// process may have to answer it); one still running past the bound is killed.
Finished finish(QProcess &process, int boundMs = 30'000);

// Why a program the test started is not serving, for a failure message: its exit status, or that
// it still runs, and what it has written that nobody read yet.
QString whyNotUp(QProcess &process);

// Brings up one of the test's own servers: start says whether it came up and, when not, why. On a
// busy machine a start can miss its bound, so a failed one is tried once more; each failure is
// warned with its reason, under what the server is. False when both failed.
bool startOrRetryOnce(const QString &what, const std::function<bool(QString *why)> &start);
