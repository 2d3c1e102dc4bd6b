// SPDX-License-Identifier: MIT
#include "web/webserver.h"

#include "banner/rowtap.h"
#include "remote/messages.h"
#include "remote/remotecontrol.h"
#include "run/runcontroller.h"
#include "web/httphead.h"
#include "web/token.h"

#include <QBuffer>
#include <QFile>
#include <QHostInfo>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>
#include <cmath>

namespace Web {

namespace {

using namespace Qt::StringLiterals;

// Serves a banner's pages, glyph pictures and commands over HTTP, and sends its row and status to
// pages by WebSocket. Server accepts sockets and gives each a Connection, which reads a head,
// checks it, reads the body, answers, and starts over. A request for /events leaves that circle:
// its socket passes to a WebSocket server and comes back as one of the Server's clients. Frames
// come from the row tap and status from the control. Everything runs from the event loop, so steps
// that destroy objects are put off until the calls using them have returned.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 411:
        return "Length Required";
    case 413:
        return "Content Too Large";
    case 415:
        return "Unsupported Media Type";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    case 505:
        return "HTTP Version Not Supported";
    default:
        return "Error";
    }
}

// Replies carry nosniff, so a browser goes by this type alone: a script or style sheet of a wrong
// type would not be used.
QByteArray contentTypeOf(const QString &name)
{
    const QString suffix = name.section(u'.', -1).toLower();
    if (suffix == u"html")
        return "text/html; charset=utf-8";
    if (suffix == u"css")
        return "text/css; charset=utf-8";
    if (suffix == u"js" || suffix == u"mjs")
        return "text/javascript; charset=utf-8";
    if (suffix == u"svg")
        return "image/svg+xml";
    if (suffix == u"png")
        return "image/png";
    if (suffix == u"json" || suffix == u"webmanifest")
        return "application/json";
    if (suffix == u"ico")
        return "image/x-icon";
    return "application/octet-stream";
}

// The HTTP status a failure of the socket's kind is answered with.
int statusOfFailure(const QJsonObject &reply)
{
    // A reply that holds no failure is a success, whatever else it says.
    const std::optional<Remote::Failure> failure = Remote::failureOf(reply);
    if (!failure)
        return 200;
    switch (failure->kind) {
    case Remote::Failure::Kind::Request:
        return 400;
    case Remote::Failure::Kind::Busy:
        return 503;
    default:
        return 409;
    }
}

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A JSON string of text, as QJsonDocument writes it.
QByteArray jsonString(QStringView text)
{
    // Most names need no escaping, and this runs for each cell of each new frame, so the JSON
    // writer is kept for the others.
    const bool plain = std::none_of(text.begin(), text.end(),
                                    [](QChar c) { return c == u'"' || c == u'\\' || c.unicode() < 0x20; });
    if (plain)
        return '"' + text.toUtf8() + '"';
    // The text goes in as an array of one, and the brackets are cut off again: ["a\"b"] becomes
    // "a\"b".
    const QByteArray array = QJsonDocument(QJsonArray{text.toString()}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// An IPv6 address needs brackets to keep its colons apart from the port's, as in [::1]:8080. Port
// 80 is left out, as browsers leave it out of Host; ownHost expects the same.
QString hostWithPort(const QHostAddress &address, quint16 port)
{
    QString host = address.toString();
    if (address.protocol() == QAbstractSocket::IPv6Protocol)
        host = u'[' + host + u']';
    return port == 80 ? host : host + u':' + QString::number(port);
}

bool isLoopback(const QHostAddress &address)
{
    return address.isLoopback();
}

bool isAny(const QHostAddress &address)
{
    return address == QHostAddress(QHostAddress::AnyIPv4) || address == QHostAddress(QHostAddress::AnyIPv6) ||
           address == QHostAddress(QHostAddress::Any);
}

} // namespace

// Takes PORT or ADDRESS:PORT. The last colon divides them, so [::1]:8080 gives [::1] and 8080,
// while ::1:8080 leaves an address with bare colons and is refused. Without a colon, Listen's own
// default address stands.
std::variant<Listen, QString> parseListen(const QString &text)
{
    Listen listen;
    QString portText = text;
    if (const qsizetype colon = text.lastIndexOf(u':'); colon >= 0) {
        QString address = text.left(colon);
        portText = text.mid(colon + 1);
        if (address.startsWith(u'[') && address.endsWith(u']'))
            address = address.mid(1, address.size() - 2);
        else if (address.contains(u':'))
            return u"an IPv6 address goes in brackets, as [::1]:PORT"_s;
        if (address == u"localhost")
            listen.address = QHostAddress(QHostAddress::LocalHost);
        else if (!listen.address.setAddress(address))
            return u"\"%1\" is no address of this computer's (a name is not taken)"_s.arg(address);
    }
    bool ok = false;
    const uint port = portText.toUInt(&ok);
    // toUInt would take a leading plus sign. Port 0 is allowed: the system then picks one, which
    // Server::listen reads back.
    if (!ok || port > 65535 || portText.startsWith(u'+'))
        return u"\"%1\" is no port, 0 to 65535"_s.arg(portText);
    listen.port = quint16(port);
    return listen;
}

// One HTTP connection: its requests in turn, each within the bounds, answered before the next is
// read; a WebSocket upgrade, as the first request, is handed to the WebSocket server.
class Connection : public QObject
{
public:
    Connection(Server &server, QTcpSocket *socket);

private:
    // A request goes through these in order and then back to Head. Input is taken in Head and Body
    // only; Answering lasts until the reply is there, which for some commands is later.
    enum class State { Head, Body, Answering, Writing };

    void read();
    void process();
    void timedOut();
    void written();
    void handle(const Head &head, const QByteArray &body);
    bool checkHead(const Head &head);
    void refuse(int status, const QString &reason,
                const QList<std::pair<QByteArray, QByteArray>> &extra = {});
    void respond(int status, const QByteArray &type, const QByteArray &body,
                 const QList<std::pair<QByteArray, QByteArray>> &extra = {});
    void serveFile(const QString &resource, bool page);
    void serveGlyph(const QString &name);
    void api(const QByteArray &body);
    void upgrade();
    void close();

    Server &m_server;
    // Null once the connection is closed or its socket handed over; replies and timers that come
    // later check this.
    QTcpSocket *m_socket;
    // Bytes taken from the socket and not yet used; after a request they may already hold the
    // start of the next.
    QByteArray m_buffer;
    State m_state = State::Head;
    // Kept until the reply is out, since respond reads the Host from it.
    std::optional<Head> m_head;
    qsizetype m_bodyLength = 0;
    bool m_first = true;
    bool m_keepAlive = true;
    // One timer for each wait in turn: for a request, for the client to take its reply, and for
    // the next request.
    QTimer m_timer;
};

Connection::Connection(Server &server, QTcpSocket *socket)
    : QObject(&server)
    , m_server(server)
    , m_socket(socket)
{
    // Matched by one decrement, in close or in upgrade, whichever ends this connection's hold on
    // the socket.
    ++m_server.m_connections;
    socket->setParent(this);
    // What waits to be read beyond the request in hand stays in the system's buffers, which then
    // hold the client back.
    socket->setReadBufferSize(64 * 1024);
    // Until the first request is known to be no WebSocket's, its bytes stay for the WebSocket server.
    socket->startTransaction();
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &Connection::timedOut);
    connect(socket, &QTcpSocket::readyRead, this, &Connection::read);
    connect(socket, &QTcpSocket::bytesWritten, this, &Connection::written);
    connect(socket, &QTcpSocket::disconnected, this, &Connection::close);
    connect(socket, &QTcpSocket::errorOccurred, this, &Connection::close);
    m_timer.start(m_server.m_bounds.requestMs);
    // Bytes that came before readyRead was connected would not be announced again.
    if (socket->bytesAvailable() > 0)
        QTimer::singleShot(0, this, &Connection::read);
}

