// SPDX-License-Identifier: MIT
#include "banner/changereports.h"

#ifdef Q_OS_LINUX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#endif

ChangeReports::ChangeReports(Use use)
    : m_use(use)
{}

ChangeReports::~ChangeReports()
{
    stop();
}

#ifdef Q_OS_LINUX

namespace {

// Names in the folder: a file put there, taken away or renamed. The folder's own removal,
// renaming or change of permissions (which decide whether its files can be opened) ends it all.
constexpr uint32_t FolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB |
                                  IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// A file read: anyone opening it may write it, through a write or a shared mapping of which no
// report comes; every other change to it is reported.
constexpr uint32_t FileEvents =
    IN_OPEN | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

// File systems on which every change is made through this kernel, so that it reports them all.
// Network and FUSE file systems change behind its back, and an overlay's lower layers may be
// changed directly.
bool reportsEveryChange(int fd)
{
    struct statfs info;
    if (::fstatfs(fd, &info) != 0)
        return false;
    switch (static_cast<unsigned long>(info.f_type)) {
    case 0xEF53UL:     // ext2, ext3, ext4
    case 0x58465342UL: // xfs
    case 0x9123683EUL: // btrfs
    case 0x01021994UL: // tmpfs
    case 0x858458F6UL: // ramfs
    case 0xF2F52010UL: // f2fs
    case 0x2FC12FC1UL: // zfs
    case 0xCA451A4EUL: // bcachefs
    case 0x4D44UL:     // vfat
    case 0x2011BAB0UL: // exfat
    case 0x5346544EUL: // ntfs
    case 0x73717368UL: // squashfs
    case 0x9660UL:     // iso9660
        return true;
    default:
        return false;
    }
}

QByteArray procPath(int fd)
{
    return QByteArrayLiteral("/proc/self/fd/") + QByteArray::number(fd);
}

} // namespace

bool ChangeReports::start()
{
    if (m_fd >= 0)
        return true;
    if (m_use == Use::Never)
        return false;
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    return m_fd >= 0;
}

void ChangeReports::stop()
{
    if (m_fd >= 0)
        ::close(m_fd); // every watch goes with it
    m_fd = -1;
    m_folderWatch = -1;
}

bool ChangeReports::watchFolder(int folderFd)
{
    // A fresh queue, so that nothing reported of the folder before can be taken for this one.
    stop();
    if (folderFd < 0 || !reportsEveryChange(folderFd) || !start())
        return false;
    m_folderWatch = ::inotify_add_watch(m_fd, procPath(folderFd).constData(), FolderEvents);
    if (m_folderWatch < 0)
        stop();
    return m_folderWatch >= 0;
}

int ChangeReports::watchFile(int fd)
{
    if (m_folderWatch < 0)
        return -1;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || !reportsEveryChange(fd))
        return -1;
    return ::inotify_add_watch(m_fd, procPath(fd).constData(), FileEvents);
}

void ChangeReports::unwatchFile(int watch)
{
    if (m_fd >= 0 && watch >= 0 && watch != m_folderWatch)
        ::inotify_rm_watch(m_fd, watch);
}

ChangeReports::Changes ChangeReports::collect()
{
    Changes changes;
    if (m_fd < 0)
        return changes;
    alignas(struct inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // EAGAIN: nothing more is queued
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            const char *name = buffer + at + sizeof event;
            at += ssize_t(sizeof event + event.len);
            if (event.mask & IN_Q_OVERFLOW) {
                changes.everything = true;
            } else if (event.wd == m_folderWatch) {
                // A name now stands for another file, or for none. A file's attributes changing
                // under its name is reported by the file's own watch.
                if (event.len == 0)
                    changes.everything = true; // the folder itself, or its watch gone
                else if (event.mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO))
                    changes.names.append(QByteArray(name, qsizetype(::strnlen(name, event.len))));
            } else if (event.mask & (IN_OPEN | IN_MODIFY | IN_CLOSE_WRITE)) {
                changes.opened.append(event.wd);
            } else if (!(event.mask & IN_IGNORED)) {
                changes.touched.append(event.wd);
            }
        }
    }
    if (changes.everything)
        stop(); // whatever is still watched can no longer be trusted
    return changes;
}

#else

bool ChangeReports::start()
{
    return false;
}

void ChangeReports::stop() {}

bool ChangeReports::watchFolder(int)
{
    return false;
}

int ChangeReports::watchFile(int)
{
    return -1;
}

void ChangeReports::unwatchFile(int) {}

ChangeReports::Changes ChangeReports::collect()
{
    return {};
}

#endif
