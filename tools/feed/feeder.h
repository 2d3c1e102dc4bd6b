// SPDX-License-Identifier: MIT
#pragma once

#include "feed/bannerlink.h"
#include "feed/feedoptions.h"
#include "feed/source.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QTimer>

#include <memory>
#include <vector>

namespace Feed {

class EventPublisher;

// The feeder: its sources, the text they make together, and when it goes to the banner. A text
// from a feed, a file or a message goes over as soon as it changes, and the banner shows it from
// its next pass. Commands are run shortly before each pass ends, as long before as their last run
// took and a half again, so that the pass after shows output no older than that.
class Feeder : public QObject
{
    Q_OBJECT

public:
    explicit Feeder(Options options, QObject *parent = nullptr);
    ~Feeder() override;

    // Starts in the mode the options ask for; the event loop's exit code is the program's.
    void start();

    // The text the sources make: each source's lines joined by the separator, a stale source's
    // after the stale mark, cut to what a pass holds.
    QString compose() const;
    // How long before a pass ends the commands are run.
    int leadMs() const;

private:
    void startOnce(BannerLink::Presence presence, const QString &error);
    void startSources();
    bool everyAttempted() const;
    // Whether a source has lines from this run, not only from the cache.
    bool anyFresh() const;
    bool hasCommands() const;
    void runCommands();
    void sourceChanged();
    void attemptEnded();
    void bannerState(BannerLink::State state);
    void noticed(int pass);
    void handOverIfChanged();
    void deadlinePassed();
    void finishOneShot();
    void finishPrint();
    void finishOnce();

    Options m_options;
    QNetworkAccessManager m_network;
    std::vector<std::unique_ptr<Source>> m_sources;
    BannerLink m_link;
    std::unique_ptr<EventPublisher> m_publisher;
    std::optional<QString> m_handed;
    int m_noticedPass = -1;
    bool m_commandsRunning = false;
    bool m_finishing = false;
    bool m_pastDeadline = false;
    QTimer m_deadline; // --once and --print: a source that never answers is not waited for
};

} // namespace Feed