// Ends the connection once, however many signals ask for it. The socket is disconnected from this
// object before abort, whose own signals would otherwise lead back here. Deletion waits for the
// event loop because the caller may be one of this object's methods.
void Connection::close()
{
    if (!m_socket)
        return;
    --m_server.m_connections;
    m_socket->disconnect(this);
    m_socket->abort();
    m_socket = nullptr;
    m_timer.stop();
    deleteLater();
}

// What running out of time means depends on the state. In Answering nothing is done: process has
// stopped the timer, and a command may take as long as it needs.
void Connection::timedOut()
{
    if (!m_socket)
        return;
    if (m_state == State::Head && m_buffer.isEmpty() && !m_first) {
        close(); // idle between requests
    } else if (m_state == State::Head || m_state == State::Body) {
        m_keepAlive = false;
        refuse(408, u"the request did not come in %1 seconds"_s.arg(m_server.m_bounds.requestMs / 1000.0));
    } else if (m_state == State::Writing) {
        close(); // a client that takes no reply
    }
}

void Connection::read()
{
    if (!m_socket)
        return;
    // Bytes beyond what the request in hand may hold wait in the socket until it is answered.
    const qint64 room = MaxHeadBytes + m_server.m_bounds.body + 1 - m_buffer.size();
    // While a reply is due or being sent, input stays in the socket. written calls read again
    // afterwards, as no new readyRead would tell of bytes already there.
    if (m_state != State::Head && m_state != State::Body)
        return;
    if (room > 0)
        m_buffer += m_socket->read(room);
    // Called even when nothing new was read: the buffer may hold a whole request sent right behind
    // the last one.
    process();
}

