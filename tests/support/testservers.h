// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QSslConfiguration>
#include <QString>

#include <functional>

class QTcpServer;
class QTcpSocket;

// A key and a self-signed certificate for 127.0.0.1, made by openssl for this test run.
struct TestCertificate
{
    bool make(const QString &folder);
    QString certFile;
    QString keyFile;
    QSslConfiguration serverConfiguration() const;
};

// What a route of the test server answers.
struct HttpResponse
{
    int status = 200;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Stall: never a word. Endless: pieces without end. Drip: the body a byte every 100 ms.
    enum class Kind { Whole, Stall, Endless, Drip } kind = Kind::Whole;
};

// One request as the server saw it.
struct HttpRequest
{
    QByteArray path;
    QHash<QByteArray, QByteArray> headers; // names in lower case
};

// An HTTP or HTTPS server on 127.0.0.1 that the test runs in its own event loop: each route
// answers as its handler says, one request a connection.
class HttpServer : public QObject
{
public:
    using Handler = std::function<HttpResponse(const HttpRequest &)>;

    // With a configuration, HTTPS.
    explicit HttpServer(const QSslConfiguration *tls = nullptr);
    ~HttpServer() override;

    bool isListening() const;
    QString url(const QString &path) const;
    void route(const QByteArray &path, Handler handler) { m_routes.insert(path, std::move(handler)); }
    void route(const QByteArray &path, const HttpResponse &response)
    {
        route(path, [response](const HttpRequest &) { return response; });
    }
    QList<HttpRequest> requests;

private:
    void serve(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const HttpRequest &request);

    QTcpServer *m_server;
    bool m_tls;
    QHash<QByteArray, Handler> m_routes;
};

// A mosquitto broker on 127.0.0.1 for this test alone: a plain listener and a TLS one, both asking
// for a user and password from a password file, nothing kept on disk.
class Broker
{
public:
    Broker(QString folder, const TestCertificate &certificate);
    ~Broker();

    static constexpr const char *User = "sign";
    static constexpr const char *Password = "not on the command line";

    // Starts it on the ports it had before, if any, or on fresh ones when it is tried again; false
    // when it came up neither time.
    bool start();
    void stop();
    int port() const { return m_port; }
    int tlsPort() const { return m_tlsPort; }
    QString passwordFile() const { return m_folder + QStringLiteral("/client-password"); }

private:
    QString m_folder;
    const TestCertificate &m_certificate;
    int m_port = 0;
    int m_tlsPort = 0;
    QProcess m_process;
};
