// SPDX-License-Identifier: MIT
#include "feed/httpsource.h"

#include "feed/feedinterrupt.h"
#include "feed/feedparser.h"
#include "feed/log.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QSslError>

#include <algorithm>

namespace Feed {

namespace {

// Polls one web feed, one request at a time: fetch sends it, read gathers the body as it arrives,
// and finished judges the outcome, hands it to the base class through succeed, confirm or fail,
// and starts the single-shot m_next, which calls fetch again. An interrupt seen after parsing is
// the one outcome that schedules nothing. An abort for size or time sets m_tooLarge or m_timedOut
// first, since finished tells the reasons apart by those flags. The ETag and Last-Modified of the
// last feed that parsed go out with the next request.
constexpr qint64 Day = 24 * 3'600'000LL;
constexpr int MaxRedirects = 5;

QDateTime httpDate(const QByteArray &value)
{
    return readDate(QString::fromLatin1(value));
}

// Whole seconds are written without a fraction: 60000 gives "60", 1500 gives "1.5".
QString seconds(qint64 ms)
{
    return ms % 1000 == 0 ? QString::number(ms / 1000) : QString::number(double(ms) / 1000.0, 'f', 1);
}

} // namespace

HttpSource::HttpSource(SourceConfig config, const Options &options, QNetworkAccessManager &network,
                       QObject *parent)
    : Source(std::move(config), options, parent)
    , m_network(network)
{
    if (cached()) {
        m_etag = cached()->etag;
        m_lastModified = cached()->lastModified;
    }
    m_next.setSingleShot(true);
    connect(&m_next, &QTimer::timeout, this, &HttpSource::fetch);
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        if (!m_reply)
            return;
        // The flag goes up before the abort, which emits finished, where it is read.
        m_timedOut = true;
        m_reply->abort();
    });
}

HttpSource::~HttpSource()
{
    // Going away is no failure to report.
    if (m_reply) {
        // Disconnected before the abort, whose finished signal would otherwise report a failure
        // and start a timer in an object being destroyed.
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

void HttpSource::start()
{
    fetch();
}

qint64 HttpSource::backoffMs(qint64 everyMs, int failures, qint64 retryAfterMs)
{
    qint64 wait = everyMs;
    // With --every at two hours, 16 times that is 32 hours, so the day is the limit: waits run 2,
    // 4, 8, 16 and then 24 hours.
    const qint64 most = std::min(16 * everyMs, Day);
    for (int i = 1; i < failures && wait < most; ++i)
        wait *= 2;
    // With everyMs above a day, most is the smaller of the two, and the inner max keeps the wait
    // at everyMs. Retry-After comes last and may exceed the limit on doubling.
    return std::max(std::min(wait, std::max(most, everyMs)), retryAfterMs);
}

qint64 HttpSource::freshForMs(const QByteArray &cacheControl, const QByteArray &expires, const QDateTime &now)
{
    for (const QByteArray &part : cacheControl.split(',')) {
        const QByteArray directive = part.trimmed().toLower();
        if (directive.startsWith("max-age=")) {
            bool ok = false;
            const qint64 s = directive.mid(8).trimmed().toLongLong(&ok);
            // The first max-age decides alone, even when it is 0 or unreadable; Expires counts
            // only when Cache-Control has none.
            if (ok && s > 0)
                return std::min(s * 1000, Day);
            return 0;
        }
    }
    if (const QDateTime until = httpDate(expires); until.isValid() && until > now)
        return std::min(now.msecsTo(until), Day);
    return 0;
}

qint64 HttpSource::retryAfterMs(const QByteArray &value, const QDateTime &now)
{
    bool ok = false;
    const qint64 s = value.trimmed().toLongLong(&ok);
    // A value that is a number is settled here, 0 and negative ones as no wait; only what does not
    // convert is tried as a date.
    if (ok)
        return s > 0 ? std::min(s * 1000, Day) : 0;
    if (const QDateTime at = httpDate(value); at.isValid() && at > now)
        return std::min(now.msecsTo(at), Day);
    return 0;
}

void HttpSource::scheduleAfter(qint64 ms)
{
    m_next.setTimerType(ms >= 60'000 ? Qt::VeryCoarseTimer : Qt::CoarseTimer);
    // The cap of a day, 86,400,000 ms, also keeps the value within the int the timer takes.
    m_next.start(int(std::min<qint64>(ms, Day)));
    Log::info(QStringLiteral("%1: next fetch in %2 s").arg(name(), seconds(ms)));
}

void HttpSource::fetch()
{
    // m_reply is set from the request until finished, so a call in between starts no second
    // request.
    if (m_reply)
        return;
    QNetworkRequest request(QUrl(config().address));
    request.setTransferTimeout(m_options.timeoutMs);
    // Never from https to http, nor anywhere but http and https.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(MaxRedirects);
    // A compressed body is bounded as it is unpacked, by --max-size: Qt's own check of the ratio
    // would end the reply in an error it never finishes.
    request.setDecompressedSafetyCheckThreshold(-1);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("vantrel-feed/" VANTREL_VERSION));
    request.setRawHeader("Accept",
                         "application/rss+xml, application/atom+xml, application/feed+json, "
                         "application/json;q=0.9, application/xml;q=0.9, text/xml;q=0.9, */*;q=0.5");
    // Only a feed that was read, and whose lines are still here, may answer "not modified".
    if (cached()) {
        if (!m_etag.isEmpty())
            request.setRawHeader("If-None-Match", m_etag.toLatin1());
        if (!m_lastModified.isEmpty())
            request.setRawHeader("If-Modified-Since", m_lastModified.toLatin1());
    }
    m_body.clear();
    m_tooLarge = m_timedOut = false;
    m_deadline.start(m_options.timeoutMs);
    m_reply = m_network.get(request);
    // Qt holds at most this much unread, so a large body is counted by read in pieces and does not
    // pile up in the reply.
    m_reply->setReadBufferSize(64 * 1024);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] {
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        // An announced length over the limit ends the request early; one equal to it passes. A
        // body that announces no length is still counted in read.
        if (length.isValid() && length.toLongLong() > m_options.maxBytes) {
            m_tooLarge = true;
            m_reply->abort();
        }
    });
    connect(m_reply, &QNetworkReply::readyRead, this, &HttpSource::read);
    connect(m_reply, &QNetworkReply::finished, this, &HttpSource::finished);
    Log::info(QStringLiteral("%1: fetching").arg(name()));
}

