// SPDX-License-Identifier: MIT
#include "support/testservers.h"

#include "support/testprocess.h"

#include <QFile>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <utility>

// Runs real network peers on the loopback address for tests: an HTTP or HTTPS server inside the
// test's own event loop, and a mosquitto broker as a child process. Both can use the key and
// certificate that make() has openssl write, so it must succeed before serverConfiguration() or a
// broker start needs those files. An HTTP connection passes to serve(), which collects bytes until
// the headers end, then to answer(), which looks up the route and writes the response. The
// broker's start() prepares its files, launches the program and polls both ports until they
// accept.
bool TestCertificate::make(const QString &folder)
{
    certFile = folder + QStringLiteral("/cert.pem");
    keyFile = folder + QStringLiteral("/key.pem");
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                   "-keyout", keyFile, "-out", certFile, "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                   "subjectAltName=IP:127.0.0.1"});
    const bool made = openssl.waitForFinished(30'000) && openssl.exitStatus() == QProcess::NormalExit &&
                      openssl.exitCode() == 0;
    if (!made)
        qWarning("openssl made no certificate: %s", qPrintable(whyNotUp(openssl)));
    return made;
}

QSslConfiguration TestCertificate::serverConfiguration() const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    QFile cert(certFile), key(keyFile);
    if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
        qFatal("cannot read the test certificate");
    configuration.setLocalCertificate(QSslCertificate(&cert, QSsl::Pem));
    // The algorithm named here has to match the elliptic-curve key that make() asks openssl for.
    configuration.setPrivateKey(QSslKey(&key, QSsl::Ec, QSsl::Pem));
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    return configuration;
}

HttpServer::HttpServer(const QSslConfiguration *tls)
    : m_tls(tls != nullptr)
{
    if (tls) {
        auto *server = new QSslServer(this);
        server->setSslConfiguration(*tls);
        m_server = server;
    } else {
        m_server = new QTcpServer(this);
    }
    // One signal can stand for several queued connections, hence the loop. QSslServer announces a
    // connection this way once its TLS handshake is done.
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket *socket = m_server->nextPendingConnection())
            serve(socket);
    });
    (void)startOrRetryOnce(m_tls ? QStringLiteral("the HTTPS server") : QStringLiteral("the HTTP server"),
                           [this](QString *why) {
                               // With no port given the system picks a free one, which url() reads
                               // back from the server.
                               if (m_server->listen(QHostAddress::LocalHost))
                                   return true;
                               *why = m_server->errorString();
                               return false;
                           });
}

HttpServer::~HttpServer() = default;

bool HttpServer::isListening() const
{
    return m_server->isListening();
}

QString HttpServer::url(const QString &path) const
{
    return QStringLiteral("%1://127.0.0.1:%2%3")
        .arg(m_tls ? u"https" : u"http")
        .arg(m_server->serverPort())
        .arg(path);
}

void HttpServer::serve(QTcpSocket *socket)
{
    socket->setParent(this);
    auto *buffer = new QByteArray;
    connect(socket, &QObject::destroyed, this, [buffer] { delete buffer; });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
        buffer->append(socket->readAll());
        // Headers may arrive in several reads, so nothing is answered until the blank line that
        // ends them is in the buffer.
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0 || buffer->isEmpty())
            return;
        const QList<QByteArray> lines = buffer->left(end).split('\n');
        // What followed the headers in the buffer is dropped as well; HttpRequest carries no body.
        buffer->clear();
        HttpRequest request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        // "GET /feed HTTP/1.1" gives "/feed". A request line with no second word gives an empty
        // path instead of reading out of range.
        request.path = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            // Lines without a name before the colon are skipped. For a repeated header the last
            // value stays, since insert() replaces.
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                       lines[i].mid(colon + 1).trimmed());
        }
        // Recorded before the answer, so requests that stall or match no route are listed too.
        requests.append(request);
        answer(socket, request);
    });
}

