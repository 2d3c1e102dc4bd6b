// SPDX-License-Identifier: MIT
#include "banner/preciseclock.h"

#include <algorithm>
#include <chrono>

#ifdef Q_OS_LINUX
#include <QSocketNotifier>

#include <cerrno>
#include <cstdint>
#include <sys/timerfd.h>
#include <unistd.h>
#endif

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
        if (m_fd >= 0)
            emitOwed();
        else
            expired();
    });
#ifdef Q_OS_LINUX
    if (kernelTimer)
        m_fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_fd >= 0) {
        auto *notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        notifier->setEnabled(false);
        connect(notifier, &QSocketNotifier::activated, this, [this] {
            std::uint64_t expirations = 0;
            ssize_t n;
            do
                n = ::read(m_fd, &expirations, sizeof expirations);
            while (n < 0 && errno == EINTR);
            if (n != sizeof expirations || expirations == 0 || !m_active)
                return;
            m_owed = int(std::min<std::uint64_t>(std::uint64_t(m_owed) + expirations, MaxCatchUp + 1));
            emitOwed();
        });
        m_notifier = notifier;
    }
#else
    Q_UNUSED(kernelTimer);
#endif
}

PreciseClock::~PreciseClock()
{
    stop();
#ifdef Q_OS_LINUX
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
#endif
}

void PreciseClock::start(int periodMs)
{
    stop();
    m_periodMs = std::max(periodMs, 1);
    m_active = true;
#ifdef Q_OS_LINUX
    if (m_fd >= 0) {
        const timespec period{m_periodMs / 1000, (m_periodMs % 1000) * NsPerMs};
        const itimerspec schedule{period, period};
        if (::timerfd_settime(m_fd, 0, &schedule, nullptr) == 0) {
            m_notifier->setEnabled(true);
            return;
        }
        // A kernel timer that will not start: the fallback keeps the deadlines from here on.
        delete m_notifier;
        m_notifier = nullptr;
        ::close(m_fd);
        m_fd = -1;
    }
#endif
    m_deadlineNs = nowNs() + m_periodMs * NsPerMs;
    aimAtDeadline();
}

void PreciseClock::stop()
{
    m_active = false;
    m_owed = 0;
    m_wait.stop();
#ifdef Q_OS_LINUX
    if (m_fd >= 0) {
        m_notifier->setEnabled(false);
        const itimerspec disarm{};
        ::timerfd_settime(m_fd, 0, &disarm, nullptr);
    }
#endif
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
