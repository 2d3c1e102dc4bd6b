// SPDX-License-Identifier: MIT
#pragma once

#include "feed/feedcache.h"
#include "feed/feedoptions.h"

#include <QObject>
#include <QStringList>

namespace Feed {

// One source of the banner's text: what it last gave (its lines, each cleaned and cut to what a
// pass holds), whether that is stale because its latest attempt failed, and when it changes. The
// lines it gave last time the feeder ran stand in until it gives new ones.
class Source : public QObject
{
    Q_OBJECT

public:
    Source(SourceConfig config, const Options &options, QObject *parent = nullptr);

    const SourceConfig &config() const { return m_config; }
    QString name() const { return sourceName(m_config); }
    const QStringList &lines() const { return m_lines; }
    bool isStale() const { return m_stale; }
    // Whether an attempt has ended, well or not, since start.
    bool hasAttempted() const { return m_attempted; }

    // Begins fetching, reading or listening.
    virtual void start() = 0;
    // A source that is run for each pass (a command) rather than on its own time.
    virtual bool runsPerPass() const { return false; }
    virtual void run() {}
    virtual bool isRunning() const { return false; }

Q_SIGNALS:
    // The lines or their staleness changed.
    void changed();
    // An attempt ended, whatever came of it.
    void attemptEnded();

protected:
    // New lines from a good attempt; the cache gets them with entry's other fields.
    void succeed(const QStringList &lines, CacheEntry entry = {});
    // A good attempt that brought nothing new (a 304).
    void confirm();
    // One line on standard error; the lines stay, stale.
    void fail(const QString &reason);
    // One line on standard error about something the source sent and that was refused; what it
    // gave before stays, as current as it was.
    void refuse(const QString &reason);
    const std::optional<CacheEntry> &cached() const { return m_cached; }

    const Options &m_options;

private:
    void setStale(bool stale);

    SourceConfig m_config;
    Cache m_cache;
    std::optional<CacheEntry> m_cached;
    QStringList m_lines;
    bool m_stale = false;
    bool m_attempted = false;
};

} // namespace Feed
