// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class QUdpSocket;

namespace Led {

// Writes frames to the address a UDP socket is connected to: a frame's datagrams, in order, in as few
// calls into the system as it allows (Linux: one), never waiting.
class FrameWriter
{
public:
    // The bytes of the last datagram written, 0 when the system would not take one at once (its
    // buffer is full), -1 when one failed, with why in *error; a datagram that fails ends the frame
    // there.
    qint64 write(QUdpSocket &socket, const QList<QByteArray> &datagrams, QString *error);

private:
    // Whether to hand the system a frame whole to cut into its datagrams, until it refuses to for
    // this socket (an old kernel, a device that cannot, a path narrower than a datagram).
    [[maybe_unused]] bool m_segments = true;
};

} // namespace Led
