// SPDX-License-Identifier: MIT
#pragma once

#include "remote/instance.h"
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
