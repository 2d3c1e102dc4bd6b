// SPDX-License-Identifier: MIT
#include "banner/preciseclock.h"

#include "banner/kerneltimer.h"

#include <algorithm>
#include <chrono>

namespace {

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

constexpr qint64 NsPerMs = 1'000'000;

} // namespace

PreciseClock::PreciseClock(QObject *parent, bool kernelTimer)
    : QObject(parent)
{
    m_wait.setSingleShot(true);
    m_wait.setTimerType(Qt::PreciseTimer);
    connect(&m_wait, &QTimer::timeout, this, [this] {
        if (m_kernel)
            emitOwed();
        else
            expired();
    });
    if (kernelTimer) {
        m_kernel = new KernelTimer(this);
        if (m_kernel->isValid())
            connect(m_kernel, &KernelTimer::expired, this, &PreciseClock::kernelExpired);
        else
            dropKernelTimer();
    }
}

PreciseClock::~PreciseClock()
{
    stop();
}

void PreciseClock::start(int periodMs)
{
    stop();
    m_periodMs = std::max(periodMs, 1);
    m_active = true;
    if (m_kernel) {
        if (m_kernel->start(m_periodMs))
            return;
        // A kernel timer that will not start: the fallback keeps the deadlines from here on.
        dropKernelTimer();
    }
    m_deadlineNs = nowNs() + m_periodMs * NsPerMs;
    aimAtDeadline();
}

void PreciseClock::stop()
{
    m_active = false;
    m_owed = 0;
    m_wait.stop();
    if (m_kernel)
        m_kernel->stop();
}

void PreciseClock::dropKernelTimer()
{
    delete m_kernel;
    m_kernel = nullptr;
}

void PreciseClock::kernelExpired(quint64 periods)
{
    if (!m_active)
        return;
    m_owed = int(std::min<quint64>(quint64(m_owed) + periods, MaxCatchUp + 1));
    emitOwed();
}

// One tick of those due; the rest after the event loop has had its turn, so that each frame is
// painted before the next is drawn.
void PreciseClock::emitOwed()
{
    if (m_owed <= 0)
        return;
    --m_owed;
    Q_EMIT tick();
    if (m_active && m_owed > 0 && !m_wait.isActive())
        m_wait.start(0);
}

void PreciseClock::expired()
{
    Q_EMIT tick();
    if (!m_active)
        return;
    m_deadlineNs += m_periodMs * NsPerMs;
    const qint64 now = nowNs();
    if (now - m_deadlineNs > MaxCatchUp * m_periodMs * NsPerMs)
        m_deadlineNs = now; // held up too long: count again from now
    aimAtDeadline();
}

void PreciseClock::aimAtDeadline()
{
    // QTimer waits whole milliseconds: round up, so that no tick comes before its deadline.
    const qint64 left = m_deadlineNs - nowNs();
    m_wait.start(left <= 0 ? 0 : int((left + NsPerMs - 1) / NsPerMs));
}
