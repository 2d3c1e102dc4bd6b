// SPDX-License-Identifier: MIT
#include "remote/remotecontrol.h"

#include "banner/glyphname.h"
#include "remote/window.h"
#include "run/runcontroller.h"
#include "settings/settings.h"
#include "text/filenames.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace Remote {

namespace {

QJsonObject eventLine(const char16_t *name, QJsonObject fields = {})
{
    fields.insert(QStringLiteral("event"), QString::fromUtf16(name));
    return fields;
}

QJsonObject notRunning()
{
    return errorReply(QStringLiteral("the banner is not running"));
}

} // namespace

Control::Control(RunController &run, Window *window, QString instance, QObject *parent)
    : QObject(parent)
    , m_run(run)
    , m_window(window)
    , m_instance(std::move(instance))
{
    connect(&m_run, &RunController::started, this, [this] {
        m_passesEnded = 0;
        broadcast(eventLine(u"started"));
    });
    connect(&m_run, &RunController::stopped, this, &Control::stopped);
    connect(&m_run, &RunController::paused, this, [this] { broadcast(eventLine(u"paused")); });
    connect(&m_run, &RunController::resumed, this, [this] { broadcast(eventLine(u"resumed")); });
    connect(&m_run, &RunController::passStarted, this, [this](int pass, const QString &text, int frames) {
        broadcast(eventLine(u"pass-started", {{QStringLiteral("pass"), pass},
                                              {QStringLiteral("prepared"), text},
                                              {QStringLiteral("frames"), frames}}));
    });
    connect(&m_run, &RunController::passEnded, this, &Control::passEnded);
    connect(&m_run, &RunController::passStarted, this, &Control::noticeWaiters);
    connect(&m_run, &RunController::frameShown, this, &Control::noticeWaiters);
    connect(&m_run, &RunController::handOverTaken, this, &Control::handOverTaken);
}

void Control::serve(Server &server)
{
    connect(&server, &Server::request, this, &Control::handle);
}

void Control::handle(Session *session, const Request &request)
{
    switch (request.command) {
    case Command::WaitPass:
        if (!m_run.isRunning()) {
            session->finish(notRunning());
            return;
        }
        session->hold();
        // A pass already within its notice has had its moment: the wait counts from the next.
        m_waiters.append({session, m_passesEnded + request.passes + (withinNotice(request.before) ? 1 : 0),
                          request.before});
        noticeWaiters();
        return;
    case Command::NextText:
        if (m_handOver)
            m_handOver->finish(errorReply(QStringLiteral("replaced by a later text")));
        m_handOver = session;
        session->hold();
        m_run.handOver(request.text, request.literal);
        return;
    case Command::Watch:
        session->hold();
        session->send(okReply());
        m_watchers.append(session);
        return;
    case Command::Quit:
        if (!m_window) {
            session->finish(errorReply(QStringLiteral("this banner has no window to close")));
            return;
        }
        // Closed once the reply is on its way, so that the client hears it before the banner ends.
        connect(
            session, &Session::closed, this, [this] { m_window->close(); }, Qt::QueuedConnection);
        session->finish(okReply());
        return;
    default:
        session->finish(run(request));
        return;
    }
}

