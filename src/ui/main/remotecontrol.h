// SPDX-License-Identifier: MIT
#pragma once

#include "remote/server.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>

class Form1;

// Runs a banner's remote requests on its window, through the window's own handlers, so every rule
// of the window holds for them: a remote start is a click on Start, a remote text is the typed
// text, and so on. It also tells waiting and watching clients about the banner's run.
class RemoteControl : public QObject
{
    Q_OBJECT

public:
    RemoteControl(Form1 &form, QString instance, QObject *parent = nullptr);

    // Serves requests that reach server (or any Session's request signal connected here).
    void serve(Remote::Server &server);
    // Runs one request now; the reply goes to session (later, for wait-pass and watch).
    void handle(Remote::Session *session, const Remote::Request &request);
    // The reply a request gets, for those answered at once; empty for wait-pass and watch.
    QJsonObject run(const Remote::Request &request);

    QJsonObject status() const;

private:
    void passEnded(int pass);
    void stopped();
    void broadcast(const QJsonObject &event);

    struct Waiter
    {
        QPointer<Remote::Session> session;
        int untilPass; // replies once this many passes have ended since Start
    };

    Form1 &m_form;
    QString m_instance;
    int m_passesEnded = 0;
    QList<Waiter> m_waiters;
    QList<QPointer<Remote::Session>> m_watchers;
};
