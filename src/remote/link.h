// SPDX-License-Identifier: MIT
#pragma once

#include "remote/protocol.h"

#include <QJsonObject>
#include <QObject>
#include <QTimer>

#include <map>

class QLocalSocket;

namespace Remote {

// A line to a running banner for programs that run an event loop: nothing here waits, so a banner
// that is frozen, gone or slow holds up no more than what was asked of it.
//
// The banner answers one request a connection, so each request goes on a connection of its own,
// and its reply is the first line there. The link's own lasting connection watches the banner: its
// events come in the order sent, and while it is down (no banner yet, one that quit, a refusal)
// the link tries again, waiting longer each time up to a bound and from the start once connected.
// Every connection makes the blocking client's checks of whom it talks to.
class Link : public QObject
{
    Q_OBJECT

public:
    explicit Link(QString instance, QObject *parent = nullptr);
    ~Link() override;

    using Id = quint64;
    enum class State { Closed, Connecting, Connected };
    enum class Failure {
        NotRunning, // no banner under the name
        Refused,    // what answers is not this user's banner, or no socket can be the user's alone
        NoReply,    // it went away, said something that is no reply, or took too long
    };
    Q_ENUM(State)
    Q_ENUM(Failure)

    QString instance() const { return m_instance; }
    State state() const { return m_state; }

    // Starts watching, from the next turn of the event loop, and keeps at it until close().
    void open();
    // Ends the watch; requests in flight go on.
    void close();

    // Sends request on a connection of its own, whether the watch is up or not. Either replied or
    // failed comes for it, once and never before send returns; timeoutMs (-1: none) bounds the wait
    // for the reply.
    Id send(const Request &request, int timeoutMs = -1);
    // Gives a request up: nothing more comes for it.
    void cancel(Id id);
    qsizetype inFlight() const { return qsizetype(m_calls.size()); }

    // The waits between tries: firstMs, then twice as long each time up to maxMs, each up to a
    // quarter longer at random so that the clients of one banner do not come back all at once.
    static constexpr int FirstRetryMs = 100;
    static constexpr int MaxRetryMs = 5000;
    void setRetry(int firstMs, int maxMs);
    // How long a try waits for the banner to answer the watch before it counts as failed.
    static constexpr int AnswerMs = 5000;
    void setAnswerTimeout(int ms) { m_answerMs = ms; }

Q_SIGNALS:
    // The banner answered the watch: its events follow.
    void connected();
    // A try failed, or the watch was lost; unless closed, the next try comes after retrying.
    void disconnected(Remote::Link::Failure failure, const QString &reason);
    void retrying(int waitMs);
    void event(const QJsonObject &event);
    void replied(Remote::Link::Id id, const QJsonObject &reply);
    void failed(Remote::Link::Id id, Remote::Link::Failure failure, const QString &reason);

private:
    struct Call
    {
        QLocalSocket *socket = nullptr;
        QByteArray line;
        LineReader reader{MaxReplyLength};
        bool connected = false;
    };
    void tryConnect();
    void watchConnected();
    void readWatch();
    void watchEnded(Failure failure, const QString &reason);
    void callConnected(Id id);
    void readCall(Id id);
    void callEnded(Id id, Failure failure, const QString &reason);
    void fail(Id id, Failure failure, const QString &reason);
    void retire(QLocalSocket *socket);

    QString m_instance;
    State m_state = State::Closed;
    QLocalSocket *m_watch = nullptr;
    QString m_watchPath;
    LineReader m_watchReader{MaxReplyLength};
    bool m_watchConnected = false;
    bool m_watchAnswered = false;
    QTimer m_retry;
    QTimer m_answer;
    int m_tries = 0;
    int m_firstRetryMs = FirstRetryMs;
    int m_maxRetryMs = MaxRetryMs;
    int m_answerMs = AnswerMs;
    std::map<Id, Call> m_calls;
    Id m_lastId = 0;
    bool m_sending = false;
};

} // namespace Remote