void HttpServer::answer(QTcpSocket *socket, const HttpRequest &request)
{
    // The whole request target is the key: a route for "/a" does not match "/a?x=1".
    const auto route = m_routes.constFind(request.path);
    const HttpResponse response = route == m_routes.constEnd()
                                      ? HttpResponse{404, {}, "no such route", HttpResponse::Kind::Whole}
                                      : (*route)(request);
    if (response.kind == HttpResponse::Kind::Stall)
        return; // reads the request, and never says a word
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\nConnection: close\r\n";
    for (const auto &[name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    // Only a Whole body announces its length; for Drip and Endless the client cannot tell from the
    // headers where the body ends.
    if (response.kind == HttpResponse::Kind::Whole)
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    socket->write(head + "\r\n");
    if (response.kind == HttpResponse::Kind::Whole) {
        socket->write(response.body);
        // Pending bytes are still sent before the socket closes, so the body is not cut short.
        socket->disconnectFromHost();
        return;
    }
    if (response.kind == HttpResponse::Kind::Drip) {
        // As a child of the socket, the timer stops with the connection. The lambda keeps its own
        // position, so a 5-byte body takes about half a second; after it the connection stays
        // open.
        auto *drip = new QTimer(socket);
        connect(drip, &QTimer::timeout, socket, [socket, body = response.body, at = qsizetype(0)]() mutable {
            if (at < body.size())
                socket->write(body.mid(at++, 1));
        });
        drip->start(100);
        return;
    }
    // Without end, a piece whenever the last one has gone, for as long as the client reads.
    const QByteArray piece(64 * 1024, 'x');
    socket->write("<rss><channel><item><title>");
    // Refilling only when less than one piece is unsent keeps a slow reader from making the write
    // buffer grow without bound.
    connect(socket, &QTcpSocket::bytesWritten, socket, [socket, piece] {
        if (socket->bytesToWrite() < piece.size())
            socket->write(piece);
    });
    // The first piece sets the chain going, as each later one waits for bytesWritten.
    socket->write(piece);
}

namespace {

// A port nothing listens on now; the broker takes it a moment later.
int freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

bool answers(int port)
{
    // Shows only that the port accepts TCP; no TLS or MQTT is spoken. It blocks this thread for up
    // to 200 ms.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    return socket.waitForConnected(200);
}

} // namespace

Broker::Broker(QString folder, const TestCertificate &certificate)
    : m_folder(std::move(folder))
    , m_certificate(certificate)
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

Broker::~Broker()
{
    stop();
}

bool Broker::start()
{
    const QString passwords = m_folder + QStringLiteral("/passwords");
    // The password files are made once per folder, so a broker that is stopped and started again
    // keeps the same login.
    if (!QFile::exists(passwords)) {
        QProcess tool;
        tool.setProcessChannelMode(QProcess::MergedChannels);
        tool.start(QStringLiteral("mosquitto_passwd"),
                   {"-b", "-c", passwords, QString::fromLatin1(User), QString::fromLatin1(Password)});
        if (!tool.waitForFinished(10'000) || tool.exitStatus() != QProcess::NormalExit ||
            tool.exitCode() != 0) {
            qWarning("mosquitto_passwd made no password file: %s", qPrintable(whyNotUp(tool)));
            return false;
        }
        QFile secret(passwordFile());
        if (!secret.open(QIODevice::WriteOnly) || secret.write(QByteArray(Password) + '\n') < 0) {
            qWarning("cannot write %s: %s", qPrintable(passwordFile()), qPrintable(secret.errorString()));
            return false;
        }
    }
    // Lives outside the lambda to last over both attempts: exchange() yields false on the first
    // and true on the second. Ports are therefore picked when none are set yet or on the retry,
    // and a later start() reuses them.
    bool again = false;
    return startOrRetryOnce(QStringLiteral("mosquitto"), [&](QString *why) {
        // Tried again on fresh ports: another program may have taken one of the last ones.
        if (const bool retry = std::exchange(again, true); m_port == 0 || retry) {
            m_port = freePort();
            m_tlsPort = freePort();
        }
        const QString config = m_folder + QStringLiteral("/mosquitto.conf");
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            *why = QStringLiteral("cannot write %1: %2").arg(config, file.errorString());
            return false;
        }
        // Run by root (as CI runs), it would become the mosquitto user, who cannot read our files.
        file.write(QStringLiteral("per_listener_settings false\nallow_anonymous false\npassword_file %1\n"
                                  "persistence false\nuser %2\nlistener %3 127.0.0.1\nlistener %4 127.0.0.1\n"
                                  "certfile %5\nkeyfile %6\n")
                       .arg(passwords, qEnvironmentVariable("USER", QStringLiteral("root")))
                       .arg(m_port)
                       .arg(m_tlsPort)
                       .arg(m_certificate.certFile, m_certificate.keyFile)
                       .toUtf8());
        // Closing flushes the configuration to disk before mosquitto reads it.
        file.close();
        // The sbin folders are often missing from a user's PATH, so they are searched first; the
        // bare name then falls back to PATH.
        const QString program =
            QStandardPaths::findExecutable(QStringLiteral("mosquitto"), {"/usr/sbin", "/usr/local/sbin"});
        m_process.start(program.isEmpty() ? QStringLiteral("mosquitto") : program, {"-c", config});
        // The wait also ends as soon as the process dies, which saves the full 30 seconds; the
        // state check after it turns that case into a failure.
        const bool up = QTest::qWaitFor(
                            [&] {
                                return m_process.state() == QProcess::NotRunning ||
                                       (answers(m_port) && answers(m_tlsPort));
                            },
                            30'000) &&
                        m_process.state() == QProcess::Running;
        // The reason is taken before stop(), which would otherwise replace "still running" with
        // the result of its own termination. Stopping leaves the process object ready for the next
        // attempt.
        if (!up) {
            *why =
                QStringLiteral("on ports %1 and %2, %3").arg(m_port).arg(m_tlsPort).arg(whyNotUp(m_process));
            stop();
        }
        return up;
    });
}

void Broker::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Asks politely first and kills only after 10 seconds. Waiting for the end matters because a
    // later start() reuses both the process object and the ports.
    m_process.terminate();
    if (!m_process.waitForFinished(10'000)) {
        m_process.kill();
        m_process.waitForFinished(10'000);
    }
}
