// SPDX-License-Identifier: MIT
#include "feed/source.h"

#include "feed/feedtext.h"
#include "feed/log.h"
#include "text/preparetext.h"

namespace Feed {

// Holds a source's lines and whether they are stale, and settles what each outcome of an attempt
// does to them, to the cache and to the log. Lines loaded from the cache count as stale until
// succeed() or confirm() runs. Each outcome emits attemptEnded last, when the state is final. The
// options are kept by reference and must outlive the source.
Source::Source(SourceConfig config, const Options &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_config(std::move(config))
    , m_cache(m_config.address,
              QStringLiteral("%1 %2 %3 %4")
                  .arg(int(m_config.kind))
                  .arg(options.items)
                  .arg(options.withSummary ? QStringLiteral("summary") : QString(), options.mqttField))
{
    m_cached = m_cache.load();
    if (m_cached) {
        m_lines = m_cached->lines;
        // Until this run confirms them, they are last time's.
        m_stale = true;
    }
}

void Source::succeed(const QStringList &lines, CacheEntry entry)
{
    // Cut before comparing: m_lines holds cut lines, so an overlong line left whole would look
    // changed at every attempt.
    QStringList cut;
    for (const QString &line : lines)
        cut.append(cutToLength(line, MaxTextLength));
    m_attempted = true;
    const bool changedLines = cut != m_lines;
    const bool wasStale = m_stale;
    m_lines = cut;
    m_stale = false;
    entry.lines = m_lines;
    entry.saved = QDateTime::currentDateTimeUtc();
    // The same lines with a new etag are still saved; a plain repeat leaves the cache and its
    // saved time alone.
    if (!m_cached || changedLines || entry.etag != m_cached->etag ||
        entry.lastModified != m_cached->lastModified) {
        QString error;
        if (!m_cache.save(entry, &error))
            Log::failure(error);
        m_cached = entry;
    }
    if (changedLines || wasStale)
        Q_EMIT changed();
    Q_EMIT attemptEnded();
}

void Source::confirm()
{
    m_attempted = true;
    setStale(false);
    Q_EMIT attemptEnded();
}

void Source::fail(const QString &reason)
{
    m_attempted = true;
    Log::failure(QStringLiteral("%1: %2").arg(name(), reason));
    setStale(true);
    Q_EMIT attemptEnded();
}

void Source::refuse(const QString &reason)
{
    m_attempted = true;
    Log::failure(QStringLiteral("%1: %2").arg(name(), reason));
    Q_EMIT attemptEnded();
}

void Source::setStale(bool stale)
{
    if (stale == m_stale)
        return;
    m_stale = stale;
    // Without lines there is nothing to show as stale, so the flag changes silently.
    if (!m_lines.isEmpty())
        Q_EMIT changed();
}

} // namespace Feed
