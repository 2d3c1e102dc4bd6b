// SPDX-License-Identifier: MIT
#include "remote/remotecontrol.h"

#include "banner/glyphname.h"
#include "remote/leds.h"
#include "remote/window.h"
#include "run/runcontroller.h"
#include "settings/settings.h"
#include "text/filenames.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace Remote {

namespace {

QJsonObject failure(Failure::Kind kind, const QString &message)
{
    return encodeFailure({kind, message});
}

QJsonObject notRunning()
{
    return failure(Failure::Kind::NotRunning, QStringLiteral("the banner is not running"));
}

QJsonObject noWindow(const QString &message)
{
    return failure(Failure::Kind::NoWindow, message);
}

} // namespace

// The window may be null, for a windowless banner; the run is held by reference and must outlive
// this object. Slots run in the order they are connected, so at a pass's start the watchers hear
// of it before noticeWaiters answers anyone.
Control::Control(RunController &run, Window *window, QString instance, QObject *parent)
    : QObject(parent)
    , m_run(run)
    , m_window(window)
    , m_instance(std::move(instance))
{
    connect(&m_run, &RunController::started, this, [this] {
        // Passes are counted afresh in each run, and every waiter's untilPass is measured against
        // this count.
        m_passesEnded = 0;
        broadcast({.kind = Event::Kind::Started});
    });
    connect(&m_run, &RunController::stopped, this, &Control::stopped);
    connect(&m_run, &RunController::paused, this, [this] { broadcast({.kind = Event::Kind::Paused}); });
    connect(&m_run, &RunController::resumed, this, [this] { broadcast({.kind = Event::Kind::Resumed}); });
    connect(&m_run, &RunController::passStarted, this, [this](int pass, const QString &text, int frames) {
        broadcast({.kind = Event::Kind::PassStarted, .pass = pass, .prepared = text, .frames = frames});
    });
    connect(&m_run, &RunController::passEnded, this, &Control::passEnded);
    connect(&m_run, &RunController::passStarted, this, &Control::noticeWaiters);
    connect(&m_run, &RunController::frameShown, this, &Control::noticeWaiters);
    connect(&m_run, &RunController::handOverTaken, this, &Control::handOverTaken);
}

void Control::serve(Server &server)
{
    connect(&server, &Server::request, this, qOverload<Session *, const Request &>(&Control::handle));
}

namespace {

// Wraps a session as a Reply, so that answerLater can serve both handle overloads without knowing
// where the answer goes.
Reply replyTo(Session *session)
{
    return {session, [session](const QJsonObject &line) { session->finish(line); }};
}

} // namespace

// The overload for the control socket. Commands that wait, or that end the program, are dealt with
// here; the rest are answered at once by run.
void Control::handle(Session *session, const Request &request)
{
    switch (request.command) {
    case Command::WaitPass:
    case Command::NextText:
        // A wait-pass on a stopped banner is answered at once by answerLater, so its session is
        // not held; next-text has no such early answer.
        if (request.command == Command::NextText || m_run.isRunning())
            session->hold();
        answerLater(replyTo(session), request);
        return;
    case Command::Watch:
        session->hold();
        session->send(encodeDone());
        // Joined only after the ok was sent, so no event line can come before the answer to watch.
        m_watchers.append(session);
        return;
    case Command::Quit:
        if (!m_window) {
            session->finish(noWindow(QStringLiteral("this banner has no window to close")));
            return;
        }
        // Closed once the reply is on its way, so that the client hears it before the banner ends.
        connect(
            session, &Session::closed, this, [this] { m_window->close(); }, Qt::QueuedConnection);
        // Called after the connection is made, so that a closed signal sent from inside finish is
        // not missed.
        session->finish(encodeDone());
        return;
    default:
        session->finish(run(request));
        return;
    }
}

// The same commands for a caller without a Session. It has no watch, because such a caller gets
// its events from the event signal that broadcast emits.
void Control::handle(const Reply &reply, const Request &request)
{
    switch (request.command) {
    case Command::WaitPass:
    case Command::NextText:
        answerLater(reply, request);
        return;
    case Command::Watch:
        reply(failure(Failure::Kind::Request, QStringLiteral("watch is the control socket's; here the events "
                                                             "come as they happen")));
        return;
    case Command::Quit:
        if (!m_window) {
            reply(noWindow(QStringLiteral("this banner has no window to close")));
            return;
        }
        // With no session whose closing could be awaited, the close is queued instead: it runs
        // from the event loop, after this call has returned.
        reply(encodeDone());
        QMetaObject::invokeMethod(
            this, [this] { m_window->close(); }, Qt::QueuedConnection);
        return;
    default:
        reply(run(request));
        return;
    }
}