void Connection::process()
{
    // Answering moves the state on, which ends the loop. It goes round again only when a reply
    // went out at once and the state is back at Head.
    while (m_socket && (m_state == State::Head || m_state == State::Body)) {
        if (m_state == State::Head) {
            // The search stops a little beyond the limit, so a head ending just past it is still
            // found, and parseHead refuses it with the same 431.
            const std::optional<qsizetype> end = headEnd(
                QByteArrayView(m_buffer).first(std::min<qsizetype>(m_buffer.size(), MaxHeadBytes + 4)));
            if (!end) {
                if (m_buffer.size() > MaxHeadBytes) {
                    m_keepAlive = false;
                    refuse(431, u"the request's head is longer than %1 bytes"_s.arg(MaxHeadBytes));
                }
                return;
            }
            std::variant<Head, HeadMistake> parsed = parseHead(QByteArrayView(m_buffer).first(*end));
            if (const HeadMistake *mistake = std::get_if<HeadMistake>(&parsed)) {
                // After a head that cannot be read, there is no telling where the next request
                // begins.
                m_keepAlive = false;
                refuse(mistake->status, mistake->reason);
                return;
            }
            m_head = std::get<Head>(std::move(parsed));
            // What stays in the buffer is the body, as far as it has come.
            m_buffer.remove(0, *end);
            m_keepAlive = m_head->keepsAlive();
            if (!checkHead(*m_head))
                return;
            if (m_state != State::Head)
                return; // upgraded, or answered
            m_state = State::Body;
        }
        // Head and body often come together; otherwise just the missing bytes are asked for. With
        // a length of 0 this is passed over and the body is empty.
        if (m_buffer.size() < m_bodyLength) {
            if (m_socket->bytesAvailable() > 0)
                m_buffer += m_socket->read(m_bodyLength - m_buffer.size());
            if (m_buffer.size() < m_bodyLength)
                return;
        }
        const QByteArray body = m_buffer.left(m_bodyLength);
        m_buffer.remove(0, m_bodyLength);
        // Set before handle, which may answer before it returns and move the state on to Writing.
        m_state = State::Answering;
        m_timer.stop();
        handle(*m_head, body);
    }
}

// Everything a request's head decides: whom it comes from, for whom, and whether its body can be
// taken. False when it was answered already.
bool Connection::checkHead(const Head &head)
{
    Server &server = m_server;
    // Cleared on the first head whatever becomes of it, since a later refusal of /events rests on
    // it.
    const bool first = std::exchange(m_first, false);
    const bool wantsSocket = head.value("upgrade").value_or(QByteArray()).toLower().contains("websocket");
    // Only a WebSocket's handshake is read again, by the WebSocket server; one refused is let go.
    if (m_socket->isTransactionStarted() && !wantsSocket)
        m_socket->commitTransaction();
    if (wantsSocket)
        m_keepAlive = false;

    // Comes before the other checks, so requests refused for their Host, origin or token use up
    // the client's allowance too.
    if (!server.rateAllows(m_socket->peerAddress())) {
        m_keepAlive = false;
        refuse(429, u"too many requests from %1; wait a moment"_s.arg(m_socket->peerAddress().toString()),
               {{"Retry-After", "1"}});
        return false;
    }
    const QByteArray host = head.value("host").value_or(QByteArray());
    // A name from elsewhere that resolves to this computer still arrives in Host as that name, and
    // is turned away here.
    if (!server.ownHost(host)) {
        refuse(403,
               u"the Host \"%1\" is not this banner's address"_s.arg(QString::fromLatin1(host.left(100))));
        return false;
    }
    if (const std::optional<QByteArray> origin = head.value("origin");
        origin && origin->toLower() != "http://" + host.toLower()) {
        refuse(403, u"requests from the page at %1 are not this banner's"_s.arg(
                        QString::fromLatin1(origin->left(100))));
        return false;
    }
    const QString path = head.path();
    const bool page = path == u"/" || path == u"/banner";
    const bool get = head.method == "GET";
    // A token in the address counts only for opening a page or /events, and the cookie only for
    // GET. A POST to /api therefore needs the Authorization header, which a browser does not add
    // of its own accord as it does a cookie.
    if (!server.tokenGranted(head, get && (page || path == u"/events"), get)) {
        refuse(401, u"this banner's token is needed: open the address it printed"_s,
               {{"WWW-Authenticate", "Bearer"}});
        return false;
    }
    if (head.value("transfer-encoding")) {
        // The length of a chunked body is not known here, so the next request could not be found
        // behind it.
        m_keepAlive = false;
        refuse(501, u"a request's body is sent with its Content-Length, not in chunks"_s);
        return false;
    }
    const QByteArray length = head.value("content-length").value_or(QByteArray());
    // No field means no body. Two fields arrive joined, as "5, 5", which is no number and is
    // refused.
    bool lengthOk = length.isEmpty();
    const qlonglong bodyLength = lengthOk ? 0 : length.toLongLong(&lengthOk);
    if (!lengthOk || bodyLength < 0) {
        m_keepAlive = false;
        refuse(400, u"the Content-Length is no number of bytes"_s);
        return false;
    }
    if (bodyLength > server.m_bounds.body) {
        // The body is not read, so the connection cannot go on to another request.
        m_keepAlive = false;
        refuse(413, u"a request's body is at most %1 bytes"_s.arg(server.m_bounds.body));
        return false;
    }
    m_bodyLength = qsizetype(bodyLength);
    if (path == u"/api") {
        if (head.method != "POST") {
            refuse(405, u"the API takes POST"_s, {{"Allow", "POST"}});
            return false;
        }
        const QByteArray type = head.value("content-type").value_or(QByteArray()).toLower();
        // Parameters are cut off first, so "application/json; charset=utf-8" passes. An HTML form
        // cannot send this type.
        if (type.split(';').first().trimmed() != "application/json") {
            refuse(415, u"the API takes one JSON object, as application/json"_s);
            return false;
        }
        // A missing length was taken as 0 above; the API wants it said.
        if (length.isEmpty()) {
            refuse(411, u"the API's request gives its Content-Length"_s);
            return false;
        }
        return true;
    }
    if (!get) {
        refuse(405, u"this takes GET"_s, {{"Allow", "GET"}});
        return false;
    }
    if (bodyLength > 0) {
        m_keepAlive = false;
        refuse(400, u"a GET has no body"_s);
        return false;
    }
    if (path == u"/events") {
        if (!wantsSocket) {
            refuse(400, u"/events is a WebSocket"_s);
            return false;
        }
        // The bytes of an earlier request have been committed and the transaction is over, so
        // upgrade would have nothing to roll back.
        if (!first) {
            m_keepAlive = false;
            refuse(400, u"a WebSocket begins on a connection of its own"_s);
            return false;
        }
        // Upgrades still under way are not counted yet; takeWebSockets checks the number again.
        if (server.clients() >= server.m_bounds.clients) {
            m_keepAlive = false;
            refuse(503, u"this banner has %1 pages following it already"_s.arg(server.m_bounds.clients));
            return false;
        }
        // False, because the socket now belongs to the WebSocket server and there is no body to
        // read or reply to send.
        upgrade();
        return false;
    }
    return true;
}

