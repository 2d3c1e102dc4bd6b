// SPDX-License-Identifier: MIT
#include "support/testfiles.h"

#include <QFile>

// Writes whole files for tests; putFile() goes through writeFile() and aborts on failure, so its
// callers need no check.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QString putFile(const QString &path, const QByteArray &bytes)
{
    if (!writeFile(path, bytes))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}
