// SPDX-License-Identifier: MIT
#include "ui/main/remotecontrol.h"

#include "ui/main/form1.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using Remote::Command;

namespace {

// Works on its own copy of the fields; an "event" entry already among them would be replaced by
// name.
QJsonObject eventLine(const char16_t *name, QJsonObject fields = {})
{
    fields.insert(QStringLiteral("event"), QString::fromUtf16(name));
    return fields;
}

} // namespace

// Ties the form's run signals to the clients: start and pass signals become event lines for
// watchers, while the end of a pass or of the run also settles the waiters. The form is held by
// reference and must outlive this object.
RemoteControl::RemoteControl(Form1 &form, QString instance, QObject *parent)
    : QObject(parent)
    , m_form(form)
    , m_instance(std::move(instance))
{
    connect(&m_form, &Form1::started, this, [this] {
        // Waiters' targets are counted from Start, so the count begins again with the run, before
        // the watchers hear of it.
        m_passesEnded = 0;
        broadcast(eventLine(u"started"));
    });
    connect(&m_form, &Form1::stopped, this, &RemoteControl::stopped);
    connect(&m_form, &Form1::passStarted, this, [this](int pass, const QString &text, int frames) {
        broadcast(eventLine(u"pass-started", {{QStringLiteral("pass"), pass},
                                              {QStringLiteral("prepared"), text},
                                              {QStringLiteral("frames"), frames}}));
    });
    connect(&m_form, &Form1::passEnded, this, &RemoteControl::passEnded);
}

void RemoteControl::serve(Remote::Server &server)
{
    connect(&server, &Remote::Server::request, this, &RemoteControl::handle);
}

// Separates requests that outlast this call from those answered now. Waiting and watching sessions
// are held open and listed; the others are finished with the reply from run().
void RemoteControl::handle(Remote::Session *session, const Remote::Request &request)
{
    switch (request.command) {
    case Command::WaitPass:
        // A waiter is released by a pass ending or by the run stopping, and an idle banner gives
        // neither.
        if (!m_form.isRunning()) {
            session->finish(Remote::errorReply(QStringLiteral("the banner is not running")));
            return;
        }
        session->hold();
        // The target is a total, not a remainder: after 4 ended passes, a wait for 2 more is met
        // when the count reaches 6.
        m_waiters.append({session, m_passesEnded + request.number});
        return;
    case Command::Watch:
        session->hold();
        // Sent before the session is listed, so the reply comes ahead of the first event line.
        session->send(Remote::okReply());
        m_watchers.append(session);
        return;
    default:
        session->finish(run(request));
        return;
    }
}

// Carries out a request on the form and replies with the status read afterwards, so the client
// sees the result of its own command.
QJsonObject RemoteControl::run(const Remote::Request &request)
{
    switch (request.command) {
    case Command::Status:
        return status();
    case Command::Start:
        // A banner already running is left to run on, and the client still gets its status.
        if (!m_form.isRunning()) {
            m_form.cmdStart_Click();
            // The click returns no result, so whether the banner now runs is what tells success
            // from failure.
            if (!m_form.isRunning())
                return Remote::errorReply(QStringLiteral("Start failed: ") + m_form.startFailure());
        }
        return status();
    case Command::Stop:
        if (m_form.isRunning())
            m_form.cmdStop_Click();
        return status();
    case Command::Text:
        m_form.useTypedText(request.text);
        return status();
    case Command::File: {
        // A relative path is resolved against this process's working folder, not the client's.
        const QFileInfo file(request.text);
        if (!file.exists() || file.isDir())
            return Remote::errorReply(QStringLiteral("no such file: ") + request.text);
        m_form.useTextFile(file.absoluteFilePath());
        return status();
    }
    case Command::PictureFolder: {
        const QFileInfo folder(request.text);
        // isDir() is false for a missing path as well as for a plain file, so one test covers
        // both.
        if (!folder.isDir())
            return Remote::errorReply(QStringLiteral("no such folder: ") + request.text);
        // Cleaning drops doubled separators and steps back: "/a/b/../c/" becomes "/a/c".
        m_form.usePictureFolder(QDir::cleanPath(folder.absoluteFilePath()));
        return status();
    }
    case Command::Speed:
        m_form.mnuSpeed_Click(request.number);
        return status();
    case Command::Shrink:
        m_form.cmdShrink_Click();
        return status();
    case Command::Restore:
        m_form.restoreWindow();
        return status();
    case Command::Show:
        // Leaves the minimised or maximised state first, then brings the window forward and asks
        // for the focus.
        m_form.showNormal();
        m_form.raise();
        m_form.activateWindow();
        return status();
    case Command::WaitPass:
    case Command::Watch:
        break;
    }
    return {};
}

