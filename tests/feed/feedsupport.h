// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QSslConfiguration>
#include <QStringList>
#include <QTemporaryDir>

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

    // Starts it on the ports it had before, if any; false when it did not answer in time.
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

// A run of vantrel-feed, with a cache of the test's own and no proxy.
class FeederRun
{
public:
    explicit FeederRun(const QString &cacheHome, const QString &runtimeDir = {});
    ~FeederRun();

    void setEnvironment(const QString &name, const QString &value) { m_environment.insert(name, value); }
    // Runs it to its end, spinning the event loop; its exit code, or -1 when it had to be killed.
    int run(const QStringList &arguments, int boundMs = 30'000);
    // Starts it and leaves it running.
    void start(const QStringList &arguments);
    // Waits until standard error has a line that contains text; false when the bound passed first.
    bool waitForError(const QString &text, int boundMs = 30'000);
    // Waits for the lines on standard error that contain text to number count.
    bool waitForErrors(const QString &text, int count, int boundMs = 30'000);
    // SIGTERM (or another signal), then its exit code.
    int terminate(int boundMs = 10'000);
    int signal(int number, int boundMs = 10'000);
    qint64 processId() const { return m_process.processId(); }
    void kill()
    {
        m_process.kill();
        m_process.waitForFinished(10'000);
    }

    QByteArray out;
    QStringList errors; // standard error, line by line

private:
    void readError();

    QProcess m_process;
    QProcessEnvironment m_environment;
    QByteArray m_partial;
};
