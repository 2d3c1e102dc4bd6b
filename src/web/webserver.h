// SPDX-License-Identifier: MIT
#pragma once

#include "remote/protocol.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

class QTcpServer;
class QWebSocket;
class QWebSocketServer;
class RowTap;
class RunController;

namespace Remote {
class Control;
}

// The web server inside a banner: its page, the overlay, the API through the banner's remote
// control, and the /events WebSocket that carries its status, its events and its frames.
namespace Web {

// Where the server listens.
struct Listen
{
    QHostAddress address = QHostAddress(QHostAddress::LocalHost);
    quint16 port = 0;

    bool operator==(const Listen &) const = default;
};
constexpr quint16 DefaultPort = 8765;
// The row's cell at design size, before any zoom, in CSS pixels: 300 x 396 twips.
constexpr int DesignHeight = 26;
// "[ADDRESS:]PORT": an IPv4 address, an IPv6 one in brackets, or localhost; port 0 takes a free one.
std::variant<Listen, QString> parseListen(const QString &text);

// How much the server takes from its clients, and gives them, before it refuses or drops one.
struct Bounds
{
    int connections = 64;                // HTTP connections at once, WebSockets not counted
    int clients = 32;                    // /events WebSockets at once
    qint64 body = Remote::MaxLineLength; // a request's body: the socket's longest line
    int requestMs = 10'000;              // for a request's head and body to come, or a reply to go
    int idleMs = 30'000;                 // a connection kept open between requests
    int burst = 600;                     // requests from one address at once,
    double perSecond = 100;              // and refilled at this rate
    qint64 queue = 1024 * 1024;          // unsent to one WebSocket before it is dropped
    qint64 frameBacklog = 64 * 1024;     // unsent beyond which frames wait, the latest kept
};

class Connection;

class Server : public QObject
{
    Q_OBJECT

public:
    Server(Remote::Control &control, RunController &run, RowTap &tap, QString token,
           QObject *parent = nullptr);
    ~Server() override;

    void setBounds(const Bounds &bounds) { m_bounds = bounds; }
    const Bounds &bounds() const { return m_bounds; }
    // Whether file and picture-folder, which name the user's files, are taken.
    void setAllowPaths(bool allow) { m_allowPaths = allow; }
    bool allowPaths() const { return m_allowPaths; }
    // Where the page's files are, ":/web" unless told.
    void setStaticRoot(const QString &root) { m_staticRoot = root; }

    bool listen(const Listen &where, QString *error = nullptr);
    // Stops listening and lets every client go, at once: the server itself may be deleted later.
    void close();
    const Listen &listening() const { return m_listen; }
    // The page's address, http://ADDRESS:PORT/, and the same with the token.
    QString url() const;
    QString urlWithToken() const;
    const QString &token() const { return m_token; }
    int clients() const { return int(m_clients.size()); }
    int connections() const { return m_connections; }

Q_SIGNALS:
    void clientsChanged(int clients);
    // A request was answered with this HTTP status, for the tests.
    void answered(int status);

private:
    friend class Connection;
    struct Client
    {
        std::unique_ptr<QWebSocket> socket;
        qint64 unsent = 0;
        bool frameWaiting = false;
    };

    void accept();
    void takeWebSockets();
    // Hosts this server answers to, each with its port as a browser writes it.
    bool ownHost(const QByteArray &host) const;
    bool tokenGranted(const class Head &head, bool fromQuery, bool fromCookie) const;
    bool rateAllows(const QHostAddress &peer);
    void frameChanged();
    QByteArray frameMessage();
    void sendToAll(const QByteArray &message);
    void send(Client &client, const QByteArray &message, bool frame);
    void drop(QWebSocket *socket);
    void statusChanged();
    QString glyphPath(const QString &name) const { return m_shown.value(name); }
    qsizetype clientIndex(const QWebSocket *socket) const;

    Remote::Control &m_control;
    RunController &m_run;
    RowTap &m_tap;
    QString m_token;
    Bounds m_bounds;
    bool m_allowPaths = false;
    QString m_staticRoot = QStringLiteral(":/web");
    Listen m_listen;
    QTcpServer *m_server = nullptr;
    QWebSocketServer *m_sockets = nullptr;
    int m_connections = 0;
    std::vector<Client> m_clients;
    QHash<QString, QString> m_shown; // glyph names sent in frames, with their files
    QByteArray m_frame;              // the latest frame's message
    quint64 m_frameSerial = 0;
    int m_watch = 0;
    struct Bucket
    {
        double tokens = 0;
        qint64 at = 0;
    };
    QHash<QByteArray, Bucket> m_buckets;
    QElapsedTimer m_clock;
    bool m_statusQueued = false;
};

} // namespace Web
