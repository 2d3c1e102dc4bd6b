// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>

// What the kernel reports of changes to a folder's names and to files read from it, so that a
// file need not be read again while nothing has been done to it. Only where the reports can be
// trusted: on Linux (inotify), for folders and files on local file systems. Everywhere else, and
// whenever they cannot be set up, nothing is watched and every file is simply read again.
//
// A file's watch is added after the file was opened, through that open file, so that it covers
// the very file that is then read, and so that the open itself is never reported.
class ChangeReports
{
public:
    enum class Use {
        WhereReliable, // watch what can be watched reliably
        Never,         // watch nothing: every file is read at every draw
    };

    explicit ChangeReports(Use use = Use::WhereReliable);
    ~ChangeReports();
    ChangeReports(const ChangeReports &) = delete;
    ChangeReports &operator=(const ChangeReports &) = delete;

    // Watches the names in the folder open as folderFd, in place of any folder and files watched
    // before. False, with nothing watched, when its changes cannot be reported reliably.
    bool watchFolder(int folderFd);
    // Whether a folder is watched: only then may a file read from it be trusted.
    bool watching() const { return m_folderWatch >= 0; }
    // Lets go of every watch and of whatever is queued.
    void stop();

    // Watches the regular file open as fd, read from the watched folder. Its watch, or -1 when
    // the file cannot be watched reliably (no folder watched, not a regular file, a file system
    // whose reports are incomplete).
    int watchFile(int fd);
    void unwatchFile(int watch);

    // What was reported since the last call, read without waiting.
    struct Changes
    {
        bool everything = false; // the folder itself changed, or reports were lost
        QList<QByteArray> names; // names in the folder that now stand for another file or none
        QList<int> touched;      // files whose attributes changed or that were moved or removed
        QList<int> opened;       // files opened or written by someone: their content may change
                                 // at any time now, through a write or a shared mapping
        bool isEmpty() const
        {
            return !everything && names.isEmpty() && touched.isEmpty() && opened.isEmpty();
        }
    };
    Changes collect();

private:
    bool start();

    Use m_use;
    int m_fd = -1;
    int m_folderWatch = -1;
};