QJsonObject Control::statusUnlessStopped(bool startedAgain)
{
    if (startedAgain)
        return status();
    return errorReply(QStringLiteral("Start failed: ") + m_run.startFailure());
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
        return m_run.pause() ? status() : notRunning();
    case Command::Resume:
        return m_run.resume() ? status() : notRunning();
    case Command::Text:
        return statusUnlessStopped(m_run.useTypedText(request.text));
    case Command::File:
        // By the system's own name, which may be no UTF-8 (text/filenames.h).
        if (IsDirectory(request.path))
            return errorReply(QStringLiteral("%1 is a folder, not a text file").arg(request.path));
        if (!PathExists(request.path))
            return errorReply(QStringLiteral("no such file: ") + request.path);
        return statusUnlessStopped(m_run.useTextFile(QDir::cleanPath(request.path)));
    case Command::PictureFolder: {
        if (!IsDirectory(request.path))
            return errorReply(QStringLiteral("no such folder: ") + request.path);
        const QString folder = QDir::cleanPath(request.path);
        // A folder without the blank glyph would leave the banner unable to start, with no word why.
        if (!request.force && !IsRegularFile(folder + u'/' + BlankGlyph.toString()))
            return errorReply(QStringLiteral("no space.bmp in %1, so the banner could not start from it "
                                             "(--force takes it all the same)")
                                  .arg(request.path));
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
                return errorReply(QStringLiteral("this banner has no window whose width to fill"));
            m_window->setRowFill(true);
            return status();
        }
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
        if (m_window)
            m_window->setRowZoom(request.zoom);
        else
            m_run.setZoom(request.zoom);
        return status();
    case Command::Stamps:
        m_run.setStampFormats({request.dateFormat, request.timeFormat, request.desktopFormats});
        return status();
    case Command::Shrink:
    case Command::Restore:
    case Command::Show:
    case Command::Move:
    case Command::At:
    case Command::OnTop:
    case Command::Dock:
        return windowCommand(request);
    case Command::WaitPass:
    case Command::Watch:
    case Command::Quit:
    case Command::NextText:
        break;
    }
    return {};
}

QJsonObject Control::windowCommand(const Request &request)
{
    if (!m_window)
        return errorReply(QStringLiteral("this banner has no window"));
    const bool placing = request.command == Command::Move || request.command == Command::At ||
                         (request.command == Command::OnTop && request.onTop) ||
                         (request.command == Command::Dock && request.edge != u"off");
    QString problem = placing ? m_window->placementProblem() : QString();
    if (!problem.isEmpty())
        return errorReply(problem);
    switch (request.command) {
    case Command::Shrink:
        m_window->shrink();
        break;
    case Command::Restore:
        m_window->restore();
        break;
    case Command::Show:
        m_window->show();
        break;
    case Command::Move:
        m_window->moveTo(request.point);
        break;
    case Command::At:
        problem = m_window->placeAt(request.place, request.screen);
        break;
    case Command::OnTop:
        m_window->setOnTop(request.onTop);
        break;
    case Command::Dock:
        problem = m_window->dock(request.edge, request.along, request.screen);
        break;
    default:
        break;
    }
    return problem.isEmpty() ? status() : errorReply(problem);
}

QJsonObject Control::status() const
{
    const Banner &banner = m_run.banner();
    const BannerState &state = m_run.state();
    const bool running = m_run.isRunning();
    return okReply({
        {QStringLiteral("instance"), m_instance},
        {QStringLiteral("pid"), QCoreApplication::applicationPid()},
        {QStringLiteral("running"), running},
        {QStringLiteral("paused"), m_run.isPaused()},
        {QStringLiteral("mode"), state.mode},
        {QStringLiteral("position"), state.position},
        {QStringLiteral("source"),
         m_run.source() == Source::File ? QStringLiteral("file") : QStringLiteral("text")},
        {QStringLiteral("speed"), state.speed},
        {QStringLiteral("cells"), m_run.cellCount()},
        {QStringLiteral("zoom"), m_run.zoom()},
        {QStringLiteral("motion"),
         m_run.motion() == RunController::Motion::Smooth ? QStringLiteral("smooth") : QStringLiteral("step")},
        {QStringLiteral("pixelsPerSecond"), m_run.pixelsPerSecond()},
        {QStringLiteral("text"), m_run.typedText()},
        {QStringLiteral("literal"), m_run.typedTextIsLiteral()},
        {QStringLiteral("file"), m_run.textFile()},
        {QStringLiteral("pictureFolder"), m_run.pictureFolder()},
        {QStringLiteral("compact"), m_window && m_window->isCompact()},
        {QStringLiteral("window"), windowPlace()},
        {QStringLiteral("prepared"), state.vantreltext},
        {QStringLiteral("pass"), running ? banner.pass() : 0},
        {QStringLiteral("frames"), running ? banner.passFrames() : 0},
        {QStringLiteral("shown"), running ? banner.framesShown() : 0},
        // Each frame still to come is one tick interval (or, smooth, one cell's travel) away.
        {QStringLiteral("remainingMs"), remainingMs()},
        // Why the last Start failed or the run stopped by itself, until a Start succeeds.
        {QStringLiteral("failure"),
         m_run.startFailure().isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(m_run.startFailure())},
        {QStringLiteral("missing"), m_run.missingGlyphs()},
    });
}

