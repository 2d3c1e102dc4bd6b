// SPDX-License-Identifier: MIT
#pragma once

#include "text/preparetext.h"

#include <QDateTime>

// The moment the tests' clocks read unless told otherwise: one-digit month, day and hour, so that
// the date and time show their short forms ("3/9/2026", "9:05 AM").
inline QDateTime testMoment()
{
    return QDateTime(QDate(2026, 3, 9), QTime(9, 5));
}

// A clock that reads a set time, which the test may move, and counts how often it was read.
struct FixedClock
{
    QDateTime now = testMoment();
    int reads = 0;

    // The clock to hand to the program; it reads this object, which must outlive it.
    Clock clock()
    {
        return [this] {
            ++reads;
            return now;
        };
    }
};
