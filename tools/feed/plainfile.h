// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

// A file the feeder reads whole: a feed file, the password file, the certificates, the cache. It
// is opened without waiting (a pipe renamed over it must not hold the feeder in its open, deaf to
// signals), and what the descriptor is, not what the name was a moment before, decides whether it
// is read.
namespace Feed {

struct PlainFile
{
    enum class Status { Read, Failed, Folder, NotPlain, TooLarge };
    Status status = Status::Failed;
    QByteArray bytes; // when read
    QString error;    // when failed: the system's words
};

// At most maxBytes; a file with more is TooLarge, and its bytes are not kept.
PlainFile readPlainFile(const QString &path, qint64 maxBytes);

} // namespace Feed