QJsonValue Control::windowPlace() const
{
    if (!m_window)
        return QJsonValue::Null;
    const Window::Place place = m_window->place();
    const auto coordinate = [&place](int value) {
        return place.positionKnown ? QJsonValue(value) : QJsonValue(QJsonValue::Null);
    };
    return QJsonObject{
        {QStringLiteral("x"), coordinate(place.frame.x())},
        {QStringLiteral("y"), coordinate(place.frame.y())},
        {QStringLiteral("width"), place.frame.width()},
        {QStringLiteral("height"), place.frame.height()},
        {QStringLiteral("screen"), place.screen},
        {QStringLiteral("onTop"), place.onTop},
        {QStringLiteral("docked"),
         place.docked.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(place.docked)},
    };
}

qint64 Control::remainingMs() const
{
    if (!m_run.isRunning())
        return 0;
    const Banner &banner = m_run.banner();
    return qint64(double(banner.passFrames() - banner.framesShown()) * m_run.frameIntervalMs());
}

bool Control::withinNotice(int before) const
{
    // The next frame would leave less than before: this one is the last to give the waiter all of
    // it. A pass shorter than before gives what it has, from its start.
    return before > 0 && m_run.isRunning() && remainingMs() - m_run.frameIntervalMs() < before;
}

void Control::noticeWaiters()
{
    if (!m_run.isRunning())
        return;
    const qint64 remaining = remainingMs();
    for (qsizetype i = 0; i < m_waiters.size();) {
        Waiter &waiter = m_waiters[i];
        if (!waiter.session) {
            m_waiters.removeAt(i);
        } else if (m_passesEnded + 1 >= waiter.untilPass && withinNotice(waiter.before)) {
            waiter.session->finish(okReply({{QStringLiteral("pass"), m_run.banner().pass()},
                                            {QStringLiteral("remainingMs"), remaining}}));
            m_waiters.removeAt(i);
        } else {
            ++i;
        }
    }
}

void Control::handOverTaken(int pass)
{
    if (m_handOver)
        m_handOver->finish(okReply({{QStringLiteral("pass"), pass}}));
    m_handOver.clear();
}

void Control::passEnded(int pass)
{
    ++m_passesEnded;
    broadcast(eventLine(u"pass-ended", {{QStringLiteral("pass"), pass}}));
    for (qsizetype i = 0; i < m_waiters.size();) {
        Waiter &waiter = m_waiters[i];
        if (!waiter.session) {
            m_waiters.removeAt(i);
        } else if (m_passesEnded >= waiter.untilPass) {
            // A notice that no frame gave comes with the end: the pass had no frame left to give.
            QJsonObject reply{{QStringLiteral("pass"), pass}};
            if (waiter.before > 0)
                reply.insert(QStringLiteral("remainingMs"), 0);
            waiter.session->finish(okReply(reply));
            m_waiters.removeAt(i);
        } else {
            ++i;
        }
    }
}

void Control::stopped()
{
    for (const Waiter &waiter : std::as_const(m_waiters)) {
        if (waiter.session)
            waiter.session->finish(errorReply(QStringLiteral("the banner stopped")));
    }
    m_waiters.clear();
    // A banner that stopped by itself says why: the next pass could not be prepared.
    if (m_run.failedAtPassEnd())
        broadcast(eventLine(u"stopped", {{QStringLiteral("failure"), m_run.startFailure()}}));
    else
        broadcast(eventLine(u"stopped"));
}

void Control::broadcast(const QJsonObject &event)
{
    m_watchers.removeIf([](const QPointer<Session> &s) { return s.isNull(); });
    for (const QPointer<Session> &watcher : std::as_const(m_watchers))
        watcher->send(event);
}

} // namespace Remote