// Hands the socket to the WebSocket server as if nothing had been read from it. The order matters:
// this object lets go of the signals first, so that the readyRead below does not come back to
// read.
void Connection::upgrade()
{
    QTcpSocket *socket = m_socket;
    m_socket = nullptr;
    m_timer.stop();
    --m_server.m_connections;
    socket->disconnect(this);
    // Puts back what was read since the constructor began the transaction, so the WebSocket server
    // finds the whole handshake.
    socket->rollbackTransaction();
    // As a child of this object the socket would be deleted along with it.
    socket->setParent(nullptr);
    // What a page has not taken waits in the banner's own queue, where it is counted, rather than
    // in the system's, where it is not.
    socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 64 * 1024);
    m_server.m_sockets->handleConnection(socket);
    // The handshake is in the socket's buffer already: no readyRead would tell of it.
    Q_EMIT socket->readyRead();
    // process and checkHead are still running on this object.
    deleteLater();
}

// Picks the answer by path. checkHead has settled the method and the token already and has dealt
// with /events itself, so that path does not arrive here.
void Connection::handle(const Head &head, const QByteArray &body)
{
    const QString path = head.path();
    if (path == u"/api")
        api(body);
    else if (path == u"/")
        serveFile(m_server.m_staticRoot + u"/index.html"_s, true);
    else if (path == u"/banner")
        serveFile(m_server.m_staticRoot + u"/banner.html"_s, true);
    else if (path.startsWith(u"/static/"))
        serveFile(m_server.m_staticRoot + u'/' + path.mid(8), false);
    else if (path.startsWith(u"/glyph/"))
        serveGlyph(path.mid(7));
    else
        refuse(404, u"nothing here: %1"_s.arg(path.left(100)));
}

// Serves only files directly in the static folder. The path is already percent-decoded, so an
// encoded slash counts as one: under a root ":/web", ":/web/a.css" has the one slash more that is
// asked for, and ":/web/x/a.css" has two. A name beginning with a dot, ".." among them, is
// refused.
void Connection::serveFile(const QString &resource, bool page)
{
    const QString name = resource.section(u'/', -1);
    if (name.isEmpty() || name.startsWith(u'.') ||
        resource.count(u'/') != m_server.m_staticRoot.count(u'/') + 1) {
        refuse(404, u"no such file"_s);
        return;
    }
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly)) {
        refuse(404, u"no such file: %1"_s.arg(name));
        return;
    }
    QList<std::pair<QByteArray, QByteArray>> extra;
    // A page opened with the token in its address gets it as a cookie too, so the GET requests
    // that follow from it are granted without the address.
    if (page) {
        extra.append({"Set-Cookie", "vantrel_token=" + m_server.m_token.toLatin1() +
                                        "; HttpOnly; SameSite=Strict; Path=/"});
    }
    respond(200, contentTypeOf(name), file.readAll(), extra);
}

