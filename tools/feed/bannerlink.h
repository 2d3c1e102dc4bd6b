// SPDX-License-Identifier: MIT
#pragma once

#include "remote/link.h"
#include "remote/messages.h"

#include <QJsonObject>
#include <QObject>
#include <QTimer>

#include <map>
#include <optional>
#include <vector>

namespace Feed {

// The feeder's line to its banner, through the control socket alone and the client's checks of
// whom it talks to; nothing in it waits, so a banner that is frozen, gone or slow holds the feeder
// up in nothing else. It watches the banner's events and, while there is no banner (not started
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

    // --once: whether a banner answers under the name, before anything is fetched for it.
    enum class Presence { Here, Absent, Refused };
    void checkPresence();

Q_SIGNALS:
    // What checkPresence found; error says why with Refused.
    void presence(Feed::BannerLink::Presence presence, const QString &error);
    // Also after the first try to connect, whatever came of it.
    void stateChanged(Feed::BannerLink::State state);
    // The banner's events in order; a run found under way when the link is made comes as a
    // "started" and a "pass-started" of the pass it shows.
    void event(const QJsonObject &event);
    void notice(int pass);
    // A hand-over went in: pass is the first that shows it, 0 while the banner is stopped.
    void taken(int pass);

private:
    enum class Asked { Presence, Status, Text, Notice };
    void connected();
    void disconnected(Remote::Link::Failure failure, const QString &reason);
    void replied(Remote::Link::Id id, const QJsonObject &reply);
    void failed(Remote::Link::Id id, Remote::Link::Failure failure, const QString &reason);
    void watched(const QJsonObject &event);
    void statusCame(const Remote::Status &status);
    void lost();
    // The banner's status did not come: it is treated as gone and looked for again shortly.
    void lookAgain();
    // What the request was asked for, once; nothing for one already answered or dropped.
    std::optional<Asked> takePending(Remote::Link::Id id);
    void setState(State state);
    void tellRunUnderWay(const Remote::Status &status);
    bool alreadyTold(const QJsonObject &event);
    void send(const Remote::Request &request, Asked asked, int timeoutMs = -1);
    void textAnswered(const QJsonObject &reply);

    QString m_instance;
    Remote::Link m_link;
    State m_state = State::Absent;
    bool m_reported = false;
    // From the watch's answer until the status comes: the events meanwhile wait for it.
    bool m_asking = false;
    std::vector<QJsonObject> m_early;
    bool m_told = false; // a run under way was told from the status, up to pass m_toldPass
    int m_toldPass = 0;
    std::map<Remote::Link::Id, Asked> m_pending;
    QTimer m_again;
    bool m_refusedSaid = false;
    bool m_absentSaid = false;
    std::optional<QString> m_text;
};

} // namespace Feed
