// SPDX-License-Identifier: MIT
#include "remote/localaccess.h"

#include <QLockFile>
#include <QStandardPaths>

#include <utility>

namespace Remote {

// Sockets are named pipes, which Qt opens to the same user only, and the temporary folder is the
// user's own.
RuntimeFolder runtimeFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    return {folder, {}};
}

qsizetype maxSocketPathBytes()
{
    return 0;
}

SocketOwner socketOwner(const QString &, QString *)
{
    return SocketOwner::Ours;
}

bool peerIsSameUser(qintptr)
{
    return true;
}

std::optional<FileIdentity> fileIdentity(const QString &)
{
    return FileIdentity{};
}

struct InstanceLock::Handle
{
    std::unique_ptr<QLockFile> file;
};

InstanceLock::InstanceLock()
    : m_handle(std::make_unique<Handle>())
{}

InstanceLock::InstanceLock(InstanceLock &&other) noexcept
    : m_handle(std::exchange(other.m_handle, std::make_unique<Handle>()))
{}

InstanceLock &InstanceLock::operator=(InstanceLock &&other) noexcept
{
    if (this != &other) {
        unlock();
        std::swap(m_handle, other.m_handle);
    }
    return *this;
}

InstanceLock::~InstanceLock() = default;

InstanceLock::Result InstanceLock::lock(const QString &path, QString *problem)
{
    unlock();
    auto file = std::make_unique<QLockFile>(path);
    // A lock whose owner died is taken over; its process is looked for by the id it holds.
    file->setStaleLockTime(0);
    if (file->tryLock(1000)) {
        m_handle->file = std::move(file);
        return Result::Locked;
    }
    if (file->error() == QLockFile::LockFailedError)
        return Result::Held;
    *problem = QStringLiteral("cannot create %1").arg(path);
    return Result::Failed;
}

void InstanceLock::unlock()
{
    m_handle->file.reset();
}

bool InstanceLock::isLocked() const
{
    return m_handle->file != nullptr;
}

bool InstanceLock::isAt(const QString &) const
{
    return isLocked();
}

// QLockFile keeps a content of its own.
void InstanceLock::setStarting(bool) {}

bool InstanceLock::holderIsStarting(const QString &)
{
    return false;
}

} // namespace Remote