void Connection::serveGlyph(const QString &name)
{
    // A name with a slash is not looked up at all and gets the same 404 as an unknown one.
    const QString path = name.contains(u'/') ? QString() : m_server.glyphPath(name);
    if (path.isEmpty()) {
        refuse(404, u"the row has shown no glyph %1"_s.arg(name.left(100)));
        return;
    }
    QImageReader reader(path);
    // In megabytes: a picture that would need more once decoded is not read and gets the 404
    // below.
    reader.setAllocationLimit(16);
    QImage picture;
    if (!reader.read(&picture)) {
        refuse(404, u"the glyph %1 cannot be read"_s.arg(name.left(100)));
        return;
    }
    // Sent as PNG whatever the file's own format, so the declared type fits and the file's bytes
    // do not go out as they are.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    respond(200, "image/png", png);
}

// Passes a command on to the banner's control, once it is known to be well formed and allowed from
// the web. The reply may come during the call or long after it.
void Connection::api(const QByteArray &body)
{
    const std::variant<Remote::Request, QString> parsed = Remote::parseRequest(body.trimmed());
    if (const QString *mistake = std::get_if<QString>(&parsed)) {
        const QJsonObject reply = Remote::encodeFailure({Remote::Failure::Kind::Request, *mistake});
        respond(400, "application/json", json(reply));
        return;
    }
    const Remote::Request &request = std::get<Remote::Request>(parsed);
    // A folder of glyphs for a sign is a path of the user's too.
    const bool names = request.command == Remote::Command::File ||
                       request.command == Remote::Command::PictureFolder || !request.path.isEmpty();
    // Judged before the control sees the request, so nothing of a refused command is carried out.
    if (names && !m_server.m_allowPaths) {
        refuse(
            403,
            u"%1 names a file of yours, which the web may not; the banner takes it with --web-allow-paths"_s
                .arg(Remote::commandName(request.command)));
        return;
    }
    // Only turning the server on or moving it is held back; the same command without webOn goes on
    // to the control.
    if (request.command == Remote::Command::Web && request.webOn) {
        refuse(403, u"the web server is moved from the banner's own desktop"_s);
        return;
    }
    // The client may be gone before the reply comes, and this object with it; then the reply is
    // dropped.
    QPointer<Connection> self(this);
    m_server.m_control.handle(Remote::Reply{this,
                                            [self](const QJsonObject &reply) {
                                                if (!self || !self->m_socket)
                                                    return;
                                                self->respond(statusOfFailure(reply), "application/json",
                                                              json(reply));
                                                // The reply goes before a quit ends the program.
                                                self->m_socket->flush();
                                                // Pages that follow the banner hear of what a
                                                // command changed, even where no event tells of it.
                                                self->m_server.statusChanged();
                                            }},
                              request);
}

// Refusals have the shape of the API's own failures, so a client reads one form. 429 and 503 are
// marked busy, as trying again later may help.
void Connection::refuse(int status, const QString &reason,
                        const QList<std::pair<QByteArray, QByteArray>> &extra)
{
    const Remote::Failure::Kind kind =
        status == 429 || status == 503 ? Remote::Failure::Kind::Busy : Remote::Failure::Kind::Request;
    respond(status, "application/json", json(Remote::encodeFailure({kind, reason})), extra);
}

// Sends a complete reply and moves to Writing. Its callers set m_keepAlive beforehand, since the
// Connection field written here tells the client what written will do.
void Connection::respond(int status, const QByteArray &type, const QByteArray &body,
                         const QList<std::pair<QByteArray, QByteArray>> &extra)
{
    if (!m_socket)
        return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    head += "Content-Type: " + type + "\r\n";
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    // A page's address may hold the token: no-referrer keeps it out of requests to other places,
    // and no-store keeps replies out of caches.
    head += "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\nReferrer-Policy: no-referrer\r\n";
    if (type.startsWith("text/html")) {
        const QByteArray host = m_head ? m_head->value("host").value_or(QByteArray()) : QByteArray();
        head += "Content-Security-Policy: default-src 'self'; img-src 'self' blob: data:; connect-src 'self' "
                "ws://" +
                host + "; frame-ancestors 'none'\r\n";
    }
    for (const auto &[name, value] : extra)
        head += name + ": " + value + "\r\n";
    head += m_keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    m_state = State::Writing;
    // Whatever this request was, it was none that the WebSocket server is to read again.
    if (m_socket->isTransactionStarted())
        m_socket->commitTransaction();
    m_socket->write(head + body);
    // From here the time is the client's, to take the reply.
    m_timer.start(m_server.m_bounds.requestMs);
    Q_EMIT m_server.answered(status);
    // If the reply has left already, no further bytesWritten need come, so the check is made at
    // once.
    written();
}

// Runs after each piece the socket sends and acts only once nothing is left to send. It then
// either closes the connection or makes it ready for the next request.
void Connection::written()
{
    if (!m_socket || m_state != State::Writing || m_socket->bytesToWrite() > 0)
        return;
    if (!m_keepAlive) {
        // Closing goes on in the background; the disconnected signal then leads to close.
        m_socket->disconnectFromHost();
        return;
    }
    m_state = State::Head;
    m_head.reset();
    m_bodyLength = 0;
    // With bytes of a next request at hand the request's time runs; otherwise the idle time does.
    m_timer.start(m_buffer.isEmpty() ? m_server.m_bounds.idleMs : m_server.m_bounds.requestMs);
    // At the next turn, as this may have been called from within process.
    QTimer::singleShot(0, this, &Connection::read);
}

