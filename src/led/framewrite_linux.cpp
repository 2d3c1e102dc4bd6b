// SPDX-License-Identifier: MIT
#include "led/framewrite.h"

#include <QUdpSocket>

#include <array>
#include <cerrno>
#include <sys/socket.h>
#include <sys/uio.h>

namespace Led {
namespace {
// Datagrams handed to the system a call; a 64x32 DDP frame has 5, a 128x32 E1.31 frame 25.
constexpr std::size_t Batch = 32;
} // namespace

qint64 writeFrame(QUdpSocket &socket, const QList<QByteArray> &datagrams, QString *error)
{
    if (socket.state() != QAbstractSocket::ConnectedState) {
        *error = QStringLiteral("the socket is not connected");
        return -1;
    }
    // On the socket's own descriptor, past QUdpSocket: the whole frame is one sendmmsg, where writing
    // it through Qt takes a call into the system and Qt's bookkeeping for every datagram.
    const int fd = int(socket.socketDescriptor());
    std::array<iovec, Batch> parts{};
    std::array<mmsghdr, Batch> messages{};
    qint64 last = 1;
    for (qsizetype first = 0; first < datagrams.size();) {
        const std::size_t count = std::min<std::size_t>(Batch, std::size_t(datagrams.size() - first));
        for (std::size_t i = 0; i < count; ++i) {
            const QByteArray &datagram = datagrams[first + qsizetype(i)];
            parts[i] = {const_cast<char *>(datagram.constData()), std::size_t(datagram.size())};
            messages[i] = {};
            messages[i].msg_hdr.msg_iov = &parts[i];
            messages[i].msg_hdr.msg_iovlen = 1;
        }
        const int sent = ::sendmmsg(fd, messages.data(), unsigned(count), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return 0;
            *error = qt_error_string(errno);
            return -1;
        }
        if (sent == 0)
            return 0;
        // The system stops at a datagram it could not take; the next call says why.
        for (int i = 0; i < sent; ++i) {
            const qsizetype size = datagrams[first + i].size();
            if (qsizetype(messages[std::size_t(i)].msg_len) != size)
                return 0;
            last = size;
        }
        first += sent;
    }
    return last;
}

} // namespace Led
