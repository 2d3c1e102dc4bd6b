// SPDX-License-Identifier: MIT
#pragma once

#include "remote/instance.h"
#include "remote/messages.h"
#include "remote/protocol.h"

#include <QJsonObject>
#include <QList>
#include <QLocalSocket>
#include <QTemporaryDir>

// A remote-control client for tests whose banner runs in the same thread: nothing here blocks
// the event loop, every wait spins it (with a generous bound that only decides a failure).
class RemoteClient
{
public:
    explicit RemoteClient(const QString &instance);

    bool isConnected() const { return m_socket.state() == QLocalSocket::ConnectedState; }
    void send(const Remote::Request &request);
    void sendRaw(const QByteArray &bytes);

    // Waits until count lines have come in all; false when the bound passed first.
    bool waitForLines(qsizetype count, int boundMs = 10'000);
    // Waits until the banner closed the connection.
    bool waitForClose(int boundMs = 10'000);
    // Sends one request and waits for its reply; an empty object when none came.
    QJsonObject call(const Remote::Request &request);

    QList<QJsonObject> lines;

private:
    void read();

    QLocalSocket m_socket;
    Remote::LineReader m_reader{Remote::MaxReplyLength};
};

// A reply or event read as the banner's clients read it. A test that expects a failure has one
// with an empty message where the reply says ok; one that expects an event, an Other without a
// name where the line is none; one that expects a status or a pass, a default one (pass -1)
// where the reply is none.
bool isOk(const QJsonObject &reply);
Remote::Failure failureIn(const QJsonObject &reply);
Remote::Event eventIn(const QJsonObject &line);
Remote::Status statusIn(const QJsonObject &reply);
Remote::Reached reachedIn(const QJsonObject &reply);
// An event line as "NAME PASS" ("pass-ended 2", "stopped 0"), for a test to list in order.
QString eventSummary(const QJsonObject &line);

// Points the user's runtime directory, where the banners' sockets live, at a fresh folder that
// only this user can enter, for as long as it lives.
class RuntimeDir
{
public:
    RuntimeDir();
    ~RuntimeDir();
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_old;
};

// An instance name that no other test process uses at the same time.
QString uniqueInstance(const QString &stem);
