// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QLocalServer>
#include <QObject>

class QLocalSocket;

// A stand-in for a banner that misbehaves, listening where an instance's banner would, on the
// test's own event loop: what it does with each connection's first line.
class FakeBanner : public QObject
{
public:
    enum class Answer {
        Nothing,      // takes it and never says a word, as a banner that is stuck
        WatchOnly,    // takes a watch, and then answers nothing, as a banner that is slow
        HalfAndClose, // begins a reply and closes in the middle of it
        NoJson,       // a line that is no reply
        RefusesWatch, // an error, and closes, as a banner that has too many watching
    };

    FakeBanner(const QString &instance, Answer answer);
    // Ends every connection, as a banner that is killed.
    void dropAll();

    // Every line that came, in order, without its line break.
    QList<QByteArray> lines;

private:
    void read(QLocalSocket *socket);

    Answer m_answer;
    QLocalServer m_server;
    QList<QLocalSocket *> m_clients;
};
