// SPDX-License-Identifier: MIT
#include "banner/kerneltimer.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstdint>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {
constexpr long NsPerMs = 1'000'000;
}

KernelTimer::KernelTimer(QObject *parent)
    : QObject(parent)
{
    // Nonblocking, so a read with no expiration pending fails at once instead of stalling the
    // event loop.
    m_handle = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_handle < 0)
        return;
    m_notifier = new QSocketNotifier(m_handle, QSocketNotifier::Read, this);
    m_notifier->setEnabled(false);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        // The read hands over the count of expirations since the last one and resets it, so a late
        // wakeup reports several periods in one signal.
        std::uint64_t periods = 0;
        ssize_t n;
        do
            n = ::read(m_handle, &periods, sizeof periods);
        while (n < 0 && errno == EINTR);
        if (n == sizeof periods && periods > 0)
            Q_EMIT expired(periods);
    });
}

KernelTimer::~KernelTimer()
{
    release();
}

bool KernelTimer::start(int periodMs)
{
    if (m_handle < 0)
        return false;
    // The nanoseconds must stay below one second, hence the split: 1500 ms becomes 1 s and
    // 500,000,000 ns. A period of 0 would disarm the timer.
    const timespec period{periodMs / 1000, (periodMs % 1000) * NsPerMs};
    const itimerspec schedule{period, period};
    if (::timerfd_settime(m_handle, 0, &schedule, nullptr) != 0) {
        release();
        return false;
    }
    m_notifier->setEnabled(true);
    return true;
}

void KernelTimer::stop()
{
    if (m_handle < 0)
        return;
    m_notifier->setEnabled(false);
    const itimerspec disarm{};
    ::timerfd_settime(m_handle, 0, &disarm, nullptr);
}

void KernelTimer::release()
{
    // The notifier goes before the descriptor is closed, so the event loop never watches a closed
    // handle.
    delete m_notifier;
    m_notifier = nullptr;
    if (m_handle >= 0)
        ::close(m_handle);
    m_handle = -1;
}