// Keeps the reply until a signal of the run settles it. A wait-pass is stored with the count of
// ended passes it needs: with 2 ended and 3 asked for, that is 5, or 6 if the current pass is
// already within the notice.
void Control::answerLater(const Reply &reply, const Request &request)
{
    if (request.command == Command::NextText) {
        // There is one place for a waiting text, so the earlier asker is answered before its reply
        // is overwritten.
        m_handOver(failure(Failure::Kind::Replaced, QStringLiteral("replaced by a later text")));
        m_handOver = reply;
        // The reply has to be in place before this call: handOverTaken answers whatever m_handOver
        // holds, and the signal may come while the call is still running.
        m_run.handOver(request.text, request.literal);
        return;
    }
    if (!m_run.isRunning()) {
        reply(notRunning());
        return;
    }
    // A pass already within its notice has had its moment: the wait counts from the next.
    m_waiters.append(
        {reply, m_passesEnded + request.passes + (withinNotice(request.before) ? 1 : 0), request.before});
    noticeWaiters();
}

// For commands that start the run or start it again. The bool is the run's own answer, and the
// reason is read from it straight afterwards.
QJsonObject Control::statusUnlessStopped(bool startedAgain)
{
    if (startedAgain)
        return status();
    return failure(Failure::Kind::StartFailed, QStringLiteral("Start failed: ") + m_run.startFailure());
}

QJsonObject Control::run(const Request &request)
{
    switch (request.command) {
    case Command::Status:
        return status();
    case Command::Start:
        return statusUnlessStopped(m_run.start());
    case Command::Stop:
        m_run.stop();
        return status();
    case Command::Pause:
        // A false from pause or resume is reported as a banner that is not running.
        return m_run.pause() ? status() : notRunning();
    case Command::Resume:
        return m_run.resume() ? status() : notRunning();
    case Command::Text:
        return statusUnlessStopped(m_run.useTypedText(request.text));
    case Command::File:
        // By the system's own name, which may be no UTF-8 (text/filenames.h).
        if (IsDirectory(request.path))
            return failure(Failure::Kind::Missing,
                           QStringLiteral("%1 is a folder, not a text file").arg(request.path));
        // A folder exists too, so it was ruled out first and gets its own message.
        if (!PathExists(request.path))
            return failure(Failure::Kind::Missing, QStringLiteral("no such file: ") + request.path);
        // Cleaning turns "/a/./b/../c.txt" into "/a/c.txt". The error messages above keep the path
        // as the client wrote it.
        return statusUnlessStopped(m_run.useTextFile(QDir::cleanPath(request.path)));
    case Command::PictureFolder: {
        if (!IsDirectory(request.path))
            return failure(Failure::Kind::Missing, QStringLiteral("no such folder: ") + request.path);
        const QString folder = QDir::cleanPath(request.path);
        // A folder without the blank glyph would leave the banner unable to start, with no word why.
        if (!request.force && !IsRegularFile(folder + u'/' + BlankGlyph.toString()))
            return failure(Failure::Kind::Missing,
                           QStringLiteral("no space.bmp in %1, so the banner could not start from it "
                                          "(--force takes it all the same)")
                               .arg(request.path));
        // Reached only when the checks have passed, so a refused folder leaves the current one in
        // use.
        m_run.setPictureFolder(Settings::folderValue(folder));
        return status();
    }
    case Command::Speed:
        m_run.setSpeed(request.speed);
        return status();
    case Command::Cells:
        // Filling is the window's: it knows its monitor. A number ends it.
        if (request.cells == FillCells) {
            if (!m_window)
                return noWindow(QStringLiteral("this banner has no window whose width to fill"));
            m_window->setRowFill(true);
            return status();
        }
        // Filling ends first, so that the number asked for is the last thing set.
        if (m_window)
            m_window->setRowFill(false);
        m_run.setCellCount(request.cells);
        return status();
    case Command::Motion:
        m_run.setMotion(request.motion == SmoothMotion ? RunController::Motion::Smooth
                                                       : RunController::Motion::Step);
        return status();
    case Command::PixelsPerSecond:
        m_run.setPixelsPerSecond(request.pixelsPerSecond);
        return status();
    case Command::Zoom:
        // With a window the zoom goes through it; the run is set directly only when there is none.
        if (m_window)
            m_window->setRowZoom(request.zoom);
        else
            m_run.setZoom(request.zoom);
        return status();
    case Command::Stamps:
        m_run.setStampFormats({request.dateFormat, request.timeFormat, request.desktopFormats});
        return status();
    case Command::Led:
        return led(request);
    case Command::Shrink:
        return inWindow(false, [this] {
            m_window->shrink();
            return QString();
        });
    case Command::Restore:
        return inWindow(false, [this] {
            m_window->restore();
            return QString();
        });
    case Command::Show:
        return inWindow(false, [this] {
            m_window->show();
            return QString();
        });
    case Command::Move:
        return inWindow(true, [this, &request] {
            m_window->moveTo(request.point);
            return QString();
        });
    case Command::At:
        return inWindow(true, [this, &request] { return m_window->placeAt(request.place, request.screen); });
    case Command::OnTop:
        // Only switching it on counts as placing. Switching it off skips the placement check, so
        // it still works where the window cannot be placed; undocking below is treated the same
        // way.
        return inWindow(request.onTop, [this, &request] {
            m_window->setOnTop(request.onTop);
            return QString();
        });
    case Command::Dock:
        return inWindow(request.edge != u"off", [this, &request] {
            return m_window->dock(request.edge, request.along, request.screen);
        });
    case Command::Web:
        if (!m_web)
            return failure(Failure::Kind::Other, QStringLiteral("this banner has no web server"));
        // The web server picks the kind of failure itself, and it is passed on unchanged.
        if (const std::optional<Failure> problem = m_web->turn(request.webOn, request.listen))
            return encodeFailure(*problem);
        return status();
    // Both handle overloads take these four before they call run. They are listed instead of
    // caught by a default, so that a compiler can warn when a new command has no case.
    case Command::WaitPass:
    case Command::Watch:
    case Command::Quit:
    case Command::NextText:
        break;
    }
    return {};
}

