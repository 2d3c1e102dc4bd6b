// SPDX-License-Identifier: MIT
// A local-socket echo, what vantrel-bench holds the banner's remote control against: it listens at
// --socket PATH and answers the first line of each connection with that same line, then closes the
// connection, the way the banner answers a status request. Nothing else happens on its event loop,
// so a round trip to it is what the socket and Qt's local sockets cost alone.
// Reports on stdout: "listening" once it accepts connections.

#include "probe.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString path = probe::option(QCoreApplication::arguments(), QStringLiteral("--socket"));
    QLocalServer server;
    server.setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(path);
    if (path.isEmpty() || !server.listen(path))
        return 1;
    QObject::connect(&server, &QLocalServer::newConnection, &server, [&server] {
        while (QLocalSocket *socket = server.nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] {
                if (!socket->canReadLine())
                    return;
                socket->write(socket->readLine());
                // Closes once the line is written.
                socket->disconnectFromServer();
            });
        }
    });
    probe::report("listening");
    return app.exec();
}
