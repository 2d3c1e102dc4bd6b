// SPDX-License-Identifier: MIT
#include "banner/preciseclock.h"
#include "banner/ticktimer.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

// The banner's timer and the clock behind its fastest speed. Every check is made on ticks counted,
// never on how soon they came: the only time compared is a lower bound, which load cannot break.
class TestTickTimer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void clockKeepsItsDeadlines_data();
    void clockKeepsItsDeadlines();
    void stopInsideATickEndsTheTicks_data();
    void stopInsideATickEndsTheTicks();
    void fastestIntervalTicksFromTheClock();
    void changingIntervalWhileRunning_data();
    void changingIntervalWhileRunning();
};

void TestTickTimer::clockKeepsItsDeadlines_data()
{
    QTest::addColumn<bool>("kernelTimer");
    QTest::newRow("kernel timer") << true;
    QTest::newRow("QTimer fallback") << false;
}

// No tick comes before its deadline: the n-th no sooner than n periods after the start, so the
// clock cannot run fast to make up for ticks that came late.
void TestTickTimer::clockKeepsItsDeadlines()
{
    QFETCH(bool, kernelTimer);
    PreciseClock clock(nullptr, kernelTimer);
#if defined(Q_OS_LINUX) && !defined(VANTREL_PORTABLE_PLATFORM)
    QCOMPARE(clock.usesKernelTimer(), kernelTimer);
#else
    // Only the QTimer fallback keeps the deadlines here, asked for the kernel's or not.
    QVERIFY(!clock.usesKernelTimer());
#endif
    QList<qint64> early;
    int ticks = 0;
    QElapsedTimer since;
    connect(&clock, &PreciseClock::tick, this, [&] {
        ++ticks;
        const qint64 due = ticks * 2'000'000LL;
        if (since.nsecsElapsed() < due)
            early.append(ticks);
        // Now and then a tick runs past the next deadline, so that one falls due while it runs.
        if (ticks % 25 == 0) {
            QElapsedTimer busy;
            busy.start();
            while (busy.nsecsElapsed() < 3'000'000)
                ;
        }
    });
    since.start();
    clock.start(2);
    QVERIFY(clock.isActive());
    QTRY_VERIFY_WITH_TIMEOUT(ticks >= 200, 30000);
    clock.stop();
    QCOMPARE(early, QList<qint64>());
}

void TestTickTimer::stopInsideATickEndsTheTicks_data()
{
    clockKeepsItsDeadlines_data();
}

void TestTickTimer::stopInsideATickEndsTheTicks()
{
    QFETCH(bool, kernelTimer);
    PreciseClock clock(nullptr, kernelTimer);
    int ticks = 0;
    connect(&clock, &PreciseClock::tick, this, [&] {
        // Held up past several deadlines first, so that ticks are owed when it stops.
        QElapsedTimer busy;
        busy.start();
        while (busy.nsecsElapsed() < 5'000'000)
            ;
        if (++ticks == 3)
            clock.stop();
    });
    clock.start(1);
    QTRY_COMPARE_WITH_TIMEOUT(ticks, 3, 30000);
    QVERIFY(!clock.isActive());
    // A clock of the same kind ticking meanwhile is the measure: once it has ticked many times, a
    // tick still owed or a deadline still set would have come, however busy the machine.
    PreciseClock witness(nullptr, kernelTimer);
    QSignalSpy witnessed(&witness, &PreciseClock::tick);
    witness.start(1);
    QTRY_VERIFY_WITH_TIMEOUT(witnessed.count() >= 20, 30000);
    witness.stop();
    QCOMPARE(ticks, 3);
    // And it starts again.
    clock.start(1);
    QTRY_VERIFY_WITH_TIMEOUT(ticks >= 4, 30000);
    clock.stop();
}

void TestTickTimer::fastestIntervalTicksFromTheClock()
{
    TickTimer timer;
    QCOMPARE(timer.timerType(), Qt::PreciseTimer);
    QSignalSpy timeouts(&timer, &QTimer::timeout);
    timer.setInterval(TickTimer::FastestInterval);
    timer.start();
    QVERIFY(timer.isActive());
    QVERIFY(timer.clock().isActive());
    QVERIFY(!static_cast<QTimer &>(timer).isActive());
    QCOMPARE(timer.interval(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(timeouts.count() >= 20, 30000);
    timer.stop();
    QVERIFY(!timer.isActive());
    const qsizetype seen = timeouts.count();
    // As above, measured by a timer of the same kind that runs meanwhile.
    TickTimer witness;
    QSignalSpy witnessed(&witness, &QTimer::timeout);
    witness.setInterval(TickTimer::FastestInterval);
    witness.start();
    QTRY_VERIFY_WITH_TIMEOUT(witnessed.count() >= 20, 30000);
    witness.stop();
    QCOMPARE(timeouts.count(), seen);
}

void TestTickTimer::changingIntervalWhileRunning_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<bool>("running");
    QTest::newRow("300 to 1") << 300 << 1 << true;
    QTest::newRow("1 to 100") << 1 << 100 << true;
    QTest::newRow("1 to 1") << 1 << 1 << true;
    QTest::newRow("500 to 100") << 500 << 100 << true;
    // A stopped timer only takes the interval for its next start.
    QTest::newRow("stopped, 300 to 1") << 300 << 1 << false;
    QTest::newRow("stopped, 1 to 300") << 1 << 300 << false;
    QTest::newRow("stopped, 0 to 100") << 0 << 100 << false;
}

void TestTickTimer::changingIntervalWhileRunning()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(bool, running);
    TickTimer timer;
    QSignalSpy timeouts(&timer, &QTimer::timeout);
    timer.setInterval(from);
    if (running) {
        timer.start();
    } else {
        // Once started and stopped, as the banner's timer is between runs.
        timer.start();
        timer.stop();
    }
    timer.setInterval(to);
    QCOMPARE(timer.interval(), to);
    if (!running) {
        QVERIFY(!timer.isActive());
        QVERIFY(!timer.clock().isActive());
        QVERIFY(!static_cast<QTimer &>(timer).isActive());
        return;
    }
    QVERIFY(timer.isActive());
    QCOMPARE(timer.interval(), to);
    // One source of ticks at a time.
    QCOMPARE(timer.clock().isActive(), to == TickTimer::FastestInterval);
    QCOMPARE(static_cast<QTimer &>(timer).isActive(), to != TickTimer::FastestInterval);
    QTRY_VERIFY_WITH_TIMEOUT(timeouts.count() >= 2, 30000);
    timer.stop();
    QVERIFY(!timer.clock().isActive());
    QVERIFY(!static_cast<QTimer &>(timer).isActive());
}

QTEST_GUILESS_MAIN(TestTickTimer)
#include "tst_ticktimer.moc"
