// SPDX-License-Identifier: MIT
#pragma once

#include "feed/source.h"

#include <QByteArray>
#include <QPointer>
#include <QTimer>

class QNetworkAccessManager;
class QNetworkReply;

namespace Feed {

// A feed on the web, fetched no more often than --every and no sooner than it asks (its <ttl>,
// Cache-Control, Expires, Retry-After), asked only whether it changed since the last good fetch,
// and left alone longer after each failure, by a random share more, so that feeders that failed
// together do not come back together.
class HttpSource : public Source
{
    Q_OBJECT

public:
    HttpSource(SourceConfig config, const Options &options, QNetworkAccessManager &network,
               QObject *parent = nullptr);
    ~HttpSource() override;

    void start() override;

    // The wait after failures in a row, before jitter: --every doubled for each failure after the
    // first, up to 16 times --every or a day, whichever is less; never less than a Retry-After.
    static qint64 backoffMs(qint64 everyMs, int failures, qint64 retryAfterMs);
    // How long a response asks to be left alone, from Cache-Control's max-age or Expires; 0 when
    // it does not say.
    static qint64 freshForMs(const QByteArray &cacheControl, const QByteArray &expires, const QDateTime &now);
    // Retry-After as seconds or an HTTP date, in milliseconds; 0 when there is none that reads.
    static qint64 retryAfterMs(const QByteArray &value, const QDateTime &now);

private:
    void fetch();
    void read();
    void finished();
    void scheduleAfter(qint64 ms);

    QNetworkAccessManager &m_network;
    QPointer<QNetworkReply> m_reply;
    QByteArray m_body;
    bool m_tooLarge = false;
    bool m_timedOut = false;
    // Qt's transfer timeout counts from the last byte; this one from the request, for a server
    // that answers a byte at a time.
    QTimer m_deadline;
    QString m_etag;
    QString m_lastModified;
    int m_failures = 0;
    QTimer m_next;
};

} // namespace Feed