Server::Server(Remote::Control &control, RunController &run, RowTap &tap, QString token, QObject *parent)
    : QObject(parent)
    , m_control(control)
    , m_run(run)
    , m_tap(tap)
    , m_token(std::move(token))
{
    m_clock.start();
    connect(&m_control, &Remote::Control::event, this, [this](const QJsonObject &line) {
        // With no page following, the event is not even put into JSON.
        if (m_clients.empty())
            return;
        sendToAll(json({{u"type"_s, u"event"_s}, {u"event"_s, line}}));
        statusChanged();
    });
}

Server::~Server()
{
    // The tap's callback holds this server, so it must not outlive it.
    if (m_watch)
        m_tap.unwatch(m_watch);
    m_clients.clear();
}

// Opens the port and prepares the WebSocket server. On failure nothing of the attempt is kept, and
// error, which may be null, gets the reason.
bool Server::listen(const Listen &where, QString *error)
{
    auto *server = new QTcpServer(this);
    // A crowd that connects at once waits in the system's queue rather than being refused unseen.
    server->setListenBacklogSize(256);
    if (!server->listen(where.address, where.port)) {
        if (error)
            *error = u"cannot serve at %1: %2"_s.arg(hostWithPort(where.address, where.port),
                                                     server->errorString());
        delete server;
        return false;
    }
    m_server = server;
    // The port is asked back from the system, so that after a request for port 0 url and ownHost
    // use the real one.
    m_listen = {where.address, server->serverPort()};
    m_server->setMaxPendingConnections(m_bounds.connections);
    connect(m_server, &QTcpServer::newConnection, this, &Server::accept);
    // It does not listen itself: its sockets come from Connection::upgrade.
    m_sockets = new QWebSocketServer(u"vantrel"_s, QWebSocketServer::NonSecureMode, this);
    m_sockets->setHandshakeTimeout(m_bounds.requestMs);
    connect(m_sockets, &QWebSocketServer::newConnection, this, &Server::takeWebSockets);
    return true;
}

// Stops taking connections and lets the following pages go. Connections with a request under way
// are left to finish.
void Server::close()
{
    if (m_server)
        m_server->close();
    // Set to 0 at the same time, so that the last drop below does not end the watch again.
    if (m_watch)
        m_tap.unwatch(std::exchange(m_watch, 0));
    // drop erases the page it is given, so the loop ends.
    while (!m_clients.empty())
        drop(m_clients.back().socket.get());
}

QString Server::url() const
{
    QHostAddress shown = m_listen.address;
    if (isAny(shown)) {
        // A page on another device needs one of this computer's addresses on the network.
        shown = QHostAddress(QHostAddress::LocalHost);
        for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
            if (!address.isLoopback() && address.protocol() == QAbstractSocket::IPv4Protocol) {
                shown = address;
                break;
            }
        }
    }
    return u"http://"_s + hostWithPort(shown, m_listen.port) + u'/';
}

// The token's characters need no escaping in a query.
QString Server::urlWithToken() const
{
    return url() + u"?token="_s + m_token;
}

void Server::accept()
{
    // One signal may stand for several connections, so the queue is emptied.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        if (m_connections >= m_bounds.connections) {
            // Told why in a line, then gone: it holds nothing of the banner's.
            const QByteArray body = json(Remote::encodeFailure(
                {Remote::Failure::Kind::Busy, u"too many connections at once; try again"_s}));
            socket->write(
                "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\nContent-Length: " +
                QByteArray::number(body.size()) + "\r\nConnection: close\r\nRetry-After: 1\r\n\r\n" + body);
            socket->disconnectFromHost();
            // Whichever comes first, the client's leaving or the second's end below, deletes it.
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QTimer::singleShot(1000, socket, &QObject::deleteLater);
            Q_EMIT answered(503);
            continue;
        }
        // Owned by the server; it deletes itself when it closes or hands its socket over.
        new Connection(*this, socket);
    }
}

