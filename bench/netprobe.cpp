// SPDX-License-Identifier: MIT
// What vantrel-bench holds the feeder's memory and idle cost against: a bare QCoreApplication
// holding a QNetworkAccessManager that has made one request, to the same server the feeder asks,
// and then waits on its event loop as the feeder does between fetches.
// Reports on stdout: "ready" once its request has been answered.

#include "probe.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString url = probe::option(QCoreApplication::arguments(), QStringLiteral("--url"));
    QNetworkAccessManager network;
    QNetworkReply *reply = network.get(QNetworkRequest(QUrl(url)));
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply] {
        reply->readAll();
        reply->deleteLater();
        probe::report("ready");
    });
    return app.exec();
}
