// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// The last good text of each source, kept between runs in $XDG_CACHE_HOME/vantrel/feeds/ (one file a
// source, written whole or not at all), so that a source that fails at start-up still shows what
// it showed before, and a web feed is asked only whether it changed since.
namespace Feed {

struct CacheEntry
{
    QStringList lines;
    QString etag;
    QString lastModified;
    QDateTime saved;
};

class Cache
{
public:
    // key tells apart what the same source gives under other options (--items, --with-summary).
    Cache(const QString &source, const QString &key);

    std::optional<CacheEntry> load() const;
    // False, and a reason, when it cannot be written; the feeder goes on without.
    bool save(const CacheEntry &entry, QString *error) const;
    QString path() const { return m_path; }

    static QString folder();

private:
    QString m_source;
    QString m_path;
};

} // namespace Feed
