// SPDX-License-Identifier: MIT
#include "banner/rowtap.h"
#include "support/fakerow.h"

#include <QTest>

// Drives a RowTap laid over a FakeRow and compares what reaches the row with what the tap itself
// reports. Changes made inside frames are told to watchers once the outermost frame ends, while a
// change outside any frame is told at once. Each test declares the row before the tap, so the row
// is destroyed after the tap built on it.
class TestRowTap : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void passesEverythingOnAndRemembersWhatEachCellShows();
    void tellsOnceAFrameEndsAndOnlyWhenItChanged();
    void tellsAtOnceForALoadOutsideAnyFrame();
    void aCellWhoseFileFailsKeepsItsGlyph();
    void followsTheRowsWidthAndStopsTellingWhenUnwatched();
};

void TestRowTap::passesEverythingOnAndRemembersWhatEachCellShows()
{
    FakeRow row(3);
    row.pitch = 40;
    RowTap tap(row);
    {
        // The scope's end closes the frame, so the row's depth must go from 1 back to 0.
        const CellRow::Frame frame(tap);
        QVERIFY(tap.setCellPicture(0, QStringLiteral("/g/A.bmp")));
        QVERIFY(tap.setCellPicture(2, QStringLiteral("/g/space.bmp")));
        tap.setShift(10);
        QCOMPARE(row.frameDepth, 1);
    }
    QCOMPARE(row.frameDepth, 0);
    QCOMPARE(row.cells(), (QStringList{QStringLiteral("A.bmp"), QString(), QStringLiteral("space.bmp")}));
    QCOMPARE(row.shift, 10);
    QCOMPARE(tap.cellPath(0), QStringLiteral("/g/A.bmp"));
    QCOMPARE(tap.cellPath(1), QString());
    // Past the row's 3 cells: an empty path, as for cell 1, which was never drawn.
    QCOMPARE(tap.cellPath(7), QString());
    QCOMPARE(tap.devicePitch(), 40);
    // 10 pixels of shift over a pitch of 40 is 0.25.
    QCOMPARE(tap.shiftInCells(), 0.25);
}

void TestRowTap::tellsOnceAFrameEndsAndOnlyWhenItChanged()
{
    FakeRow row(2);
    RowTap tap(row);
    QList<quint64> told;
    // Storing the serial at each call lets one list check both how often the watcher ran and which
    // serial it saw.
    tap.watch([&] { told << tap.serial(); });
    for (int pass = 0; pass < 2; ++pass) {
        const CellRow::Frame outer(tap);
        {
            const CellRow::Frame inner(tap);
            tap.setCellPicture(0, QStringLiteral("/g/A.bmp"));
            tap.setCellPicture(1, QStringLiteral("/g/B.bmp"));
        }
        QVERIFY(told.size() <= 1); // not before the outermost frame ends
    }
    // The second frame drew the same glyphs: nothing to tell.
    QCOMPARE(told, (QList<quint64>{1}));
}

void TestRowTap::tellsAtOnceForALoadOutsideAnyFrame()
{
    FakeRow row(2);
    RowTap tap(row);
    int told = 0;
    tap.watch([&] { ++told; });
    tap.setCellPicture(1, QStringLiteral("/g/C.bmp"));
    QCOMPARE(told, 1);
    tap.setShift(3);
    QCOMPARE(told, 2);
    // The same shift again changes nothing, so the count stays at 2.
    tap.setShift(3);
    QCOMPARE(told, 2);
}

void TestRowTap::aCellWhoseFileFailsKeepsItsGlyph()
{
    FakeRow row(1);
    // Keyed by file name, without the folder used in the load below.
    row.missing.insert(QStringLiteral("B.bmp"));
    RowTap tap(row);
    int told = 0;
    tap.watch([&] { ++told; });
    tap.setCellPicture(0, QStringLiteral("/g/A.bmp"));
    QVERIFY(!tap.setCellPicture(0, QStringLiteral("/g/B.bmp")));
    QCOMPARE(tap.cellPath(0), QStringLiteral("/g/A.bmp"));
    QCOMPARE(told, 1);
}

void TestRowTap::followsTheRowsWidthAndStopsTellingWhenUnwatched()
{
    FakeRow row(2);
    RowTap tap(row);
    int told = 0;
    const int key = tap.watch([&] { ++told; });
    tap.setCellCount(5);
    QCOMPARE(row.cellCount(), 5);
    QCOMPARE(tap.cellCount(), 5);
    QCOMPARE(told, 1);
    tap.setCellPicture(4, QStringLiteral("/g/Z.bmp"));
    QCOMPARE(tap.cellPath(4), QStringLiteral("/g/Z.bmp"));
    tap.unwatch(key);
    // Narrowing would be told to a watcher; with the key withdrawn the count stays at 2, yet cell
    // 4's path is still dropped.
    tap.setCellCount(1);
    QCOMPARE(told, 2);
    QCOMPARE(tap.cellPath(4), QString());
}

QTEST_GUILESS_MAIN(TestRowTap)
#include "tst_rowtap.moc"
