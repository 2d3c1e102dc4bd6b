// SPDX-License-Identifier: MIT
#include "support/fakebanner.h"

#include "remote/instance.h"
#include "remote/messages.h"
#include "remote/protocol.h"

#include <QLocalSocket>

// Listens on an instance's local socket and answers each complete line a client sends in the one
// way chosen at construction. The connection handler ties each socket's readyRead to read(), which
// stores the line in lines before it picks an answer, so a request can be inspected even when no
// reply goes out. Accepted sockets stay in m_clients for dropAll() to abort.
FakeBanner::FakeBanner(const QString &instance, Answer answer)
    : m_answer(answer)
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    const QString path = Remote::socketPath(instance);
    // On Unix a socket file left by a crashed run would make listen() fail, so the name is cleared
    // first.
    QLocalServer::removeServer(path);
    if (!m_server.listen(path))
        qFatal("cannot listen at %s: %s", qPrintable(path), qPrintable(m_server.errorString()));
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        // One newConnection signal may stand for several pending clients, so the queue is emptied.
        while (QLocalSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::readyRead, socket, [this, socket] { read(socket); });
            m_clients.append(socket);
        }
    });
}

void FakeBanner::dropAll()
{
    for (QLocalSocket *socket : std::as_const(m_clients))
        socket->abort();
}

void FakeBanner::read(QLocalSocket *socket)
{
    // A partial line stays buffered until a later readyRead completes it.
    while (socket->canReadLine()) {
        const QByteArray line = socket->readLine().trimmed();
        lines.append(line);
        switch (m_answer) {
        case Answer::Nothing:
            break;
        case Answer::WatchOnly:
            if (line == Remote::encodeRequest({.command = Remote::Command::Watch}).trimmed())
                socket->write(Remote::encodeLine(Remote::encodeDone()));
            break;
        case Answer::HalfAndClose:
            socket->write("{\"ok\":true,\"pass");
            socket->flush();
            socket->disconnectFromServer();
            break;
        case Answer::NoJson:
            socket->write("this is no reply\n");
            break;
        case Answer::RefusesWatch:
            socket->write(Remote::encodeLine(Remote::encodeFailure(
                {Remote::Failure::Kind::Busy, QStringLiteral("too many clients waiting or watching")})));
            socket->disconnectFromServer();
            break;
        }
    }
}