QJsonObject Control::led(const Request &request)
{
    if (!m_leds)
        return failure(Failure::Kind::Other, QStringLiteral("this banner sends to no LED signs"));
    if (request.ledAction == LedList)
        return status();
    // The list action has returned by now, so only add and remove, which use the URL, are held to
    // this.
    if (request.url.isEmpty())
        return failure(Failure::Kind::Request, QStringLiteral("led add and led remove need a \"url\""));
    if (request.ledAction == LedRemove)
        return m_leds->remove(request.url)
                   ? status()
                   : failure(Failure::Kind::Missing, QStringLiteral("no LED output ") + request.url);
    // An empty path is allowed and handed to add as it is; only a path that was given must be a
    // folder.
    if (!request.path.isEmpty() && !IsDirectory(request.path))
        return failure(Failure::Kind::Missing, QStringLiteral("no such folder: ") + request.path);
    if (const QString problem = m_leds->add(request.url, request.path); !problem.isEmpty())
        return failure(Failure::Kind::Request, problem);
    return status();
}

// Runs a window command and turns its result into a reply: an empty string means done, any other
// is the reason for a Window failure. The null test here is what lets the callers' lambdas use
// m_window without one. With placing set, a placement problem stops the command before it runs.
QJsonObject Control::inWindow(bool placing, const std::function<QString()> &command)
{
    if (!m_window)
        return noWindow(QStringLiteral("this banner has no window"));
    QString problem = placing ? m_window->placementProblem() : QString();
    if (problem.isEmpty())
        problem = command();
    return problem.isEmpty() ? status() : failure(Failure::Kind::Window, problem);
}

QJsonObject Control::status() const
{
    const Banner &banner = m_run.banner();
    const BannerState &state = m_run.state();
    // Read once for the whole reply. While stopped, pass, frames and shown are given as 0 instead
    // of what the banner object holds.
    const bool running = m_run.isRunning();
    Status status{
        .instance = m_instance,
        .pid = QCoreApplication::applicationPid(),
        .running = running,
        .paused = m_run.isPaused(),
        .mode = state.mode,
        .position = state.position,
        .source = m_run.source() == Source::File ? Status::Source::File : Status::Source::Text,
        .speed = state.speed,
        .cells = m_run.cellCount(),
        .zoom = m_run.zoom(),
        .motion = m_run.motion() == RunController::Motion::Smooth ? SmoothMotion : StepMotion,
        .pixelsPerSecond = m_run.pixelsPerSecond(),
        .text = m_run.typedText(),
        .literal = m_run.typedTextIsLiteral(),
        .file = m_run.textFile(),
        .pictureFolder = m_run.pictureFolder(),
        .compact = m_window && m_window->isCompact(),
        .window = windowPlace(),
        .prepared = state.vantreltext,
        .pass = running ? banner.pass() : 0,
        .frames = running ? banner.passFrames() : 0,
        .shown = running ? banner.framesShown() : 0,
        // Each frame still to come is one tick interval (or, smooth, one cell's travel) away.
        .remainingMs = remainingMs(),
    };
    // Why the last Start failed or the run stopped by itself, until a Start succeeds.
    if (!m_run.startFailure().isEmpty())
        status.failure = m_run.startFailure();
    status.missing = m_run.missingGlyphs();
    if (m_leds)
        status.leds = m_leds->outputs();
    if (m_web)
        status.web = m_web->place();
    return encodeStatus(status);
}