void Server::takeWebSockets()
{
    while (QWebSocket *raw = m_sockets->nextPendingConnection()) {
        std::unique_ptr<QWebSocket> socket(raw);
        // The pointer must be the sole owner; a parent would delete the socket a second time.
        socket->setParent(nullptr);
        // Several whose upgrades were under way when the last place was taken.
        if (clients() >= m_bounds.clients) {
            socket->close(QWebSocketProtocol::CloseCodeTooMuchData, u"too many pages follow this banner"_s);
            // Still the server's until it goes, so that a server closed first takes it along.
            QWebSocket *refused = socket.release();
            refused->setParent(this);
            refused->deleteLater();
            continue;
        }
        // A page says nothing here: commands go by POST /api.
        socket->setMaxAllowedIncomingFrameSize(1024);
        socket->setMaxAllowedIncomingMessageSize(1024);
        // The handlers below hold this pointer and look the client up by it each time, as the
        // entries of m_clients move when pages come and go.
        QWebSocket *s = socket.get();
        connect(s, &QWebSocket::textMessageReceived, this, [this, s] {
            s->close(QWebSocketProtocol::CloseCodeDatatypeNotSupported, u"commands go by POST /api"_s);
        });
        connect(s, &QWebSocket::binaryMessageReceived, this, [s] {
            s->close(QWebSocketProtocol::CloseCodeDatatypeNotSupported, u"commands go by POST /api"_s);
        });
        // Later: a write to a page that is gone tells of it at once, while the pages are being
        // gone through.
        connect(
            s, &QWebSocket::disconnected, this, [this, s] { drop(s); }, Qt::QueuedConnection);
        connect(s, &QWebSocket::bytesWritten, this, [this, s](qint64 bytes) {
            const qsizetype i = clientIndex(s);
            if (i < 0)
                return;
            Client &client = m_clients[std::size_t(i)];
            // The count can come out higher than what send added, as the protocol's framing is
            // written too, so it is held at 0.
            client.unsent = std::max<qint64>(0, client.unsent - bytes);
            // The page has caught up: it gets the newest frame, and those it missed in between are
            // left out.
            if (client.frameWaiting && client.unsent <= m_bounds.frameBacklog) {
                client.frameWaiting = false;
                send(client, m_frame, true);
            }
        });
        // The row is followed while a page follows it: a hidden window's row moves only then.
        if (!m_watch)
            m_watch = m_tap.watch([this] { frameChanged(); });
        m_clients.push_back({std::move(socket)});
        Client &client = m_clients.back();
        // A new page can show the banner at once rather than wait for the next change.
        send(client, json({{u"type"_s, u"status"_s}, {u"status"_s, m_control.status()}}), false);
        send(m_clients.back(), frameMessage(), true);
        Q_EMIT clientsChanged(clients());
        statusChanged();
    }
}

qsizetype Server::clientIndex(const QWebSocket *socket) const
{
    for (std::size_t i = 0; i < m_clients.size(); ++i) {
        if (m_clients[i].socket.get() == socket)
            return qsizetype(i);
    }
    return -1;
}

// Lets a page go. A socket that is no longer listed is ignored, so it does not matter that both
// send and the disconnected signal may ask for it.
void Server::drop(QWebSocket *socket)
{
    const qsizetype i = clientIndex(socket);
    if (i < 0)
        return;
    std::unique_ptr<QWebSocket> gone = std::move(m_clients[std::size_t(i)].socket);
    m_clients.erase(m_clients.begin() + i);
    // Before abort, which would otherwise report the disconnection back here.
    gone->disconnect(this);
    gone->abort();
    gone.release()->deleteLater();
    // Without pages nothing needs the row's frames, so the watch is given up.
    if (m_clients.empty() && m_watch)
        m_tap.unwatch(std::exchange(m_watch, 0));
    Q_EMIT clientsChanged(clients());
    statusChanged();
}

// Queues a message for one page, within two limits. A frame is skipped while too much is unsent,
// because a newer one will replace it; with a backlog of 1000 and 1200 bytes unsent, only the mark
// is set. Other messages are not skipped, and a page whose unsent bytes pass the queue's limit is
// dropped.
void Server::send(Client &client, const QByteArray &message, bool frame)
{
    if (frame && client.unsent > m_bounds.frameBacklog) {
        client.frameWaiting = true;
        return;
    }
    client.unsent += message.size();
    if (client.unsent > m_bounds.queue) {
        // A page that takes nothing is let go: the banner never waits for one.
        QWebSocket *socket = client.socket.get();
        // Put off because callers are going through m_clients, from which drop erases.
        QTimer::singleShot(0, this, [this, socket] { drop(socket); });
        return;
    }
    client.socket->sendTextMessage(QString::fromUtf8(message));
    // Now, rather than at another turn of the event loop.
    client.socket->flush();
}

void Server::sendToAll(const QByteArray &message)
{
    for (Client &client : m_clients)
        send(client, message, false);
}

// Asks for one status message to the pages, however often it is called before the event loop
// turns. The status is read when the message is sent, so it is the newest.
void Server::statusChanged()
{
    if (m_clients.empty() || m_statusQueued)
        return;
    m_statusQueued = true;
    // Once for everything that happened at this turn of the event loop.
    QTimer::singleShot(0, this, [this] {
        m_statusQueued = false;
        // The last page may have left since this was queued.
        if (!m_clients.empty())
            sendToAll(json({{u"type"_s, u"status"_s}, {u"status"_s, m_control.status()}}));
    });
}

