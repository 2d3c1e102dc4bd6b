// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QtGlobal>

// A folder held open, so that the files in it are opened by name alone instead of resolving the
// folder's whole path at every open. follow() asks whether the path still names the folder held:
// a folder renamed away and another put in its place is let go and the new one taken instead.
// Only on systems that open files relative to a folder; elsewhere nothing is ever held.
class FolderHandle
{
public:
    FolderHandle() = default;
    ~FolderHandle();
    FolderHandle(const FolderHandle &) = delete;
    FolderHandle &operator=(const FolderHandle &) = delete;

    // Holds the folder that path names now. False, with nothing held, when it names none or the
    // folder cannot be held; files are then opened by their whole path.
    bool follow(const QByteArray &path);
    void release();
    // The descriptor files are opened relative to, or -1.
    int descriptor() const { return m_fd; }
    // Counts the folders held, so that a change of folder can be told from the same one held on.
    quint64 generation() const { return m_generation; }

private:
    int m_fd = -1;
    quint64 m_generation = 0;
    quint64 m_device = 0;
    quint64 m_inode = 0;
};
