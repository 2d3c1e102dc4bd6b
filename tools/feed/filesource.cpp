// SPDX-License-Identifier: MIT
#include "feed/filesource.h"

#include "feed/feedinterrupt.h"
#include "feed/feedparser.h"
#include "feed/log.h"
#include "feed/plainfile.h"

#include <QFileInfo>

namespace Feed {

FileSource::FileSource(SourceConfig config, const Options &options, QObject *parent)
    : Source(std::move(config), options, parent)
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(50);
    connect(&m_settle, &QTimer::timeout, this, &FileSource::read);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, &m_settle, qOverload<>(&QTimer::start));
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, &m_settle, qOverload<>(&QTimer::start));
}

void FileSource::start()
{
    watch();
    read();
}

void FileSource::watch()
{
    const QString path = config().address;
    const QString folder = QFileInfo(path).absolutePath();
    if (!m_watcher.directories().contains(folder))
        m_watcher.addPath(folder);
    // A file renamed over the old one is a new file to the watcher.
    if (!m_watcher.files().contains(path) && QFileInfo::exists(path))
        m_watcher.addPath(path);
}

void FileSource::read()
{
    watch();
    // A feed file is read again whenever it changes. A pipe, a terminal or a device would hold the
    // feeder in its read, deaf to everything, SIGTERM included; what the file is, is asked of the
    // descriptor, so that nothing renamed over it between a look and the open is read.
    const PlainFile file = readPlainFile(config().address, m_options.maxBytes);
    switch (file.status) {
    case PlainFile::Status::Read:
        break;
    case PlainFile::Status::TooLarge:
        m_last.clear();
        m_failing = true;
        return fail(QStringLiteral("larger than %1 bytes").arg(m_options.maxBytes));
    case PlainFile::Status::Folder:
    case PlainFile::Status::NotPlain:
    case PlainFile::Status::Failed:
        // Said once, not at every change in its folder.
        if (!std::exchange(m_failing, true) || !hasAttempted())
            fail(file.status == PlainFile::Status::Folder ? QStringLiteral("it is a folder")
                 : file.status == PlainFile::Status::NotPlain
                     ? QStringLiteral("not a plain file; a program's output is read with --command")
                     : file.error);
        return;
    }
    const QByteArray &bytes = file.bytes;
    if (bytes == m_last && !m_failing)
        return;
    m_last = bytes;
    const ParseResult parsed = parseFeed(bytes, m_options.maxBytes);
    if (interruptRequested())
        return; // the feeder is ending: no failure to tell
    if (!parsed.document) {
        m_failing = true;
        return fail(parsed.error);
    }
    m_failing = false;
    const QStringList lines = itemLines(*parsed.document, m_options.items, m_options.withSummary);
    Log::info(QStringLiteral("%1: %2 items").arg(name()).arg(lines.size()));
    succeed(lines);
}

} // namespace Feed
