// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QTimer>

class KernelTimer;

// A clock that keeps its own deadlines: the n-th tick falls due at start + n periods however late
// the ticks before it ran, so ticks neither drift nor wait for the next whole millisecond as a
// QTimer's do. A tick that falls due while another runs comes as soon as the event loop is free
// again, up to MaxCatchUp of them (50 ms at 1 ms: a slow first frame or a busy moment is made up
// unseen); a clock held up longer than that, by a suspended machine say, skips what it missed.
// Where the system has a kernel timer (see KernelTimer) it keeps the deadlines; elsewhere, or when
// that cannot be set up, a single-shot QTimer aimed at each deadline.
class PreciseClock : public QObject
{
    Q_OBJECT

public:
    static constexpr int MaxCatchUp = 50;

    // With kernelTimer false the QTimer fallback keeps the deadlines even where the kernel could.
    explicit PreciseClock(QObject *parent = nullptr, bool kernelTimer = true);
    ~PreciseClock() override;

    // Starts, or starts again from now, with the first tick one period away.
    void start(int periodMs);
    void stop();
    bool isActive() const { return m_active; }
    // Whether the kernel keeps the deadlines; false for the QTimer fallback.
    bool usesKernelTimer() const { return m_kernel != nullptr; }

Q_SIGNALS:
    void tick();

private:
    void expired();
    void kernelExpired(quint64 periods);
    void emitOwed();
    void aimAtDeadline();
    void dropKernelTimer();

    bool m_active = false;
    int m_periodMs = 0;
    int m_owed = 0;                  // ticks due that have not run yet
    qint64 m_deadlineNs = 0;         // the next tick's deadline, for the QTimer fallback
    KernelTimer *m_kernel = nullptr; // owned; null for the QTimer fallback
    QTimer m_wait; // the fallback's wait for the next deadline, or the zero wait of a catch-up
};
