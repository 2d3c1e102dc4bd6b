// SPDX-License-Identifier: MIT
#include "led/framewrite.h"

#include <QUdpSocket>

#include <array>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/udp.h>
#include <sys/socket.h>
#include <sys/uio.h>

namespace Led {
namespace {

// Datagrams handed to the system a call; a 64x32 DDP frame has 5, a 128x32 E1.31 frame 25.
constexpr std::size_t Batch = 32;
// What the system cuts one write into at most: its segment count and a datagram's 16-bit length.
constexpr qsizetype MostSegments = 64;
constexpr qsizetype MostSegmentedBytes = 60'000;

// Whether the system can cut the frame into exactly these datagrams: all but the last of one size,
// the last no longer.
bool segmentable(const QList<QByteArray> &datagrams)
{
    if (datagrams.size() < 2 || datagrams.size() > MostSegments)
        return false;
    const qsizetype size = datagrams.constFirst().size();
    qsizetype total = 0;
    for (qsizetype i = 0; i < datagrams.size(); ++i) {
        const qsizetype each = datagrams[i].size();
        if (each == 0 || (i + 1 < datagrams.size() ? each != size : each > size))
            return false;
        total += each;
    }
    return size <= 0xffff && total <= MostSegmentedBytes;
}

} // namespace

qint64 FrameWriter::write(QUdpSocket &socket, const QList<QByteArray> &datagrams, QString *error)
{
    if (socket.state() != QAbstractSocket::ConnectedState) {
        *error = QStringLiteral("the socket is not connected");
        return -1;
    }
    // On the socket's own descriptor, past QUdpSocket, which takes a call into the system and its
    // own bookkeeping for every datagram.
    const int fd = int(socket.socketDescriptor());
    std::array<iovec, Batch> parts{};

    // Best, one write that the system cuts into the frame's datagrams, so that they go through its
    // network stack as one.
    if (m_segments && segmentable(datagrams) && std::size_t(datagrams.size()) <= Batch) {
        for (qsizetype i = 0; i < datagrams.size(); ++i)
            parts[std::size_t(i)] = {const_cast<char *>(datagrams[i].constData()),
                                     std::size_t(datagrams[i].size())};
        alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(std::uint16_t))> control{};
        msghdr message{};
        message.msg_iov = parts.data();
        message.msg_iovlen = std::size_t(datagrams.size());
        message.msg_control = control.data();
        message.msg_controllen = control.size();
        cmsghdr *segment = CMSG_FIRSTHDR(&message);
        segment->cmsg_level = SOL_UDP;
        segment->cmsg_type = UDP_SEGMENT;
        segment->cmsg_len = CMSG_LEN(sizeof(std::uint16_t));
        const auto size = std::uint16_t(datagrams.constFirst().size());
        std::memcpy(CMSG_DATA(segment), &size, sizeof size);
        ssize_t sent;
        do
            sent = ::sendmsg(fd, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
        while (sent < 0 && errno == EINTR);
        if (sent >= 0)
            return datagrams.constLast().size();
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        // Refused as a way to write (not as a failure to send): datagram by datagram from now on.
        if (errno != EIO && errno != EINVAL && errno != ENOPROTOOPT && errno != EMSGSIZE &&
            errno != EOPNOTSUPP) {
            *error = qt_error_string(errno);
            return -1;
        }
        m_segments = false;
    }

    // Else the whole frame in one sendmmsg.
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
