// SPDX-License-Identifier: MIT
#pragma once

#include "led/led.h"
#include "led/signpainter.h"
#include "remote/messages.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QMutex>
#include <QObject>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

class QHostInfo;
class QUdpSocket;

namespace Led {

// Draws and sends the signs' frames, on a thread of its own: it lives on the thread it is moved to,
// and everything but post() is called there (through queued calls). Each output has its own socket
// and encoder; a frame goes out when the sign's picture changed, no sooner than its fps cap allows,
// and once a second all the same for receivers that go dark without one. A lookup or send that
// fails is told once, as the output's state, and tried again quietly.
class Sender : public QObject
{
    Q_OBJECT

public:
    // How long a sign may go without a frame, and how long a failed lookup waits to be tried again.
    static constexpr int KeepAliveMs = 1000;
    static constexpr int RetryLookupMs = 5000;
    // How long a failing output sends without a failure before it counts as well again.
    static constexpr int RecoveredMs = 3000;

    explicit Sender(QObject *parent = nullptr);
    ~Sender() override;

    // From any thread: the row's latest frame. Frames that come faster than the sender takes them
    // stand for one another.
    void post(RowFrame frame);

    void addOutput(int id, const Led::Target &target, const QString &glyphFolder);
    void removeOutput(int id);

    // Counts for tests and the bench: frames drawn and found unchanged, frames sent.
    struct Counts
    {
        quint64 sent = 0;      // frames put on the wire, keep-alives among them
        quint64 keptAlive = 0; // of those, sent again unchanged after KeepAliveMs
        quint64 unchanged = 0; // drawn and found as the sign already had it
        quint64 failed = 0;    // frames that could not be sent
    };
    Counts counts(int id) const;

Q_SIGNALS:
    // The output's state changed, or a failure other than the one last told; address: where it
    // sends, once known.
    void stateChanged(int id, Remote::LedOutput::State state, const QString &problem, const QString &address);

private:
    struct Output;

    void takeFrame();
    void lookUp(Output &output);
    void resolved(int id, const QHostInfo &info);
    void connectSocket(Output &output);
    void offer(Output &output);
    void draw(Output &output);
    void send(Output &output, const Picture &picture, bool keepAlive);
    // Each datagram to its address: the bytes of the last one written, 0 when the system would not
    // take one at once, -1 when it failed.
    qint64 write(Output &output, const QList<QByteArray> &datagrams);
    // Tells the sign this source is gone, where its protocol can.
    void farewell(Output &output);
    void fail(Output &output, const QString &problem);
    void setState(Output &output, Remote::LedOutput::State state, const QString &problem = {});
    Output *find(int id) const;

    std::vector<std::unique_ptr<Output>> m_outputs;
    std::optional<RowFrame> m_frame; // the sender thread's latest

    mutable QMutex m_mutex; // guards the three below
    std::optional<RowFrame> m_posted;
    bool m_takeQueued = false;
    QHash<int, Counts> m_counts;
};

} // namespace Led
