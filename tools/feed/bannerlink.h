// SPDX-License-Identifier: MIT
#pragma once

#include "remote/client.h"

#include <QJsonObject>
#include <QObject>
#include <QTimer>

#include <list>
#include <memory>
#include <vector>

namespace Feed {

// The feeder's line to its banner, through the control socket alone and the client's checks of
// whom it talks to. It watches the banner's events and, while there is no banner (not started
// yet, quit, starting again), tries again and again, waiting longer each time up to a few seconds.
// A text handed over goes in when the banner's next pass is prepared; the latest is handed again
// to a banner that comes back.
class BannerLink : public QObject
{
    Q_OBJECT

public:
    explicit BannerLink(QString instance, QObject *parent = nullptr);
    ~BannerLink() override;

    enum class State { Absent, Stopped, Running };
    State state() const { return m_state; }

    void start();
    void handOver(const QString &text);
    // notice comes once the running pass has at most beforeMs left; one question at a time.
    void askNotice(int beforeMs);

    static constexpr int MaxRetryMs = 5000;

Q_SIGNALS:
    // Also after the first try to connect, whatever came of it.
    void stateChanged(Feed::BannerLink::State state);
    // The banner's events in order; a run found under way when the link is made comes as a
    // "started" and a "pass-started" of the pass it shows.
    void event(const QJsonObject &event);
    void notice(int pass);
    // A hand-over went in: pass is the first that shows it, 0 while the banner is stopped.
    void taken(int pass);

private:
    // A request whose reply comes later, on a connection of its own.
    struct Pending
    {
        std::unique_ptr<Remote::Connection> connection;
        bool notice = false;
    };
    void tryConnect();
    void readWatch();
    void lost();
    void setState(State state);
    void tellRunUnderWay(const Remote::Status &status);
    bool alreadyTold(const QJsonObject &event);
    void send(Remote::Request request, bool notice);
    void answered(Pending *pending, const QJsonObject &reply);
    void drop(Pending *pending);

    QString m_instance;
    State m_state = State::Absent;
    bool m_reported = false;
    std::unique_ptr<Remote::Connection> m_watch;
    bool m_watching = false; // the watch's own reply came
    bool m_told = false;     // a run under way was told from the status, up to pass m_toldPass
    int m_toldPass = 0;
    std::list<Pending> m_pending;
    std::vector<std::unique_ptr<Remote::Connection>> m_dropped;
    QTimer m_retry;
    int m_retries = 0;
    bool m_refusedSaid = false;
    bool m_absentSaid = false;
    std::optional<QString> m_text;
};

} // namespace Feed
