// SPDX-License-Identifier: MIT
#include "remote/localaccess.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace Remote {

namespace {

// Keeps a control socket private to one user on POSIX systems. runtimeFolder picks a folder that
// passes privateFolderProblem, socketOwner and peerIsSameUser compare owners with the effective
// user id, and InstanceLock holds a name through flock on an open descriptor. That descriptor,
// kept in Handle, is the shared state: lock sets it, unlock closes it, and setStarting and isAt
// have nothing to act on before lock succeeds. The file's content is only a note, which
// setStarting writes and another process reads through holderIsStarting; the lock does not depend
// on it.
QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Why the folder at path is not this user's alone; empty when it is. A link is refused, since what
// it leads to may change: only the folder itself counts.
QString privateFolderProblem(const QByteArray &path)
{
    struct stat info;
    if (::lstat(path.constData(), &info) != 0)
        return QStringLiteral("%1: %2").arg(QFile::decodeName(path), systemError(errno));
    if (S_ISLNK(info.st_mode))
        return QStringLiteral("%1 is a link").arg(QFile::decodeName(path));
    if (!S_ISDIR(info.st_mode))
        return QStringLiteral("%1 is not a folder").arg(QFile::decodeName(path));
    if (info.st_uid != ::geteuid())
        return QStringLiteral("%1 belongs to another user").arg(QFile::decodeName(path));
    // One bit for group or others is enough to refuse: mode 0750 leaves 0050 under the mask and
    // fails, 0700 leaves 0 and passes.
    if (info.st_mode & (S_IRWXG | S_IRWXO))
        return QStringLiteral("%1 can be entered by other users").arg(QFile::decodeName(path));
    return {};
}

} // namespace

RuntimeFolder runtimeFolder()
{
    const QByteArray session = qgetenv("XDG_RUNTIME_DIR");
    // An unset or relative value fails the first test, and a folder that is not private is passed
    // over without a message: the fallback below decides what gets reported.
    if (session.startsWith('/') && privateFolderProblem(session).isEmpty())
        return {QFile::decodeName(session), {}};
    // A folder of the program's own, named by the user's number: a name another user may take
    // first, so it is used only once it is known to be this user's alone.
    const QByteArray own =
        QFile::encodeName(QDir::tempPath()) + "/vantrel-" + QByteArray::number(quint64(::geteuid()));
    // A folder that already exists is no error here, since an earlier run may have made it; the
    // check that follows decides whether it can be used.
    if (::mkdir(own.constData(), S_IRWXU) != 0 && errno != EEXIST)
        return {{},
                QStringLiteral("cannot make a private folder %1: %2")
                    .arg(QFile::decodeName(own), systemError(errno))};
    if (const QString problem = privateFolderProblem(own); !problem.isEmpty())
        return {{},
                QStringLiteral("no folder for the control socket that only this user can enter: ") + problem};
    return {QFile::decodeName(own), {}};
}

qsizetype maxSocketPathBytes()
{
    // One byte is kept back for the terminating null.
    return qsizetype(sizeof(sockaddr_un::sun_path)) - 1;
}

SocketOwner socketOwner(const QString &path, QString *problem)
{
    struct stat info;
    // lstat looks at the name itself, so a link to a socket counts as Foreign, not as the socket
    // it leads to. Absent leaves problem untouched.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return SocketOwner::Absent;
    if (!S_ISSOCK(info.st_mode)) {
        *problem = QStringLiteral("%1 is not a socket").arg(path);
        return SocketOwner::Foreign;
    }
    if (info.st_uid != ::geteuid()) {
        *problem = QStringLiteral("%1 belongs to another user").arg(path);
        return SocketOwner::Foreign;
    }
    return SocketOwner::Ours;
}

bool peerIsSameUser(qintptr socketDescriptor)
{
#if defined(SO_PEERCRED)
    ucred peer{};
    socklen_t size = sizeof peer;
    // A query that fails, or fills in less than the whole structure, counts as another user.
    if (::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
        size != sizeof peer)
        return false;
    return peer.uid == ::geteuid();
#else
    uid_t uid = 0;
    gid_t gid = 0;
    return ::getpeereid(int(socketDescriptor), &uid, &gid) == 0 && uid == ::geteuid();
#endif
}

std::optional<FileIdentity> fileIdentity(const QString &path)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    // An inode number is unique only within its device, so both are needed.
    return FileIdentity{quint64(info.st_dev), quint64(info.st_ino)};
}

namespace {

// Shared by setStarting, which appends it to the process id, and holderIsStarting, which looks for
// it at the end; the leading space parts it from the digits.
constexpr QByteArrayView StartingNote = " starting\n";

} // namespace

