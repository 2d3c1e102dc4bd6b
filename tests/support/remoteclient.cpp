// SPDX-License-Identifier: MIT
#include "support/remoteclient.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QTest>

// Drives a banner's remote-control socket from a test in the same thread and turns the JSON lines
// that come back into values to compare. Requests go out through send() or sendRaw(); read() runs
// from the event loop and appends each complete line to `lines`, which the waiting methods watch
// while they spin that loop. The free functions then parse one such object, giving a default where
// it does not parse. A RuntimeDir has to exist before the sockets whose paths should fall inside
// it.
RemoteClient::RemoteClient(const QString &instance)
{
    QObject::connect(&m_socket, &QLocalSocket::readyRead, &m_socket, [this] { read(); });
    m_socket.connectToServer(Remote::socketPath(instance));
    // A failure shows as a client that is not connected.
    (void)QTest::qWaitFor([this] { return m_socket.state() != QLocalSocket::ConnectingState; }, 10'000);
}

void RemoteClient::send(const Remote::Request &request)
{
    sendRaw(Remote::encodeRequest(request));
}

void RemoteClient::sendRaw(const QByteArray &bytes)
{
    m_socket.write(bytes);
    m_socket.flush();
}

void RemoteClient::read()
{
    // One readyRead may bring half a line or several, so the reader keeps the remainder. A line
    // that is not a JSON object is stored as an empty one and still counts.
    m_reader.append(m_socket.readAll());
    while (const std::optional<QByteArray> line = m_reader.nextLine())
        lines.append(QJsonDocument::fromJson(*line).object());
}

bool RemoteClient::waitForLines(qsizetype count, int boundMs)
{
    return QTest::qWaitFor([&] { return lines.size() >= count; }, boundMs);
}

bool RemoteClient::waitForClose(int boundMs)
{
    return QTest::qWaitFor([this] { return m_socket.state() == QLocalSocket::UnconnectedState; }, boundMs);
}

QJsonObject RemoteClient::call(const Remote::Request &request)
{
    // The first line to arrive after sending is taken as the reply: with 3 lines present it waits
    // for a fourth and returns index 3. No event may be due on this connection meanwhile.
    const qsizetype before = lines.size();
    send(request);
    return waitForLines(before + 1) ? lines.at(before) : QJsonObject();
}

bool isOk(const QJsonObject &reply)
{
    return !Remote::failureOf(reply);
}

Remote::Failure failureIn(const QJsonObject &reply)
{
    return Remote::failureOf(reply).value_or(Remote::Failure{});
}

Remote::Event eventIn(const QJsonObject &line)
{
    const auto parsed = Remote::parseEvent(line);
    return std::holds_alternative<Remote::Event>(parsed) ? std::get<Remote::Event>(parsed) : Remote::Event{};
}

Remote::Status statusIn(const QJsonObject &reply)
{
    const auto parsed = Remote::parseStatus(reply);
    return std::holds_alternative<Remote::Status>(parsed) ? std::get<Remote::Status>(parsed)
                                                          : Remote::Status{};
}

Remote::Reached reachedIn(const QJsonObject &reply)
{
    const auto parsed = Remote::parseReached(reply);
    return std::holds_alternative<Remote::Reached>(parsed) ? std::get<Remote::Reached>(parsed)
                                                           : Remote::Reached{.pass = -1};
}

QString eventSummary(const QJsonObject &line)
{
    const Remote::Event event = eventIn(line);
    return Remote::eventName(event.kind) + u' ' + QString::number(event.pass);
}

RuntimeDir::RuntimeDir()
    : m_old(qgetenv("XDG_RUNTIME_DIR"))
{
    QFile::setPermissions(m_dir.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path()));
}

RuntimeDir::~RuntimeDir()
{
    // An unset variable and an empty one both read back as empty, so both end up unset.
    if (m_old.isEmpty())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", m_old);
}

QString uniqueInstance(const QString &stem)
{
    // The process id separates concurrent test programs and the serial separates calls within one,
    // as in "remote-4242-1" and "remote-4242-2".
    static int serial = 0;
    return QStringLiteral("%1-%2-%3").arg(stem).arg(QCoreApplication::applicationPid()).arg(++serial);
}