// Builds the JSON text of the current frame, once for each serial of the tap: a page that joins or
// catches up between frames gets the stored text.
QByteArray Server::frameMessage()
{
    if (m_frameSerial == m_tap.serial() && !m_frame.isEmpty())
        return m_frame;
    // Written by hand: a frame goes out many times a second, and glyph names need no escaping
    // beyond what a JSON string of a file name can hold.
    QByteArray glyphs;
    for (int i = 0; i < m_tap.cellCount(); ++i) {
        const QString &path = m_tap.cellPath(i);
        // Only the file's name goes out, not its folder. A path without a slash is its own name,
        // and an empty one becomes an empty string in the list.
        const QStringView name = QStringView(path).mid(path.lastIndexOf(u'/') + 1);
        // Remembers where the glyph lies; the first path seen for a name stays.
        if (!name.isEmpty() && !m_shown.contains(name.toString()))
            m_shown.insert(name.toString(), path);
        if (i > 0)
            glyphs += ',';
        glyphs += jsonString(name);
    }
    const double shift = std::min(m_tap.shiftInCells(), std::nextafter(1.0, 0.0));
    m_frameSerial = m_tap.serial();
    m_frame = "{\"type\":\"frame\",\"serial\":" + QByteArray::number(m_frameSerial) +
              ",\"cells\":" + QByteArray::number(m_run.shownCellCount()) + ",\"glyphs\":[" + glyphs +
              "],\"shift\":" + QByteArray::number(shift, 'g', 6) +
              ",\"pitch\":" + QByteArray::number(CellRow::DesignPitch) +
              ",\"height\":" + QByteArray::number(DesignHeight) + '}';
    return m_frame;
}

void Server::frameChanged()
{
    // Built once and shared by the pages.
    const QByteArray &message = frameMessage();
    for (Client &client : m_clients)
        send(client, message, true);
}

// Whether Host names this server as a client could rightly have reached it. The port is compared
// and cut off first: localhost:8080 at port 8080 leaves localhost. What remains is matched as a
// name, then as a literal address, and no name is looked up.
bool Server::ownHost(const QByteArray &host) const
{
    if (host.isEmpty())
        return false;
    const QString given = QString::fromLatin1(host).toLower();
    const quint16 port = m_listen.port;
    const QString suffix = port == 80 ? QString() : u':' + QString::number(port);
    if (!given.endsWith(suffix))
        return false;
    const QString name = given.chopped(suffix.size());
    if (name.isEmpty())
        return false;
    const QHostAddress bound = m_listen.address;
    if (isLoopback(bound) && name == u"localhost")
        return true;
    // The computer's own name counts only when the server can be reached from outside.
    if (!isLoopback(bound)) {
        const QString machine = QHostInfo::localHostName().toLower();
        if (!machine.isEmpty() && (name == machine || name == machine + u".local"_s))
            return true;
    }
    QString literal = name;
    if (literal.startsWith(u'[') && literal.endsWith(u']'))
        literal = literal.mid(1, literal.size() - 2);
    else if (literal.contains(u':'))
        return false;
    // A name that matched nothing above is no address either and ends here.
    const QHostAddress address(literal);
    if (address.isNull())
        return false;
    // Bound to all addresses, it may have been reached at whichever this computer has now.
    if (isAny(bound))
        return QNetworkInterface::allAddresses().contains(address) || address.isLoopback();
    return address.isEqual(bound, QHostAddress::TolerantConversion);
}

// Looks for the token in the header, the address and the cookie, in that order. The first place
// that holds one decides alone: a wrong token there is not made good by a right one further on.
bool Server::tokenGranted(const Head &head, bool fromQuery, bool fromCookie) const
{
    if (const std::optional<QByteArray> authorization = head.value("authorization")) {
        if (authorization->startsWith("Bearer "))
            return sameToken(QString::fromLatin1(authorization->mid(7).trimmed()), m_token);
        return false;
    }
    if (fromQuery) {
        const QString given = head.query(u"token"_s);
        if (!given.isEmpty())
            return sameToken(given, m_token);
    }
    if (fromCookie) {
        for (const QByteArray &cookie : head.value("cookie").value_or(QByteArray()).split(';')) {
            const QByteArray pair = cookie.trimmed();
            if (pair.startsWith("vantrel_token="))
                return sameToken(QString::fromLatin1(pair.mid(14)), m_token);
        }
    }
    return false;
}

// Gives each client address an allowance that refills with time. If burst were 20 and perSecond
// 10, twenty requests could come at once, and 100 ms later there would be room for 100 * 10 / 1000
// = 1 more.
bool Server::rateAllows(const QHostAddress &peer)
{
    const qint64 now = m_clock.elapsed();
    const QByteArray key = peer.toString().toLatin1();
    if (m_buckets.size() > 4096)
        m_buckets.clear(); // a crowd of addresses: start again rather than grow
    auto it = m_buckets.find(key);
    // An address not seen before starts with a full allowance.
    if (it == m_buckets.end())
        it = m_buckets.insert(key, {double(m_bounds.burst), now});
    Bucket &bucket = *it;
    bucket.tokens = std::min<double>(m_bounds.burst,
                                     bucket.tokens + double(now - bucket.at) * m_bounds.perSecond / 1000.0);
    // Moved on for a refused request too, as the time up to now has been credited above.
    bucket.at = now;
    if (bucket.tokens < 1)
        return false;
    bucket.tokens -= 1;
    return true;
}

} // namespace Web