QJsonObject RemoteControl::status() const
{
    const Banner &banner = m_form.banner();
    const BannerState &state = m_form.state();
    const bool running = m_form.isRunning();
    // With 120 frames in the pass, 45 shown and a speed of 40, 75 remain and remainingMs is 3000.
    // A stopped banner reports 0 here and for the pass figures.
    const int remainingFrames = running ? banner.passFrames() - banner.framesShown() : 0;
    return Remote::okReply({
        {QStringLiteral("instance"), m_instance},
        {QStringLiteral("running"), running},
        {QStringLiteral("mode"), state.mode},
        {QStringLiteral("position"), state.position},
        {QStringLiteral("source"), m_form.fileSource() ? QStringLiteral("file") : QStringLiteral("text")},
        {QStringLiteral("speed"), state.speed},
        {QStringLiteral("text"), m_form.txtVantrel->toPlainText()},
        {QStringLiteral("file"), m_form.txtFile->text()},
        {QStringLiteral("pictureFolder"), m_form.txtPicPath->text()},
        {QStringLiteral("compact"), m_form.isCompact()},
        {QStringLiteral("prepared"), state.vantreltext},
        {QStringLiteral("pass"), running ? banner.pass() : 0},
        {QStringLiteral("frames"), running ? banner.passFrames() : 0},
        {QStringLiteral("shown"), running ? banner.framesShown() : 0},
        // Each frame still to come is one tick interval away.
        {QStringLiteral("remainingMs"), qint64(remainingFrames) * state.speed},
    });
}

// The count goes up before the waiters are looked at, so a wait for one pass is met by this very
// call.
void RemoteControl::passEnded(int pass)
{
    ++m_passesEnded;
    broadcast(eventLine(u"pass-ended", {{QStringLiteral("pass"), pass}}));
    // The index moves on only past an entry that stays, since a removal shifts the next one into
    // its place.
    for (qsizetype i = 0; i < m_waiters.size();) {
        Waiter &waiter = m_waiters[i];
        // The pointer clears itself when the session is destroyed; such a waiter has nobody left
        // to answer.
        if (!waiter.session) {
            m_waiters.removeAt(i);
        } else if (m_passesEnded >= waiter.untilPass) {
            // The client is told the form's number for the pass, not the count it waited for.
            waiter.session->finish(Remote::okReply({{QStringLiteral("pass"), pass}}));
            m_waiters.removeAt(i);
        } else {
            ++i;
        }
    }
}

void RemoteControl::stopped()
{
    for (const Waiter &waiter : std::as_const(m_waiters)) {
        if (waiter.session)
            waiter.session->finish(Remote::errorReply(QStringLiteral("the banner stopped")));
    }
    // Targets of the ended run mean nothing in the next, whose count starts at 0 again.
    m_waiters.clear();
    broadcast(eventLine(u"stopped"));
}

void RemoteControl::broadcast(const QJsonObject &event)
{
    // Sessions that are gone are dropped first, so the loop below can use each pointer unchecked.
    m_watchers.removeIf([](const QPointer<Remote::Session> &s) { return s.isNull(); });
    for (const QPointer<Remote::Session> &watcher : std::as_const(m_watchers))
        watcher->send(event);
}