void HttpSource::read()
{
    if (!m_reply || m_tooLarge)
        return;
    const QByteArray bytes = m_reply->readAll();
    // Checked before appending, so m_body never grows past maxBytes: at a limit of 1000 with 900
    // held, 100 more pass and 101 do not.
    if (m_body.size() + bytes.size() > m_options.maxBytes) {
        m_tooLarge = true;
        m_body.clear();
        m_reply->abort();
        return;
    }
    m_body.append(bytes);
}

void HttpSource::finished()
{
    QNetworkReply *reply = m_reply;
    m_reply.clear();
    m_deadline.stop();
    reply->deleteLater();
    read();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // 0 when no HTTP answer came at all, as when the host could not be reached.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const qint64 retryAfter = retryAfterMs(reply->rawHeader("Retry-After"), now);
    const auto failed = [&](const QString &reason) {
        // Counted before the wait is worked out, so the first failure waits --every itself. With
        // --every at 60 s and no Retry-After, the third waits 240 s plus a jitter below 60 s.
        ++m_failures;
        const qint64 wait = backoffMs(m_options.everyMs, m_failures, retryAfter);
        // Up to a quarter more, never less: --every is a floor.
        const qint64 jitter = qint64(QRandomGenerator::global()->bounded(double(wait) / 4.0));
        fail(reason);
        scheduleAfter(wait + jitter);
    };

    // Both flags are looked at before error(): an abort shows there as a cancelled operation,
    // which the switch words as a timeout, so an oversized body would be given the wrong reason.
    if (m_tooLarge)
        return failed((reply->hasRawHeader("Content-Encoding")
                           ? QStringLiteral("larger than %1 bytes unpacked")
                           : QStringLiteral("larger than %1 bytes"))
                          .arg(m_options.maxBytes));
    if (m_timedOut)
        return failed(QStringLiteral("no whole answer within %1 s").arg(seconds(m_options.timeoutMs)));
    switch (reply->error()) {
    case QNetworkReply::NoError:
        break;
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError:
        return failed(QStringLiteral("no whole answer within %1 s").arg(seconds(m_options.timeoutMs)));
    case QNetworkReply::InsecureRedirectError:
        return failed(QStringLiteral("a redirect to a less safe address was refused"));
    case QNetworkReply::TooManyRedirectsError:
        return failed(QStringLiteral("more than %1 redirects").arg(MaxRedirects));
    default:
        if (status >= 400)
            return failed(QStringLiteral("HTTP %1 %2")
                              .arg(status)
                              .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString()));
        return failed(reply->errorString());
    }

    const qint64 fresh = freshForMs(reply->rawHeader("Cache-Control"), reply->rawHeader("Expires"), now);
    // Only a request that named what it holds may be told it has not changed.
    if (status == 304 && !cached())
        return failed(QStringLiteral("HTTP 304 Not Modified, though the request named no cached copy"));
    // An unchanged feed is a success: the count of failures starts over, and the validators
    // already held stay in use.
    if (status == 304) {
        m_failures = 0;
        Log::info(QStringLiteral("%1: not modified").arg(name()));
        confirm();
        scheduleAfter(std::max(m_options.everyMs, fresh));
        return;
    }
    if (status != 200)
        return failed(QStringLiteral("HTTP %1, no feed").arg(status));
    const ParseResult parsed = parseFeed(m_body, m_options.maxBytes);
    m_body.clear();
    if (interruptRequested())
        return; // the feeder is ending: no failure to tell
    if (!parsed.document)
        return failed(parsed.error);
    m_failures = 0;
    // Taken over only once the document has parsed. With the validators of a broken one, the next
    // request could be answered 304, and the older lines would pass for current.
    m_etag = QString::fromLatin1(reply->rawHeader("ETag"));
    m_lastModified = QString::fromLatin1(reply->rawHeader("Last-Modified"));
    const QStringList lines = itemLines(*parsed.document, m_options.items, m_options.withSummary);
    Log::info(QStringLiteral("%1: %2 items").arg(name()).arg(lines.size()));
    succeed(lines, {{}, m_etag, m_lastModified, {}});
    // The longest of the three wins: --every of 15 minutes, max-age=600 and a ttl of 60 give 3600
    // s. scheduleAfter then caps it at a day.
    scheduleAfter(std::max({m_options.everyMs, fresh, qint64(parsed.document->ttlMinutes) * 60'000}));
}

} // namespace Feed