std::optional<WindowPlace> Control::windowPlace() const
{
    if (!m_window)
        return std::nullopt;
    const Window::Place place = m_window->place();
    WindowPlace where{.width = place.frame.width(),
                      .height = place.frame.height(),
                      .screen = place.screen,
                      .onTop = place.onTop,
                      .docked = place.docked};
    // Left unset when unknown, not 0, because 0 is a real coordinate. The size is given either
    // way.
    if (place.positionKnown) {
        where.x = place.frame.x();
        where.y = place.frame.y();
    }
    return where;
}

qint64 Control::remainingMs() const
{
    if (!m_run.isRunning())
        return 0;
    const Banner &banner = m_run.banner();
    // With 100 frames in the pass, 40 shown and 50 ms a frame, 3000 ms are left. The product is
    // made in double and cut to whole milliseconds once, so a fractional interval does not lose
    // its fraction on every frame.
    return qint64(double(banner.passFrames() - banner.framesShown()) * m_run.frameIntervalMs());
}

// With a notice of 1000 ms and 50 ms a frame, it is false at 1050 left, since the next frame still
// leaves 1000, and true at 1000. A notice of 0 is never within, so such waiters are answered by
// passEnded.
bool Control::withinNotice(int before) const
{
    // The next frame would leave less than before: this one is the last to give the waiter all of
    // it. A pass shorter than before gives what it has, from its start.
    return before > 0 && m_run.isRunning() && remainingMs() - m_run.frameIntervalMs() < before;
}

// Runs at each pass's start and each frame. The pass now showing will be number m_passesEnded + 1
// to end, so a waiter for pass 3 comes into question once 2 have ended.
void Control::noticeWaiters()
{
    if (!m_run.isRunning())
        return;
    const qint64 remaining = remainingMs();
    for (qsizetype i = 0; i < m_waiters.size();) {
        Waiter &waiter = m_waiters[i];
        // A reply that can no longer be given is dropped. Removing moves the next waiter to index
        // i, so i advances only past those that stay.
        if (!waiter.reply) {
            m_waiters.removeAt(i);
        } else if (m_passesEnded + 1 >= waiter.untilPass && withinNotice(waiter.before)) {
            waiter.reply(encodeReached({m_run.banner().pass(), remaining}));
            m_waiters.removeAt(i);
        } else {
            ++i;
        }
    }
}

void Control::handOverTaken(int pass)
{
    m_handOver(encodeReached({pass, std::nullopt}));
    // Cleared, so that the next next-text does not tell this asker, already answered, that it was
    // replaced.
    m_handOver = {};
}

void Control::passEnded(int pass)
{
    // Raised before the waiters are looked at, because untilPass counts the pass that has just
    // ended. Watchers hear of the end before any waiter gets its reply.
    ++m_passesEnded;
    broadcast({.kind = Event::Kind::PassEnded, .pass = pass});
    for (qsizetype i = 0; i < m_waiters.size();) {
        Waiter &waiter = m_waiters[i];
        if (!waiter.reply) {
            m_waiters.removeAt(i);
        } else if (m_passesEnded >= waiter.untilPass) {
            // A notice that no frame gave comes with the end: the pass had no frame left to give.
            Reached reached{pass, std::nullopt};
            // Remaining time is given only to those who asked for a notice; the others get the
            // pass number alone.
            if (waiter.before > 0)
                reached.remainingMs = 0;
            waiter.reply(encodeReached(reached));
            m_waiters.removeAt(i);
        } else {
            ++i;
        }
    }
}

void Control::stopped()
{
    // No pass will end any more, so every waiter is answered now, before the watchers hear of the
    // stop. A waiting next-text is not touched: only handOverTaken or a later text answers it.
    for (const Waiter &waiter : std::as_const(m_waiters)) {
        waiter.reply(failure(Failure::Kind::Stopped, QStringLiteral("the banner stopped")));
    }
    m_waiters.clear();
    // A banner that stopped by itself says why: the next pass could not be prepared.
    Event event{.kind = Event::Kind::Stopped};
    // Asked first because startFailure may still hold the reason of an earlier failed start, which
    // has nothing to do with an ordinary stop.
    if (m_run.failedAtPassEnd())
        event.failure = m_run.startFailure();
    broadcast(event);
}

void Control::broadcast(const Event &event)
{
    const QJsonObject line = encodeEvent(event);
    // Listeners to the signal get the same line as the watching sessions, and get it first.
    Q_EMIT this->event(line);
    // A QPointer turns null when its session is destroyed. Those entries must go before the loop,
    // which uses each pointer without testing it.
    m_watchers.removeIf([](const QPointer<Session> &s) { return s.isNull(); });
    for (const QPointer<Session> &watcher : std::as_const(m_watchers))
        watcher->send(line);
}

} // namespace Remote
