// SPDX-License-Identifier: MIT
#include "remote/link.h"

#include "remote/messages.h"
#include "remote/reach.h"

#include <QJsonDocument>
#include <QLocalSocket>
#include <QPointer>
#include <QRandomGenerator>

#include <algorithm>

namespace Remote {

namespace {

// All the link reads of a reply itself: whether the banner took the watch, and if not, why.
std::optional<QString> refusal(const QJsonObject &reply)
{
    const std::optional<Failure> failure = failureOf(reply);
    if (!failure)
        return std::nullopt;
    // A refusal without words still has to give a reason, so it gets a general one.
    return failure->message.isEmpty() ? QStringLiteral("the banner refused to be watched") : failure->message;
}

// The next line in reader as a JSON object; nothing when no whole line is there. With error set,
// what came is no reply and the connection is of no further use.
std::optional<QJsonObject> nextObject(LineReader &reader, QString *error)
{
    if (reader.overflowed()) {
        *error = QStringLiteral("the banner's reply is too long");
        return std::nullopt;
    }
    const std::optional<QByteArray> line = reader.nextLine();
    if (!line)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(*line);
    // Text that does not parse gives a null document, which ends here along with arrays.
    if (!document.isObject()) {
        *error = QStringLiteral("the banner sent something that is not a reply");
        return std::nullopt;
    }
    return document.object();
}

} // namespace

// A link holds one lasting connection, the watch, and a separate short-lived socket for each
// request in m_calls. Constructing it connects nothing: open() starts the watch, while send()
// works whether or not the watch is up.
Link::Link(QString instance, QObject *parent)
    : QObject(parent)
    , m_instance(std::move(instance))
{
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &Link::tryConnect);
    m_answer.setSingleShot(true);
    connect(&m_answer, &QTimer::timeout, this,
            [this] { watchEnded(Failure::NoReply, QStringLiteral("the banner did not answer in time")); });
}

// QObject deletes the children only after the link's own members are gone, so a slot run by a
// closing socket would reach destroyed members.
Link::~Link()
{
    // Nothing is said from here on: the sockets go with the link, as its children.
    for (QObject *child : children())
        child->disconnect(this);
}

void Link::setRetry(int firstMs, int maxMs)
{
    // At least 1, because doubling zero would never lengthen the wait. setRetry(500, 100) makes
    // both bounds 500.
    m_firstRetryMs = std::max(1, firstMs);
    m_maxRetryMs = std::max(m_firstRetryMs, maxMs);
}

void Link::open()
{
    if (m_state != State::Closed)
        return;
    m_state = State::Connecting;
    m_tries = 0;
    // Even the first attempt goes through the timer, so no signal comes before open() has
    // returned.
    m_retry.start(0);
}

// Ends the watch without a signal. Requests under way are left alone and still get their reply or
// failure.
void Link::close()
{
    m_state = State::Closed;
    m_retry.stop();
    m_answer.stop();
    retire(std::exchange(m_watch, nullptr));
}

void Link::retire(QLocalSocket *socket)
{
    if (!socket)
        return;
    // Before abort(), which can emit disconnected and would otherwise run the handlers of a
    // connection already given up.
    socket->disconnect(this);
    socket->abort();
    // Not at once: this may be one of its own signals.
    socket->deleteLater();
}

void Link::tryConnect()
{
    const Destination to = destination(m_instance);
    if (to.reach != Reach::Ours) {
        watchEnded(to.reach == Reach::Refused ? Failure::Refused : Failure::NotRunning, to.error);
        return;
    }
    m_watchPath = to.path;
    // A fresh reader, so that half a line from the last connection is not joined to the first of
    // this one.
    m_watchReader = LineReader(MaxReplyLength);
    m_watchConnected = false;
    m_watchAnswered = false;
    m_watch = new QLocalSocket(this);
    connect(m_watch, &QLocalSocket::connected, this, &Link::watchConnected);
    connect(m_watch, &QLocalSocket::readyRead, this, &Link::readWatch);
    connect(m_watch, &QLocalSocket::disconnected, this, [this] {
        // The last lines may arrive together with the close, so they are read first. That can
        // itself end the watch, hence the second look at m_watch.
        readWatch();
        if (m_watch)
            watchEnded(Failure::NoReply, QStringLiteral("the banner closed the connection"));
    });
    connect(m_watch, &QLocalSocket::errorOccurred, this, [this] {
        if (!m_watch)
            return;
        if (!m_watchConnected) {
            watchEnded(Failure::NotRunning, m_watch->errorString());
            return;
        }
        readWatch();
        if (m_watch)
            watchEnded(Failure::NoReply, m_watch->errorString());
    });
    // Started before connecting, since a failure inside connectToServer stops it through
    // watchEnded; started afterwards, it would run on for a watch already gone. It covers both
    // connecting and the first reply.
    m_answer.start(m_answerMs);
    m_watch->connectToServer(to.path);
}

