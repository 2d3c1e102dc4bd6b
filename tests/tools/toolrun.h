// SPDX-License-Identifier: MIT
#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>

// One run of the built vantrel-glyphs.
struct Run
{
    // Stays -1 when the tool cannot start, crashes or times out, so a test expecting 0 or 1 fails
    // then.
    int exitCode = -1;
    QString out;
    QStringList outLines;
    QStringList errLines;
};

// Runs the built tool. Without a platform of its own choosing it must still draw headless.
inline Run runTool(const QStringList &arguments, const QProcessEnvironment &environment = {})
{
    QProcess process;
    // An empty environment means inherit the test's own, so a caller changing one variable must
    // pass a full copy.
    QProcessEnvironment env = environment.isEmpty() ? QProcessEnvironment::systemEnvironment() : environment;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(VANTREL_GLYPHS_TOOL), arguments);
    Run run;
    // On a timeout of two minutes, returning destroys the QProcess, which kills the tool; its
    // output is dropped.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    // Blank lines are dropped here, so line counts skip them; out keeps them.
    run.outLines = run.out.split(u'\n', Qt::SkipEmptyParts);
    run.errLines = QString::fromLocal8Bit(process.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
    return run;
}

// An unreadable file and an empty one both give an empty array.
inline QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QStringList filesIn(const QString &path)
{
    return QDir(path).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}
