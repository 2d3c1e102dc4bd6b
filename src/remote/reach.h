// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QLocalSocket;

// What every client checks of whom it talks to, the blocking one and the link alike: before a byte
// is sent, that the socket file is this user's, and once connected, that so is the program
// listening on it.
namespace Remote {

enum class Reach {
    Ours,
    NotRunning, // no socket under the name
    Refused,    // what is there is not this user's, or no socket can be the user's alone
};

struct Destination
{
    Reach reach = Reach::NotRunning;
    QString path;  // the socket to connect to, with Ours
    QString error; // why not, in words, otherwise
};
Destination destination(const QString &instance);

// Once the socket has connected to path: empty when the program at the other end runs as this
// user, otherwise why it is refused. The caller drops the connection then.
QString peerRefusal(const QLocalSocket &socket, const QString &path);

} // namespace Remote
