// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>

// What keeps a banner's control socket the user's own: the folder it lies in, the checks of who is
// at either end, and the lock of an instance's name. One implementation per kind of system.
namespace Remote {

// The folder that holds this user's sockets and locks, which no other user can enter: the session's
// runtime folder where it is the user's alone, otherwise one made for the user in the temporary
// folder. path is empty, and problem says why in words, when none can be had.
struct RuntimeFolder
{
    QString path;
    QString problem;
};
RuntimeFolder runtimeFolder();

// The longest socket path the system takes, in bytes; 0 where there is no such bound.
qsizetype maxSocketPathBytes();

enum class SocketOwner { Ours, Absent, Foreign };
// Whether the file at path is a socket that belongs to this user; with Foreign, problem says what
// it is instead.
SocketOwner socketOwner(const QString &path, QString *problem);

// Whether the program at the other end of a connected local socket runs as this user. Where the
// system cannot say, the folder's and the socket's own permissions are the check.
bool peerIsSameUser(qintptr socketDescriptor);

// Which file a path names now, to tell later whether it was deleted or replaced; nothing when there
// is none. Where no one can take a program's endpoint from under it (a named pipe), one identity.
struct FileIdentity
{
    quint64 device = 0;
    quint64 inode = 0;
    bool operator==(const FileIdentity &) const = default;
};
std::optional<FileIdentity> fileIdentity(const QString &path);

// The lock an instance's banner holds for as long as it runs. The system lets go of it when the
// banner ends, however it ends, so a lock left behind by a banner that was killed, or a lock file
// that is empty or garbled, stands in nobody's way.
class InstanceLock
{
public:
    InstanceLock();
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;
    InstanceLock(InstanceLock &&) noexcept;
    InstanceLock &operator=(InstanceLock &&) noexcept;

    enum class Result { Locked, Held, Failed };
    // Held: a live program holds it. Failed: problem says why it could not be taken.
    Result lock(const QString &path, QString *problem);
    void unlock();
    bool isLocked() const;
    // Whether the file at path is still the one locked: one that was deleted or replaced holds no
    // other program off.
    bool isAt(const QString &path) const;

    // A banner holds its lock from before it opens its window, and listens only once the window is
    // up, which can take as long as its user takes to choose a picture folder. Meanwhile the lock
    // says so, and another launch of the name waits for it rather than for a program that is stuck.
    void setStarting(bool starting);
    static bool holderIsStarting(const QString &path);

private:
    struct Handle;
    std::unique_ptr<Handle> m_handle;
};

} // namespace Remote
