// SPDX-License-Identifier: MIT
#include "banner/ticktimer.h"

TickTimer::TickTimer(QObject *parent)
    : QTimer(parent)
    , m_timeout(QMetaMethod::fromSignal(&QTimer::timeout))
{
    setTimerType(Qt::PreciseTimer);
    // The clock's ticks come out as this timer's own timeouts, which only QTimer may emit.
    connect(&m_clock, &PreciseClock::tick, this, [this] { m_timeout.invoke(this, Qt::DirectConnection); });
}

void TickTimer::start()
{
    if (interval() == FastestInterval) {
        QTimer::stop();
        m_clock.start(FastestInterval);
    } else {
        m_clock.stop();
        QTimer::start();
    }
}

void TickTimer::stop()
{
    m_clock.stop();
    QTimer::stop();
}

void TickTimer::setInterval(int ms)
{
    const bool active = isActive();
    const bool changes = ms != interval();
    QTimer::setInterval(ms); // restarts the QTimer when it runs
    if (active && changes)
        start();
}
