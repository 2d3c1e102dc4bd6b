// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class QUdpSocket;

namespace Led {

// One frame's datagrams, in order, to the address a UDP socket is connected to, in as few calls into
// the system as it allows (Linux: one), never waiting. The bytes of the last datagram written, 0 when
// the system would not take one at once (its buffer is full), -1 when one failed, with why in *error;
// a datagram that fails ends the frame there.
qint64 writeFrame(QUdpSocket &socket, const QList<QByteArray> &datagrams, QString *error);

} // namespace Led
