// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

// A file the tool reads whole (a font, a licence), or why not.
struct FileContents
{
    enum class Refusal { None, Unreadable, Folder, Pipe, TooLarge };
    QByteArray bytes;
    Refusal refusal = Refusal::None;
    // For Unreadable, the system's words.
    QString why;
};

// Reads a regular file or a device no further than limit bytes, whatever size it claims. The open
// never waits: a pipe or socket is refused, as a pipe no one writes to would hold the run in its
// open for good, and a file named again on later runs cannot be one read once.
FileContents ReadFileWithin(const QString &path, qint64 limit);
