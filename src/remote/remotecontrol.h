// SPDX-License-Identifier: MIT
#pragma once

#include "remote/messages.h"
#include "remote/server.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class RunController;

namespace Remote {

class Leds;
class Window;

// A reply given later, when the run has news: to a session of the socket or to another server's
// client, and to nobody once client is gone.
struct Reply
{
    QPointer<QObject> client;
    std::function<void(const QJsonObject &)> give;

    explicit operator bool() const { return !client.isNull(); }
    void operator()(const QJsonObject &line) const
    {
        if (client)
            give(line);
    }
};

// The web server inside a banner, as its remote control reaches it.
class WebSwitch
{
public:
    virtual ~WebSwitch() = default;
    // Where it serves; nothing while it is off.
    virtual std::optional<WebPlace> place() const = 0;
    // Serves at listen ("[ADDRESS:]PORT"; empty: where it served last), or stops; why it could
    // not, or nothing.
    virtual std::optional<Failure> turn(bool on, const QString &listen) = 0;
};

// Runs a banner's remote requests: the run's commands through its controller, so every rule of the
// run holds for them as for the user at the window, and the window's few commands through window
// (none without one). It also tells waiting and watching clients about the run.
class Control : public QObject
{
    Q_OBJECT

public:
    Control(RunController &run, Window *window, QString instance, QObject *parent = nullptr);

    // The LED signs that led adds to and removes from; none until set.
    void setLeds(Leds *leds) { m_leds = leds; }

    // Serves requests that reach server.
    void serve(Server &server);
    // Runs one request now; the reply goes to session (later, for wait-pass and watch).
    void handle(Session *session, const Request &request);
    // The same for a client of another server, which has no watch: its events are the event signal's.
    void handle(const Reply &reply, const Request &request);
    // The reply a request gets, for those answered at once.
    QJsonObject run(const Request &request);

    QJsonObject status() const;

    // The banner's web server, which the web command switches and the status shows; none by default.
    void setWeb(WebSwitch *web) { m_web = web; }

Q_SIGNALS:
    // Each event as a watch hears it.
    void event(const QJsonObject &line);

private:
    // wait-pass and next-text: answered once the run gets there.
    void answerLater(const Reply &reply, const Request &request);
    void passEnded(int pass);
    void stopped();
    // Answers the waiters whose last pass has no more than their notice left to run.
    void noticeWaiters();
    void handOverTaken(int pass);
    qint64 remainingMs() const;
    bool withinNotice(int before) const;
    void broadcast(const Event &event);
    // The status, or why the command that should have left the banner running did not.
    QJsonObject statusUnlessStopped(bool startedAgain);
    // Runs a window's command, which says what stood in its way, or nothing; placing: one that
    // puts the window somewhere, which not every desktop allows.
    QJsonObject inWindow(bool placing, const std::function<QString()> &command);
    // Where the window stands, for the status; none without a window.
    std::optional<WindowPlace> windowPlace() const;
    QJsonObject led(const Request &request);

    struct Waiter
    {
        Reply reply;
        int untilPass;  // replies once this many passes have ended since Start
        int before = 0; // or at least this many milliseconds before that, within the last pass
    };

    RunController &m_run;
    Window *m_window;
    Leds *m_leds = nullptr;
    QString m_instance;
    int m_passesEnded = 0;
    QList<Waiter> m_waiters;
    QList<QPointer<Session>> m_watchers;
    Reply m_handOver; // waits for its next-text to be taken
    WebSwitch *m_web = nullptr;
};

} // namespace Remote
