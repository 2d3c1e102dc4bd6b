// SPDX-License-Identifier: MIT
#include "led/framewrite.h"

#include <QUdpSocket>

#include <cerrno>

namespace Led {

// No call that takes several datagrams at once here: each goes through the connected socket.
qint64 FrameWriter::write(QUdpSocket &socket, const QList<QByteArray> &datagrams, QString *error)
{
    qint64 written = 1;
    for (qsizetype i = 0; i < datagrams.size() && written > 0; ++i) {
        if (socket.state() != QAbstractSocket::ConnectedState) {
            *error = QStringLiteral("the socket is not connected");
            return -1;
        }
        written = socket.write(datagrams[i]);
        if (written >= 0 && written != datagrams[i].size())
            written = 0;
        // Qt names only the failures it knows (a refused port); the system's own words for the
        // rest (no route to the host, say), taken before anything else can change errno.
        if (written < 0)
            *error = socket.error() == QAbstractSocket::UnknownSocketError ? qt_error_string(errno)
                                                                           : socket.errorString();
    }
    return written;
}

} // namespace Led
