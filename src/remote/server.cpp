// SPDX-License-Identifier: MIT
#include "remote/server.h"

#include "remote/instance.h"
#include "remote/messages.h"

#include <QLocalServer>
#include <QLocalSocket>

#include <utility>

namespace Remote {

Session::Session(QLocalSocket *socket, int idleMs, int stallMs, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
{
    m_socket->setParent(this);
    // Read in pieces: a flood is cut off at the line bound, not buffered whole first.
    m_socket->setReadBufferSize(64 * 1024);
    connect(m_socket, &QLocalSocket::readyRead, this, &Session::readLines);
    connect(m_socket, &QLocalSocket::disconnected, this, &Session::drop);
    connect(m_socket, &QLocalSocket::errorOccurred, this, &Session::drop);
    connect(m_socket, &QLocalSocket::bytesWritten, this, [this] {
        if (m_finishing && m_socket->bytesToWrite() == 0)
            drop();
        // The system takes more only as the client reads: it is still listening.
        else if (m_socket->bytesToWrite() == 0)
            m_stall.stop();
        else if (m_stall.isActive())
            m_stall.start();
    });
    m_stall.setSingleShot(true);
    m_stall.setInterval(stallMs);
    connect(&m_stall, &QTimer::timeout, this, &Session::drop);
    m_idle.setSingleShot(true);
    m_idle.setInterval(idleMs);
    connect(&m_idle, &QTimer::timeout, this, [this] {
        // A client that sends nothing, or does not take its last reply, gives its place up.
        if (m_finishing)
            drop();
        else if (!m_held)
            finish(encodeFailure({Failure::Kind::Request, QStringLiteral("no request")}));
    });
    m_idle.start();
}

Session::~Session() = default;

void Session::send(const QJsonObject &line)
{
    if (m_finishing || m_socket->state() != QLocalSocket::ConnectedState)
        return;
    m_socket->write(encodeLine(line));
    if (m_socket->bytesToWrite() > MaxUnsent)
        drop();
    else if (m_held && !m_stall.isActive())
        m_stall.start();
}

void Session::finish(const QJsonObject &line)
{
    if (m_finishing)
        return;
    send(line);
    m_finishing = true;
    m_held = false;
    if (m_socket->bytesToWrite() == 0)
        drop();
    else
        m_idle.start();
}

void Session::hold()
{
    m_held = true;
    m_idle.stop();
}

void Session::readLines()
{
    while (!m_finishing && m_socket->bytesAvailable() > 0) {
        if (!m_reader.append(m_socket->read(64 * 1024)))
            break;
        while (!m_finishing) {
            const std::optional<QByteArray> line = m_reader.nextLine();
            if (!line)
                break;
            // Blank lines are no request; a stream of them is a client that has nothing to say.
            if (line->trimmed().isEmpty()) {
                if (++m_blankLines > MaxBlankLines) {
                    finish(encodeFailure({Failure::Kind::Request, QStringLiteral("no request")}));
                    return;
                }
                continue;
            }
            const std::variant<Request, QString> parsed = parseRequest(*line);
            if (const QString *error = std::get_if<QString>(&parsed)) {
                finish(encodeFailure({Failure::Kind::Request, *error}));
                return;
            }
            if (m_held) {
                // A held session waits for what it asked for; it takes no further requests.
                finish(encodeFailure({Failure::Kind::Busy, QStringLiteral("one request at a time")}));
                return;
            }
            m_idle.start();
            m_spoke = true;
            Q_EMIT request(this, std::get<Request>(parsed));
        }
    }
    if (m_reader.overflowed())
        finish(encodeFailure({Failure::Kind::Request, QStringLiteral("request too long")}));
}

void Session::drop()
{
    if (std::exchange(m_dropped, true))
        return;
    m_idle.stop();
    m_stall.stop();
    m_finishing = true;
    m_held = false;
    disconnect(m_socket, nullptr, this, nullptr);
    m_socket->abort();
    Q_EMIT closed();
    deleteLater();
}

Server::Server(QObject *parent)
    : QObject(parent)
    , m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->setMaxPendingConnections(MaxSessions);
    // Clients that come in a crowd wait in the system's queue until they are taken, rather than
    // finding it full and the banner seemingly gone.
    m_server->setListenBacklogSize(MaxSessions + MaxHeldSessions);
    connect(m_server, &QLocalServer::newConnection, this, &Server::accept);
    connect(&m_keepPlace, &QTimer::timeout, this, &Server::keepPlace);
}

Server::~Server() = default;

Server::Listen Server::listen(const QString &instance, QString *error)
{
    QString problem = socketPathProblem(instance);
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        return Listen::Failed;
    }
    // The lock says who owns the name: Qt puts a socket in place by renaming it over whatever is
    // there, so without it a second banner would take the socket from under a running one. A lock
    // nobody holds is taken, as is the socket a killed banner left behind.
    InstanceLock lock;
    switch (lock.lock(lockPath(instance), &problem)) {
    case InstanceLock::Result::Locked:
        break;
    case InstanceLock::Result::Held:
        if (error)
            *error = QStringLiteral("another banner is called %1").arg(instance);
        return Listen::AlreadyRunning;
    case InstanceLock::Result::Failed:
        if (error)
            *error = problem;
        return Listen::Failed;
    }
    return listen(instance, std::move(lock), error);
}

