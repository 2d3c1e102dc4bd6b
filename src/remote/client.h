// SPDX-License-Identifier: MIT
#pragma once

#include "remote/instance.h"
#include "remote/messages.h"
#include "remote/protocol.h"

#include <QJsonObject>
#include <QLocalSocket>

#include <optional>

namespace Remote {

// A blocking connection to a running banner, for command-line tools: one request, then its reply
// and, for wait-pass and watch, the lines that follow.
class Connection
{
public:
    enum class Open {
        Connected,
        NotRunning, // no banner of that name answers
        Refused,    // what answers is not this user's banner, or no socket can be the user's alone
    };
    // Before a byte is sent, checks whom it talks to: the socket file is this user's, and so is the
    // program listening on it. errorString() says why when not connected.
    Open open(const QString &instance, int timeoutMs = 2000);
    // False when the request could not be sent whole, or is longer than the banner takes.
    bool send(const Request &request);
    // The next line the banner sends; nothing when it closed the connection (or went away), or
    // when timeoutMs (-1: no limit) passed first.
    std::optional<QJsonObject> readLine(int timeoutMs = -1);
    QString errorString() const { return m_error; }

    // For callers that run an event loop instead of waiting: the socket, whose readyRead and
    // disconnected signals say when to look, and the next line that has arrived already. Nothing
    // when no whole line is there yet, or, with errorString() set, when what came is no reply.
    QLocalSocket &socket() { return m_socket; }
    std::optional<QJsonObject> takeLine();

private:
    QLocalSocket m_socket;
    LineReader m_reader{MaxReplyLength};
    QString m_error;
};

// Sends one request and returns its reply. Nothing when no banner of that name is running; an
// Unreachable failure when it went away before answering, or when what answers is refused.
std::optional<QJsonObject> call(const QString &instance, const Request &request, int timeoutMs = 10'000);

} // namespace Remote
