// SPDX-License-Identifier: MIT
#include "remote/reach.h"

#include "remote/instance.h"
#include "remote/localaccess.h"

#include <QLocalSocket>

namespace Remote {

// The name is judged first, then the owner of the socket file. A path is returned only with Ours,
// so a caller cannot connect by mistake to a socket that was refused.
Destination destination(const QString &instance)
{
    if (const QString problem = socketPathProblem(instance); !problem.isEmpty())
        return {Reach::Refused, {}, problem};
    const QString path = socketPath(instance);
    QString problem;
    switch (socketOwner(path, &problem)) {
    case SocketOwner::Ours:
        break;
    case SocketOwner::Absent:
        return {Reach::NotRunning, {}, QStringLiteral("no socket at %1").arg(path)};
    case SocketOwner::Foreign:
        return {Reach::Refused, {}, problem + QStringLiteral(": refused")};
    }
    return {Reach::Ours, path, {}};
}

// Needs a connected socket, since it asks about the process behind its descriptor; the file's
// owner alone does not tell who is listening.
QString peerRefusal(const QLocalSocket &socket, const QString &path)
{
    if (peerIsSameUser(socket.socketDescriptor()))
        return {};
    return QStringLiteral("the program at %1 runs as another user: refused").arg(path);
}

} // namespace Remote
