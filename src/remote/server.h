// SPDX-License-Identifier: MIT
#pragma once

#include "remote/localaccess.h"
#include "remote/protocol.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace Remote {

// One client's connection. Requests arrive one line at a time; the server answers bad ones itself
// and closes the connection. A session that is held stays open for replies or events later
// (wait-pass, watch); any other is closed when it idles.
class Session : public QObject
{
    Q_OBJECT

public:
    Session(QLocalSocket *socket, int idleMs, int stallMs, QObject *parent);
    ~Session() override;

    void send(const QJsonObject &line);
    // Sends the last line and closes once it is written.
    void finish(const QJsonObject &line);
    void hold();
    bool isHeld() const { return m_held; }
    // Whether its request keeps it open until the run has news (wait-pass, watch), so that it is
    // counted apart from the sessions that are answered at once.
    static bool holds(Command command) { return command == Command::WaitPass || command == Command::Watch; }

    // A client that reads nothing is dropped before its unread lines pile up past this, or once
    // lines have waited for it for the server's stall timeout without it taking any.
    static constexpr qint64 MaxUnsent = 1024 * 1024;
    static constexpr int MaxBlankLines = 16;

Q_SIGNALS:
    void request(Remote::Session *session, const Remote::Request &request);
    void closed();

private:
    void readLines();
    void drop();
    friend class Server;

    QLocalSocket *m_socket;
    LineReader m_reader;
    QTimer m_idle;
    QTimer m_stall;
    bool m_held = false;
    int m_blankLines = 0;
    bool m_finishing = false;
    bool m_dropped = false;
    bool m_spoke = false; // it sent a request
    // Which of the server's counts it is in: a session is taken among the short ones, or, beyond
    // their places, left unplaced until its first line says whether it waits or watches.
    enum class Place { Short, Held, Unplaced };
    Place m_place = Place::Short;
};

// The remote-control endpoint of one banner instance.
class Server : public QObject
{
    Q_OBJECT

public:
    explicit Server(QObject *parent = nullptr);
    ~Server() override;

    enum class Listen { Listening, AlreadyRunning, Failed };
    // Listens at the instance's socket, taking over one that a killed instance left behind. Failed,
    // with the reason in error, when the socket cannot be the user's alone.
    Listen listen(const QString &instance, QString *error = nullptr);
    // The same with the instance's lock taken already, as a banner takes it before its window.
    Listen listen(const QString &instance, InstanceLock lock, QString *error = nullptr);
    QString path() const;

    // How often the banner looks whether its socket and lock are still in place: a cleaner of
    // temporary files may delete them, and the banner then listens again.
    static constexpr int KeepPlaceMs = 1000;

    // Connections that have not asked yet or are being answered. A client that holds its session
    // (wait-pass, watch) leaves this count for one of its own, so that waiting and watching clients
    // never keep a short request out.
    static constexpr int MaxSessions = 32;
    static constexpr int MaxHeldSessions = 256;
    // Beyond the short places a connection is kept this long for its first line: in a crowd of
    // clients that wait or watch, many are taken before they have written.
    static constexpr int FirstLineMs = 1000;
    // How long a connection may stay without a request before it is closed.
    void setIdleTimeout(int ms) { m_idleMs = ms; }
    // How long the lines for a waiting or watching client may wait without it taking any, once the
    // system holds no more of them for it.
    void setStallTimeout(int ms) { m_stallMs = ms; }

Q_SIGNALS:
    void request(Remote::Session *session, const Remote::Request &request);
    // The lock went with its file, and another banner took the name before this one could lock it
    // again: this one no longer answers under it.
    void nameLost();

private:
    void accept();
    void keepPlace();
    void take(Session *session, const Request &asked);
    int &count(Session::Place place);
    void move(Session *session, Session::Place to);
    // Frees a short place held by a client that has said nothing, the one waiting longest, for one
    // that has asked; false when every short place holds a client that asked.
    bool freeShortPlace();

    QLocalServer *m_server;
    InstanceLock m_lock;
    QString m_instance;
    std::optional<FileIdentity> m_socketFile;
    QTimer m_keepPlace;
    int m_sessions = 0;
    int m_heldSessions = 0;
    int m_unplacedSessions = 0;
    int m_idleMs = 10'000;
    int m_stallMs = 60'000;
};

} // namespace Remote
