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
    // The reply a request gets, for those answered at once.
    QJsonObject run(const Request &request);

    QJsonObject status() const;

private:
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
        QPointer<Session> session;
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
    QPointer<Session> m_handOver; // waits for its next-text to be taken
};

} // namespace Remote
