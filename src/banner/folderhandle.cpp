// SPDX-License-Identifier: MIT
#include "banner/folderhandle.h"

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

FolderHandle::~FolderHandle()
{
    release();
}

void FolderHandle::release()
{
#ifdef Q_OS_UNIX
    if (m_fd >= 0)
        ::close(m_fd);
#endif
    m_fd = -1;
}

#ifdef Q_OS_UNIX

bool FolderHandle::follow(const QByteArray &path)
{
    struct stat now;
    if (::stat(path.constData(), &now) != 0 || !S_ISDIR(now.st_mode)) {
        // Nothing held on a folder that is gone: a removable disk it lived on can be unmounted.
        release();
        return false;
    }
    if (m_fd >= 0 && quint64(now.st_dev) == m_device && quint64(now.st_ino) == m_inode)
        return true;
    release();
#ifdef O_PATH
    // Only a place to open files from: needs no right to list the folder.
    constexpr int flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
    int fd;
    do
        fd = ::open(path.constData(), flags);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    struct stat held;
    if (::fstat(fd, &held) != 0) {
        ::close(fd);
        return false;
    }
    // What was opened is what the descriptor is; the path may have moved on between the calls,
    // and the next follow() will see it.
    m_fd = fd;
    ++m_generation;
    m_device = quint64(held.st_dev);
    m_inode = quint64(held.st_ino);
    return true;
}

#else

bool FolderHandle::follow(const QByteArray &)
{
    return false;
}

#endif
