// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>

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

    enum class Result { Locked, Held, Failed };
    // Held: a live program holds it. Failed: problem says why it could not be taken.
    Result lock(const QString &path, QString *problem);
    void unlock();
    bool isLocked() const;

private:
    struct Handle;
    std::unique_ptr<Handle> m_handle;
};

} // namespace Remote