struct InstanceLock::Handle
{
    // -1 means no lock is held; lock stores a descriptor here only once flock has succeeded.
    int fd = -1;
};

InstanceLock::InstanceLock()
    : m_handle(std::make_unique<Handle>())
{}

// The source gets a fresh Handle rather than null, because the other methods dereference m_handle
// unchecked.
InstanceLock::InstanceLock(InstanceLock &&other) noexcept
    : m_handle(std::exchange(other.m_handle, std::make_unique<Handle>()))
{}

InstanceLock &InstanceLock::operator=(InstanceLock &&other) noexcept
{
    if (this != &other) {
        unlock();
        // After unlock this side's descriptor is -1, so the swap leaves other valid and unlocked.
        std::swap(m_handle, other.m_handle);
    }
    return *this;
}

InstanceLock::~InstanceLock()
{
    unlock();
}

InstanceLock::Result InstanceLock::lock(const QString &path, QString *problem)
{
    // A lock held before is let go first, so a call that ends in Held or Failed leaves the object
    // unlocked.
    unlock();
    const QByteArray native = QFile::encodeName(path);
    // Not through a link, which could make the banner lock, or write, some other file.
    int fd;
    // O_CLOEXEC matters for the lock too: flock belongs to the open file, so a child program that
    // inherited the descriptor would keep the name held after the banner ended.
    do
        fd = ::open(native.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK,
                    S_IRUSR | S_IWUSR);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        *problem = errno == ELOOP ? QStringLiteral("%1 is a link").arg(path)
                                  : QStringLiteral("cannot open %1: %2").arg(path, systemError(errno));
        return Result::Failed;
    }
    struct stat info;
    // Asked of the descriptor, not the path, so the file checked is the very one that gets locked.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        *problem = QStringLiteral("%1 is not a file of this user's").arg(path);
        ::close(fd);
        return Result::Failed;
    }
    // The system's own lock on the open file: it goes with the process, whatever is in the file.
    int locked;
    do
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        // Saved before close, which may change errno.
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return Result::Held;
        *problem = QStringLiteral("cannot lock %1: %2").arg(path, systemError(error));
        return Result::Failed;
    }
    m_handle->fd = fd;
    // Replaces the note of a previous holder, which may have been killed while it still said it
    // was starting. The descriptor must be stored first, or this call does nothing.
    setStarting(false);
    return Result::Locked;
}

void InstanceLock::setStarting(bool starting)
{
    if (m_handle->fd < 0)
        return;
    // Who holds it, for a person who looks, and whether it is still starting.
    QByteArray note = QByteArray::number(QCoreApplication::applicationPid());
    note += starting ? StartingNote : QByteArrayView("\n");
    // Emptied first so that a shorter note leaves no tail of a longer one. A failed write is
    // ignored, since the lock holds without the note.
    if (::ftruncate(m_handle->fd, 0) == 0)
        (void)!::pwrite(m_handle->fd, note.constData(), std::size_t(note.size()), 0);
}

bool InstanceLock::holderIsStarting(const QString &path)
{
    // Reads the note without testing the lock, so the answer means something only for a name
    // already found to be held.
    int fd;
    do
        fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    char buffer[32];
    struct stat info;
    ssize_t n = -1;
    // O_NONBLOCK kept the open from waiting on a pipe; anything but this user's regular file is
    // now left unread, with n still -1.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid())
        n = ::pread(fd, buffer, sizeof buffer, 0);
    ::close(fd);
    if (n <= 0)
        return false;
    const QByteArrayView note(buffer, n);
    if (!note.endsWith(StartingNote))
        return false;
    // "4711 starting\n" is 14 bytes; without the 10 of the note, "4711" remains. The emptiness
    // test is needed because all_of is true for no characters.
    const QByteArrayView pid = note.chopped(StartingNote.size());
    return !pid.isEmpty() && std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void InstanceLock::unlock()
{
    if (m_handle->fd >= 0)
        ::close(m_handle->fd); // and the lock with it
    m_handle->fd = -1;
}

bool InstanceLock::isLocked() const
{
    return m_handle->fd >= 0;
}

bool InstanceLock::isAt(const QString &path) const
{
    struct stat held;
    const std::optional<FileIdentity> there = fileIdentity(path);
    // While the descriptor is open its inode cannot be given to a new file, so equal numbers mean
    // the same file.
    return m_handle->fd >= 0 && there && ::fstat(m_handle->fd, &held) == 0 &&
           *there == FileIdentity{quint64(held.st_dev), quint64(held.st_ino)};
}

} // namespace Remote