void Link::watchConnected()
{
    m_watchConnected = true;
    // The peer is checked before the first byte is written to it.
    if (const QString refused = peerRefusal(*m_watch, m_watchPath); !refused.isEmpty()) {
        watchEnded(Failure::Refused, refused);
        return;
    }
    m_watch->write(encodeRequest({.command = Command::Watch}));
}

void Link::readWatch()
{
    if (!m_watch)
        return;
    QPointer<QLocalSocket> socket = m_watch;
    if (!m_watchReader.append(socket->readAll())) {
        watchEnded(Failure::NoReply, QStringLiteral("the banner's reply is too long"));
        return;
    }
    QString error;
    // A listener may close the link, or open it anew, at any of these signals.
    while (socket && socket == m_watch) {
        const std::optional<QJsonObject> line = nextObject(m_watchReader, &error);
        if (!line)
            break;
        // The first line answers the watch request and later ones are events. If the answer and
        // two events come in one read, this loop emits connected once and then event twice.
        if (m_watchAnswered) {
            Q_EMIT event(*line);
            continue;
        }
        if (const std::optional<QString> refused = refusal(*line)) {
            watchEnded(Failure::NoReply, *refused);
            return;
        }
        m_watchAnswered = true;
        m_answer.stop();
        // Reset only once the watch is accepted, so a banner that takes the connection but refuses
        // the watch keeps the waits growing.
        m_tries = 0;
        m_state = State::Connected;
        Q_EMIT connected();
    }
    if (!error.isEmpty() && socket && socket == m_watch)
        watchEnded(Failure::NoReply, error);
}

void Link::watchEnded(Failure failure, const QString &reason)
{
    const bool wasConnected = m_state == State::Connected;
    m_answer.stop();
    retire(std::exchange(m_watch, nullptr));
    // After close() the end of a watch is not reported and no retry follows.
    if (m_state == State::Closed)
        return;
    m_state = State::Connecting;
    if (wasConnected) {
        // What was asked of the banner that went went with it.
        std::vector<Id> lost;
        // The ids are copied first because callEnded erases from m_calls, and its listeners may
        // send or cancel meanwhile. An id that has gone by its turn is skipped there.
        for (const auto &[id, call] : m_calls)
            lost.push_back(id);
        for (const Id id : lost)
            callEnded(id, Failure::NoReply,
                      QStringLiteral("the link to the banner was lost: %1").arg(reason));
    }
    Q_EMIT disconnected(failure, reason);
    // A listener may have closed the link, or closed and reopened it, in which case the next
    // attempt is already arranged.
    if (m_state == State::Closed || m_watch || m_retry.isActive())
        return;
    // With bounds of 500 and 5000 the waits are 500, 1000, 2000, 4000, then 5000. Stopping the
    // shift at 20 keeps the product within 64 bits however many tries there were.
    const int base = int(std::min<qint64>(m_maxRetryMs, qint64(m_firstRetryMs) << std::min(m_tries, 20)));
    ++m_tries;
    // Up to a quarter is added at random, so 1000 becomes 1000 to 1250, and the longest wait can
    // pass m_maxRetryMs by as much. Clients that lost the same banner together are thus spread
    // out.
    const int wait = base + int(QRandomGenerator::global()->bounded(base / 4 + 1));
    Q_EMIT retrying(wait);
    if (m_state != State::Closed && !m_watch)
        m_retry.start(wait);
}

