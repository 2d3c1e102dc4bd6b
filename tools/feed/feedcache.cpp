// SPDX-License-Identifier: MIT
#include "feed/feedcache.h"

#include "feed/plainfile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

namespace Feed {

namespace {

// Far more than the longest text a banner shows, in any encoding.
constexpr qint64 MaxCacheBytes = 4 * 1024 * 1024;

} // namespace

// The generic location holds no application name, so the path does not depend on which program
// asks.
QString Cache::folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/vantrel/feeds");
}

Cache::Cache(const QString &source, const QString &key)
    : m_source(source)
{
    // The newline keeps the two parts apart: "ab" with "c" and "a" with "bc" hash differently. 32
    // of the 64 hex digits are kept, which gives a name of fixed length without any character of
    // the source, such as a slash.
    const QByteArray hash =
        QCryptographicHash::hash((source + u'\n' + key).toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(32);
    m_path = folder() + u'/' + QString::fromLatin1(hash) + QStringLiteral(".json");
}

std::optional<CacheEntry> Cache::load() const
{
    const PlainFile file = readPlainFile(m_path, MaxCacheBytes);
    if (file.status != PlainFile::Status::Read)
        return std::nullopt;
    // Broken JSON yields an empty object, whose missing source reads as an empty string and so
    // fails the comparison for any named source.
    const QJsonObject object = QJsonDocument::fromJson(file.bytes).object();
    // A file whose name clashed with another source's, however unlikely, is not this one's.
    if (object.value(QStringLiteral("source")).toString() != m_source)
        return std::nullopt;
    CacheEntry entry;
    for (const QJsonValue &line : object.value(QStringLiteral("lines")).toArray())
        entry.lines.append(line.toString());
    entry.etag = object.value(QStringLiteral("etag")).toString();
    entry.lastModified = object.value(QStringLiteral("lastModified")).toString();
    // A missing or malformed time gives an invalid QDateTime, yet the entry is still returned.
    entry.saved = QDateTime::fromString(object.value(QStringLiteral("saved")).toString(), Qt::ISODate);
    return entry;
}

// Returns false with the reason in error, which must not be null. The permissions are set on every
// save, so a folder that already existed with wider ones is narrowed too.
bool Cache::save(const CacheEntry &entry, QString *error) const
{
    // The feeds a user follows are the user's business: a folder only the user can enter.
    if (!QDir().mkpath(folder()) ||
        !QFile::setPermissions(folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        *error = QStringLiteral("cannot make the cache folder %1").arg(folder());
        return false;
    }
    const QJsonObject object{
        {QStringLiteral("source"), m_source},
        {QStringLiteral("lines"), QJsonArray::fromStringList(entry.lines)},
        {QStringLiteral("etag"), entry.etag},
        {QStringLiteral("lastModified"), entry.lastModified},
        {QStringLiteral("saved"), entry.saved.toUTC().toString(Qt::ISODate)},
    };
    // QSaveFile writes to a temporary file and puts it in place only on commit(), so a failed
    // write leaves the previous entry whole.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QJsonDocument(object).toJson(QJsonDocument::Compact)) < 0 || !file.commit()) {
        *error = QStringLiteral("cannot write the cache %1: %2").arg(m_path, file.errorString());
        return false;
    }
    return true;
}

} // namespace Feed
