// SPDX-License-Identifier: MIT
#pragma once

#include "feed/source.h"

#include <QByteArray>
#include <QFileSystemWatcher>
#include <QTimer>

namespace Feed {

// A feed document on disk, read again whenever it or its folder changes (a program that writes
// it whole and renames it over the old one changes the folder), and no more than that.
class FileSource : public Source
{
    Q_OBJECT

public:
    FileSource(SourceConfig config, const Options &options, QObject *parent = nullptr);
    void start() override;

private:
    void read();
    void watch();

    QFileSystemWatcher m_watcher;
    QTimer m_settle; // a burst of changes is read once
    QByteArray m_last;
    bool m_failing = false;
};

} // namespace Feed
