// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

class QSocketNotifier;

// A periodic timer the kernel keeps, watched by the event loop: its deadlines fall at whole
// periods from its start whenever its expirations are heard of. Only where the system has one
// (Linux: a timerfd); elsewhere it is never valid, and its user keeps deadlines another way.
class KernelTimer : public QObject
{
    Q_OBJECT

public:
    explicit KernelTimer(QObject *parent = nullptr);
    ~KernelTimer() override;

    // Whether the kernel timer exists; false where the system has none or it could not be made.
    bool isValid() const { return m_handle >= 0; }
    // Starts, or starts again from now. False when the kernel refuses: the timer is invalid then.
    bool start(int periodMs);
    void stop();

Q_SIGNALS:
    // Periods that ended since the last report, at least one.
    void expired(quint64 periods);

private:
    void release();

    int m_handle = -1;
    QSocketNotifier *m_notifier = nullptr;
};
