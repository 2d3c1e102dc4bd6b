// SPDX-License-Identifier: MIT
#pragma once

#include "banner/preciseclock.h"

#include <QMetaMethod>
#include <QTimer>

// The banner's timer: a QTimer to everything that watches it (its timeout signal, interval and
// timer type), whose fastest interval is kept by a PreciseClock, since a QTimer at 1 ms waits for
// the next whole millisecond after each tick and so runs about 10 % slow. The slower intervals
// leave QTimer as it is: a part of a millisecond is lost in the noise there.
//
// start(), stop(), setInterval() and isActive() stand in for QTimer's own, which are not virtual:
// call them through a TickTimer.
class TickTimer : public QTimer
{
    Q_OBJECT

public:
    static constexpr int FastestInterval = 1;

    explicit TickTimer(QObject *parent = nullptr);

    void start();
    void stop();
    void setInterval(int ms);
    bool isActive() const { return m_clock.isActive() || QTimer::isActive(); }

    // The clock that keeps the fastest interval, for a look at how it does so.
    const PreciseClock &clock() const { return m_clock; }

private:
    PreciseClock m_clock;
    QMetaMethod m_timeout;
};