Link::Id Link::send(const Request &request, int timeoutMs)
{
    // What fails at once is said once send has returned, so that its caller knows the id by then;
    // a socket may connect, or fail to, before connectToServer returns.
    m_sending = true;
    const Id id = ++m_lastId;
    Call &call = m_calls[id];
    call.line = encodeRequest(request);
    // The banner would refuse it and close: said here, where the request is known.
    const Destination to = destination(m_instance);
    if (call.line.size() - 1 > MaxLineLength) {
        fail(id, Failure::NoReply,
             QStringLiteral("the request is too long for the banner (%1 bytes as JSON, at most %2)")
                 .arg(call.line.size() - 1)
                 .arg(MaxLineLength));
    } else if (to.reach != Reach::Ours) {
        fail(id, to.reach == Reach::Refused ? Failure::Refused : Failure::NotRunning, to.error);
    } else {
        auto *socket = new QLocalSocket(this);
        call.socket = socket;
        connect(socket, &QLocalSocket::connected, this, [this, id, path = to.path] {
            const auto it = m_calls.find(id);
            if (it == m_calls.end())
                return;
            Call &call = it->second;
            if (const QString refused = peerRefusal(*call.socket, path); !refused.isEmpty()) {
                fail(id, Failure::Refused, refused);
                return;
            }
            call.connected = true;
            call.socket->write(call.line);
        });
        connect(socket, &QLocalSocket::readyRead, this, [this, id] { readCall(id); });
        // Serves both signals, as either may come first. Once the call has ended, the other finds
        // no id and does nothing.
        const auto ended = [this, id] {
            const auto it = m_calls.find(id);
            if (it == m_calls.end())
                return;
            if (!it->second.connected) {
                fail(id, Failure::NotRunning, it->second.socket->errorString());
                return;
            }
            // A reply that came with the close is still delivered: readCall then erases the call,
            // and the fail after it has no effect.
            readCall(id);
            fail(id, Failure::NoReply, QStringLiteral("the banner closed the connection before it answered"));
        };
        connect(socket, &QLocalSocket::disconnected, this, ended);
        connect(socket, &QLocalSocket::errorOccurred, this, ended);
        // A negative timeout means no limit. The timer is the socket's child, so it goes when the
        // socket does.
        if (timeoutMs >= 0) {
            auto *limit = new QTimer(socket);
            limit->setSingleShot(true);
            connect(limit, &QTimer::timeout, this,
                    [this, id] { fail(id, Failure::NoReply, QStringLiteral("no reply in time")); });
            limit->start(timeoutMs);
        }
        socket->connectToServer(to.path);
    }
    m_sending = false;
    return id;
}

void Link::readCall(Id id)
{
    const auto it = m_calls.find(id);
    if (it == m_calls.end() || !it->second.socket)
        return;
    Call &call = it->second;
    if (!call.reader.append(call.socket->readAll())) {
        fail(id, Failure::NoReply, QStringLiteral("the banner's reply is too long"));
        return;
    }
    QString error;
    const std::optional<QJsonObject> reply = nextObject(call.reader, &error);
    if (!error.isEmpty()) {
        fail(id, Failure::NoReply, error);
        return;
    }
    // No whole line yet; the reader keeps what came until the next readyRead.
    if (!reply)
        return;
    retire(call.socket);
    // Erased before the signal, so a listener that cancels this id or sends anew meets a settled
    // map. The references into the entry are dead from here on.
    m_calls.erase(it);
    Q_EMIT replied(id, *reply);
}

void Link::fail(Id id, Failure failure, const QString &reason)
{
    const auto it = m_calls.find(id);
    if (it == m_calls.end())
        return;
    if (!m_sending) {
        callEnded(id, failure, reason);
        return;
    }
    // Cut off so that further signals from this socket do not queue a second failure.
    if (it->second.socket)
        it->second.socket->disconnect(this);
    // The call stays in m_calls until the queued function runs, so a cancel() in between
    // suppresses the failure.
    QMetaObject::invokeMethod(
        this, [this, id, failure, reason] { callEnded(id, failure, reason); }, Qt::QueuedConnection);
}

void Link::callEnded(Id id, Failure failure, const QString &reason)
{
    const auto it = m_calls.find(id);
    if (it == m_calls.end())
        return;
    retire(it->second.socket);
    m_calls.erase(it);
    Q_EMIT failed(id, failure, reason);
}

// Emits nothing, and an unknown id is ignored. A request already written may still be carried out
// by the banner; only its reply is dropped.
void Link::cancel(Id id)
{
    const auto it = m_calls.find(id);
    if (it == m_calls.end())
        return;
    retire(it->second.socket);
    m_calls.erase(it);
}

} // namespace Remote
