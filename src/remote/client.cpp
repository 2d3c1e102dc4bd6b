// SPDX-License-Identifier: MIT
#include "remote/client.h"

#include "remote/instance.h"
#include "remote/localaccess.h"
#include "remote/messages.h"
#include "remote/reach.h"

#include <QDeadlineTimer>
#include <QJsonDocument>

#include <climits>

namespace Remote {

// Carries requests to a running banner over a local socket and brings its answers back as JSON
// objects. A caller opens, sends, and then either waits in readLine or, from an event loop, polls
// takeLine. Whatever arrives goes through m_reader, which cuts it into lines, so bytes taken at
// one moment can be returned as a line later. Failures leave their reason in m_error, and call
// wraps the whole exchange for a single reply.
Connection::Open Connection::open(const QString &instance, int timeoutMs)
{
    const Destination to = destination(instance);
    if (to.reach != Reach::Ours) {
        m_error = to.error;
        return to.reach == Reach::Refused ? Open::Refused : Open::NotRunning;
    }
    // What arrives is taken at once: a banner that closes on a client straight after answering
    // leaves nothing to read once the socket has noticed.
    QObject::connect(&m_socket, &QLocalSocket::readyRead, &m_socket, [this] {
        if (m_socket.bytesAvailable() > 0)
            m_reader.append(m_socket.readAll());
    });
    m_socket.connectToServer(to.path);
    if (!m_socket.waitForConnected(timeoutMs)) {
        m_error = m_socket.errorString();
        return Open::NotRunning;
    }
    // There is a peer to check only once connected, and it must pass before send writes anything.
    if (const QString refused = peerRefusal(m_socket, to.path); !refused.isEmpty()) {
        m_socket.abort();
        m_error = refused;
        return Open::Refused;
    }
    return Open::Connected;
}

bool Connection::send(const Request &request)
{
    // The checks below leave one byte of this line out of the count, so a line of MaxLineLength +
    // 1 bytes still goes.
    const QByteArray line = encodeRequest(request);
    // The banner would refuse it and close: say so here, where the request is known.
    if (line.size() - 1 > MaxLineLength) {
        m_error = QStringLiteral("the request is too long for the banner (%1 bytes as JSON, at most %2)")
                      .arg(line.size() - 1)
                      .arg(MaxLineLength);
        return false;
    }
    bool sent = m_socket.write(line) == line.size();
    // write only fills the socket's buffer; this waits until it is empty. Each wait has ten
    // seconds of its own, so a slow but moving transfer may take longer in all.
    while (sent && m_socket.bytesToWrite() > 0)
        sent = m_socket.waitForBytesWritten(10'000);
    if (sent) {
        m_error.clear();
        return true;
    }
    // A banner that turns a client away answers before it reads, and closes: what it said, which the
    // socket took as it came, rather than that it went away.
    const std::optional<QByteArray> said = m_reader.nextLine();
    const std::optional<Failure> refusal =
        said ? failureOf(QJsonDocument::fromJson(*said).object()) : std::optional<Failure>();
    m_error = refusal && refusal->kind != Failure::Kind::Malformed ? refusal->message : QString();
    if (m_error.isEmpty())
        m_error = QStringLiteral("the banner closed the connection before it took the request");
    return false;
}

std::optional<QJsonObject> Connection::readLine(int timeoutMs)
{
    // One deadline covers the whole call, however many pieces the line comes in.
    const QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(timeoutMs));
    for (;;) {
        // Lines already held come before any look at the socket, so those that arrived before the
        // banner closed are still returned.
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
            // The time left is 64 bits wide and is cut to fit an int. Without a limit it is -1,
            // which waitForReadyRead takes as no limit too.
            if (!m_socket.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), INT_MAX)))) {
                if (m_socket.bytesAvailable() == 0) {
                    m_error = deadline.hasExpired() ? QStringLiteral("no reply in time")
                                                    : QStringLiteral("the banner closed the connection");
                    return std::nullopt;
                }
            }
        }
        // This may add nothing, when the readyRead handler from open has already taken the bytes;
        // the next turn finds them in m_reader.
        m_reader.append(m_socket.readAll());
    }
}

// Returns one line at a time without waiting. Several may come with one readyRead, so a caller has
// to go on until nothing is returned.
std::optional<QJsonObject> Connection::takeLine()
{
    if (!m_reader.append(m_socket.readAll())) {
        m_error = QStringLiteral("the banner's reply is too long");
        return std::nullopt;
    }
    const std::optional<QByteArray> line = m_reader.nextLine();
    if (!line)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(*line);
    if (!document.isObject()) {
        m_error = QStringLiteral("the banner sent something that is not a reply");
        return std::nullopt;
    }
    return document.object();
}

// timeoutMs limits the wait for the reply alone; open keeps its own default of 2000 ms.
std::optional<QJsonObject> call(const QString &instance, const Request &request, int timeoutMs)
{
    Connection connection;
    switch (connection.open(instance)) {
    case Connection::Open::Connected:
        break;
    case Connection::Open::NotRunning:
        return std::nullopt;
    case Connection::Open::Refused:
        return encodeFailure({Failure::Kind::Unreachable, connection.errorString()});
    }
    if (!connection.send(request))
        return encodeFailure({Failure::Kind::Unreachable, connection.errorString()});
    if (std::optional<QJsonObject> reply = connection.readLine(timeoutMs))
        return reply;
    return encodeFailure({Failure::Kind::Unreachable, connection.errorString()});
}

} // namespace Remote
