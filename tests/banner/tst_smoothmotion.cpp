// SPDX-License-Identifier: MIT
#include "banner/smoothmotion.h"

#include <QtTest>

#include <cmath>

namespace {

constexpr qint64 Ms = 1'000'000;

} // namespace

class TestSmoothMotion : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyFrameStandsWhereTheClockSays_data();
    void everyFrameStandsWhereTheClockSays();
    void aLateFrameMovesOneCellAndNoMore();
    void pauseHoldsThePlace();
    void aNewRateOrPitchGoesOnFromThePlace();
};

void TestSmoothMotion::everyFrameStandsWhereTheClockSays_data()
{
    QTest::addColumn<double>("rate"); // device pixels a second
    QTest::addColumn<int>("pitch");
    QTest::addColumn<QList<int>>("intervalsUs"); // between frames, repeated
    QTest::newRow("20 px/s at 60 Hz") << 20.0 << 20 << QList<int>{16'667};
    QTest::newRow("60 px/s at 60 Hz") << 60.0 << 20 << QList<int>{16'667};
    QTest::newRow("200 px/s at 100 Hz") << 200.0 << 20 << QList<int>{10'000};
    QTest::newRow("200 px/s, frames jittering")
        << 200.0 << 20 << QList<int>{9'000, 11'500, 7'300, 12'200, 10'000};
    QTest::newRow("200 px/s zoomed 3 at 144 Hz") << 600.0 << 60 << QList<int>{6'944};
    QTest::newRow("1,190 px/s at 60 Hz, almost a cell a frame") << 1190.0 << 20 << QList<int>{16'667};
    QTest::newRow("1.25 times, 250 px/s") << 250.0 << 25 << QList<int>{16'667, 16'600, 16'700};
}

// Each frame's place is the clock's ideal with the fraction dropped: never a pixel or more behind,
// never ahead, and the pixels a frame moves are those its time earned (a steady rate whose frames
// move 1 or 2 px by turns does so because the ideal does, not because of rounding that drifts).
void TestSmoothMotion::everyFrameStandsWhereTheClockSays()
{
    QFETCH(double, rate);
    QFETCH(int, pitch);
    QFETCH(QList<int>, intervalsUs);
    SmoothMotion motion;
    motion.setPitch(pitch, 0);
    motion.setRate(rate, 0);
    const qint64 start = 123 * Ms;
    motion.start(start);
    qint64 now = start;
    qint64 cells = 0;
    for (int frame = 0; frame < 6000; ++frame) {
        now += qint64(intervalsUs.at(frame % intervalsUs.size())) * 1000;
        const SmoothMotion::Step step = motion.advance(now);
        const double ideal = rate * double(now - start) / 1e9;
        QCOMPARE(motion.travel(), qint64(std::floor(ideal)));
        QVERIFY(step.cells == 0 || step.cells == 1);
        cells += step.cells;
        QCOMPARE(cells * pitch + step.offset, motion.travel());
        QVERIFY(step.offset >= 0 && step.offset < pitch);
    }
}

void TestSmoothMotion::aLateFrameMovesOneCellAndNoMore()
{
    SmoothMotion motion;
    motion.setPitch(20, 0);
    motion.setRate(200, 0);
    motion.start(0);
    QCOMPARE(motion.advance(50 * Ms), (SmoothMotion::Step{0, 10}));
    // Half a second late: 100 px earned, one cell taken; from there the clock starts again.
    QCOMPARE(motion.advance(550 * Ms), (SmoothMotion::Step{1, 10}));
    QCOMPARE(motion.travel(), 30);
    QCOMPARE(motion.advance(560 * Ms), (SmoothMotion::Step{0, 12}));
    // A clock that went back shows the place it had.
    QCOMPARE(motion.advance(100 * Ms), (SmoothMotion::Step{0, 12}));
}

void TestSmoothMotion::pauseHoldsThePlace()
{
    SmoothMotion motion;
    motion.setPitch(20, 0);
    motion.setRate(100, 0);
    motion.start(0);
    QCOMPARE(motion.advance(105 * Ms).offset, 10);
    motion.pause(155 * Ms); // 15.5 px earned
    QVERIFY(motion.isPaused());
    QCOMPARE(motion.advance(155 * Ms).offset, 15);
    QCOMPARE(motion.advance(10'000 * Ms).offset, 15);
    motion.resume(20'000 * Ms);
    // The half pixel earned before the pause is still there.
    QCOMPARE(motion.advance(20'005 * Ms).offset, 16);
    QCOMPARE(motion.advance(20'050 * Ms), (SmoothMotion::Step{1, 0}));
}

void TestSmoothMotion::aNewRateOrPitchGoesOnFromThePlace()
{
    SmoothMotion motion;
    motion.setPitch(20, 0);
    motion.setRate(20, 0);
    motion.start(0);
    QCOMPARE(motion.advance(500 * Ms).offset, 10);
    motion.setRate(200, 750 * Ms); // 15 px earned by then
    QCOMPARE(motion.advance(760 * Ms), (SmoothMotion::Step{0, 17}));
    QCOMPARE(motion.advance(800 * Ms), (SmoothMotion::Step{1, 5}));
    // Twice the pitch, as at zoom 2: as far into the cell, in the cell's new pixels.
    motion.setPitch(40, 800 * Ms);
    QCOMPARE(motion.travel(), 40 + 10);
    QCOMPARE(motion.advance(800 * Ms), (SmoothMotion::Step{0, 10}));
}

QTEST_GUILESS_MAIN(TestSmoothMotion)
#include "tst_smoothmotion.moc"
