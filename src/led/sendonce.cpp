// SPDX-License-Identifier: MIT
#include "led/sendonce.h"

#include <QHostInfo>
#include <QUdpSocket>

namespace Led {

// Finds the address the datagrams go to, has an Encoder turn the picture into them, and writes
// them in order through one socket. The first that does not go out whole ends the call with a
// message; an empty string means success.
QString sendOnce(const Target &target, const Picture &picture)
{
    QHostAddress address;
    if (!target.multicast && !address.setAddress(target.host)) {
        const QHostInfo info = QHostInfo::fromName(target.host);
        if (info.error() != QHostInfo::NoError || info.addresses().isEmpty())
            return QStringLiteral("cannot find the host %1: %2").arg(target.host, info.errorString());
        address = info.addresses().constFirst();
        // An IPv4 address wins wherever it stands in the list; otherwise the first one stays.
        for (const QHostAddress &each : info.addresses()) {
            if (each.protocol() == QAbstractSocket::IPv4Protocol) {
                address = each;
                break;
            }
        }
    }
    Encoder encoder(target);
    const QList<QByteArray> datagrams = encoder.encode(picture);
    QUdpSocket socket;
    for (qsizetype i = 0; i < datagrams.size(); ++i) {
        const QHostAddress to =
            target.multicast ? QHostAddress(multicastGroup(target.universe + int(i))) : address;
        if (socket.writeDatagram(datagrams[i], to, target.port) != datagrams[i].size())
            return QStringLiteral("cannot send to %1: %2").arg(target.host, socket.errorString());
    }
    return {};
}

} // namespace Led
