// SPDX-License-Identifier: MIT
#include "remote/client.h"

#include <QDeadlineTimer>
#include <QJsonDocument>

#include <climits>

namespace Remote {

bool Connection::open(const QString &instance, int timeoutMs)
{
    m_socket.connectToServer(socketPath(instance));
    if (m_socket.waitForConnected(timeoutMs))
        return true;
    m_error = m_socket.errorString();
    return false;
}

bool Connection::send(const Request &request)
{
    const QByteArray line = encodeRequest(request);
    if (m_socket.write(line) != line.size())
        return false;
    while (m_socket.bytesToWrite() > 0) {
        if (!m_socket.waitForBytesWritten(10'000))
            return false;
    }
    return true;
}

std::optional<QJsonObject> Connection::readLine(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(timeoutMs));
    for (;;) {
        if (const std::optional<QByteArray> line = m_reader.nextLine()) {
            const QJsonDocument document = QJsonDocument::fromJson(*line);
            if (document.isObject())
                return document.object();
            m_error = QStringLiteral("the banner sent something that is not a reply");
            return std::nullopt;
        }
        if (m_reader.overflowed()) {
            m_error = QStringLiteral("the banner's reply is too long");
            return std::nullopt;
        }
        if (m_socket.bytesAvailable() == 0) {
            if (m_socket.state() != QLocalSocket::ConnectedState) {
                m_error = QStringLiteral("the banner closed the connection");
                return std::nullopt;
            }
            if (!m_socket.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), INT_MAX)))) {
                if (m_socket.bytesAvailable() == 0) {
                    m_error = deadline.hasExpired() ? QStringLiteral("no reply in time")
                                                    : QStringLiteral("the banner closed the connection");
                    return std::nullopt;
                }
            }
        }
        m_reader.append(m_socket.readAll());
    }
}

std::optional<QJsonObject> call(const QString &instance, const Request &request, int timeoutMs)
{
    Connection connection;
    if (!connection.open(instance))
        return std::nullopt;
    if (!connection.send(request))
        return errorReply(QStringLiteral("the banner went away"));
    if (std::optional<QJsonObject> reply = connection.readLine(timeoutMs))
        return reply;
    return errorReply(connection.errorString());
}

} // namespace Remote