Server::Listen Server::listen(const QString &instance, InstanceLock lock, QString *error)
{
    if (const QString problem = socketPathProblem(instance); !problem.isEmpty()) {
        if (error)
            *error = problem;
        return Listen::Failed;
    }
    const QString path = socketPath(instance);
    QLocalServer::removeServer(path);
    if (!m_server->listen(path)) {
        if (error)
            *error = m_server->errorString();
        return Listen::Failed;
    }
    m_lock = std::move(lock);
    m_lock.setStarting(false);
    m_instance = instance;
    m_socketFile = fileIdentity(path);
    m_keepPlace.start(KeepPlaceMs);
    return Listen::Listening;
}

void Server::keepPlace()
{
    // Where the folder itself went, looking for the path makes it again.
    if (!socketPathProblem(m_instance).isEmpty())
        return;
    const QString lockFile = lockPath(m_instance);
    if (!m_lock.isAt(lockFile)) {
        // Without its file, the lock holds no other launch off: the name is this banner's only once
        // it is locked again.
        InstanceLock again;
        QString problem;
        switch (again.lock(lockFile, &problem)) {
        case InstanceLock::Result::Locked:
            m_lock = std::move(again);
            break;
        case InstanceLock::Result::Held:
            // What is at the path now is the other banner's: left alone from here on. (Qt removes
            // the path as this server closes; the other banner then makes its socket again.)
            m_keepPlace.stop();
            Q_EMIT nameLost();
            return;
        case InstanceLock::Result::Failed:
            return;
        }
    }
    const QString path = socketPath(m_instance);
    if (fileIdentity(path) == m_socketFile)
        return;
    // Deleted or replaced: with the lock held, the path is this banner's to take back. The sessions
    // that are open go on.
    m_server->close();
    QLocalServer::removeServer(path);
    if (m_server->listen(path))
        m_socketFile = fileIdentity(path);
}

QString Server::path() const
{
    return m_server->fullServerName();
}

void Server::accept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        if (!peerIsSameUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto *session = new Session(socket, m_idleMs, m_stallMs, this);
        // Beyond the short places it may still be a client that is to wait or watch, taken before
        // it wrote: its first line decides.
        if (m_sessions >= MaxSessions) {
            if (m_unplacedSessions >= MaxHeldSessions) {
                session->finish(encodeFailure({Failure::Kind::Busy, QStringLiteral("too many connections")}));
                continue;
            }
            session->m_place = Session::Place::Unplaced;
            QTimer::singleShot(FirstLineMs, session, [session] {
                if (session->m_place == Session::Place::Unplaced)
                    session->finish(
                        encodeFailure({Failure::Kind::Busy, QStringLiteral("too many connections")}));
            });
        }
        ++count(session->m_place);
        connect(session, &Session::closed, this, [this, session] { --count(session->m_place); });
        connect(session, &Session::request, this, &Server::take);
    }
}

void Server::take(Session *session, const Request &asked)
{
    if (session->m_place == Session::Place::Held) {
        // Taken already.
    } else if (Session::holds(asked.command)) {
        if (m_heldSessions >= MaxHeldSessions) {
            session->finish(
                encodeFailure({Failure::Kind::Busy, QStringLiteral("too many clients waiting or watching")}));
            return;
        }
        move(session, Session::Place::Held);
    } else if (session->m_place == Session::Place::Unplaced) {
        if (m_sessions >= MaxSessions && !freeShortPlace()) {
            session->finish(encodeFailure({Failure::Kind::Busy, QStringLiteral("too many connections")}));
            return;
        }
        move(session, Session::Place::Short);
    }
    Q_EMIT request(session, asked);
}

int &Server::count(Session::Place place)
{
    switch (place) {
    case Session::Place::Held:
        return m_heldSessions;
    case Session::Place::Unplaced:
        return m_unplacedSessions;
    case Session::Place::Short:
        break;
    }
    return m_sessions;
}

bool Server::freeShortPlace()
{
    // Children in the order they were made: the first silent one has waited longest.
    for (QObject *child : children()) {
        auto *silent = qobject_cast<Session *>(child);
        if (!silent || silent->m_place != Session::Place::Short || silent->m_spoke || silent->m_finishing)
            continue;
        move(silent, Session::Place::Unplaced);
        silent->finish(encodeFailure({Failure::Kind::Busy, QStringLiteral("too many connections")}));
        return true;
    }
    return false;
}

void Server::move(Session *session, Session::Place to)
{
    --count(session->m_place);
    ++count(to);
    session->m_place = to;
}

} // namespace Remote
