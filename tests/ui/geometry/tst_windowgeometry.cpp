// SPDX-License-Identifier: MIT
#include "ui/geometry/windowgeometry.h"

#include <QtTest>

#include <optional>

using WindowGeometry::centreClient;
using WindowGeometry::centreOn;
using WindowGeometry::keepOnScreen;
using WindowGeometry::liftIntoScreen;

using Screens = QList<QRect>;

// Lets an optional point be a column of the data tables, which keep their values by metatype. In
// the movedTo columns an empty optional means that the window stays where it is.
Q_DECLARE_METATYPE(std::optional<QPoint>)

namespace {

// QRect counts its last pixel as inside: right() is 1279 and bottom() is 1023 here, not 1280 and
// 1024. The one-pixel cases below rest on that.
const QRect Screen(0, 0, 1280, 1024);
// The main window under a window manager: 402 x 275 with its frame.
const QSize Window(402, 275);

// The frame's rectangle from its top-left corner; rows that don't give a size test the main
// window's.
QRect at(int left, int top, QSize size = Window)
{
    return QRect(QPoint(left, top), size);
}

// Two monitors side by side, the primary on the left, as the two-monitors script sets them up.
const QRect Left(0, 0, 1280, 1024);
// Starts at 1280, one past Left.right(), so the two share an edge with neither a gap nor a common
// pixel column. A window can lie across this seam with every pixel in view.
const QRect Right(1280, 0, 1280, 1024);

// Whether every pixel of r is on one of the screens, counted pixel row by pixel row.
bool inView(const QRect &r, const Screens &screens)
{
    // Up to and including bottom() and right(), as both are pixels of r. An empty r has no pixels
    // to miss and counts as in view.
    for (int y = r.top(); y <= r.bottom(); ++y) {
        // No step in the loop's head: the body moves x on by whole screens.
        for (int x = r.left(); x <= r.right();) {
            const auto on = std::find_if(screens.begin(), screens.end(),
                                         [&](const QRect &s) { return s.contains(x, y); });
            // One pixel on no screen settles the answer for the whole rectangle.
            if (on == screens.end())
                return false;
            // The rest of the row up to this screen's right edge is on it too, so go on just past
            // it. A window 402 wide at x 1100 takes two lookups a row: 1100 on Left, then 1280 on
            // Right, then 2560, which is past its last column, 1501. As x is within the screen
            // found, it grows each time and the loop ends.
            x = on->right() + 1;
        }
    }
    return true;
}

} // namespace

// Window placement without a window: the watchdog's order, the restore lift, centring.
class TestWindowGeometry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest finds a slot's rows by its name with _data added, so the two names must change
    // together. The test slot then runs once for each row.
    void keepOnScreenCorrectsOneEdgeATick_data();
    void keepOnScreenCorrectsOneEdgeATick();
    void keepOnScreenBringsAnyWindowBackInTwoTicks_data();
    void keepOnScreenBringsAnyWindowBackInTwoTicks();
    void keepOnScreenSettlesAWindowLargerThanTheScreen_data();
    void keepOnScreenSettlesAWindowLargerThanTheScreen();
    void screenFor_data();
    void screenFor();
    void keepOnScreens_data();
    void keepOnScreens();
    void keepOnScreensSettlesFromAnywhere_data();
    void keepOnScreensSettlesFromAnywhere();
    void liftIntoScreen_data();
    void liftIntoScreen();
    void centreOn_data();
    void centreOn();
    void centreClientKeepsTheFrameInTheArea_data();
    void centreClientKeepsTheFrameInTheArea();
    void placeIn_data();
    void placeIn();
    void besideOthers_data();
    void besideOthers();
    void dockedAt_data();
    void dockedAt();
    void strutKeepsTheStripsOwnColumns_data();
    void strutKeepsTheStripsOwnColumns();
};

// The rows fix the order in which edges are corrected, top, bottom, left, right, and that one call
// mends a single edge, leaving the other coordinate as it was even when that is off the screen
// too.
void TestWindowGeometry::keepOnScreenCorrectsOneEdgeATick_data()
{
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QRect>("outer");
    QTest::addColumn<std::optional<QPoint>>("movedTo");
    // The lowest top and the rightmost left at which the window still fits: 1024 - 275 = 749 and
    // 1280 - 402 = 878. Without an offset this works because Screen starts at the origin.
    const int bottomTop = Screen.height() - Window.height();
    const int rightLeft = Screen.width() - Window.width();
    QTest::newRow("on the screen") << Screen << at(10, 10) << std::optional<QPoint>();
    QTest::newRow("touching every edge") << Screen << QRect(Screen) << std::optional<QPoint>();
    // The last pixel falls on 878 + 402 - 1 = 1279 and 749 + 275 - 1 = 1023, still on the screen,
    // so touching an edge is no reason to move.
    QTest::newRow("exactly in the bottom-right corner")
        << Screen << at(rightLeft, bottomTop) << std::optional<QPoint>();
    // Both edges are off, yet x stays at -60: the left edge waits for the next call.
    QTest::newRow("above: top first") << Screen << at(-60, -40) << std::optional(QPoint(-60, 0));
    QTest::newRow("below: bottom before sides")
        << Screen << at(5000, 5000) << std::optional(QPoint(5000, bottomTop));
    // At top 750 the last pixel row is 1024, one past the screen's 1023.
    QTest::newRow("one pixel below") << Screen << at(10, bottomTop + 1)
                                     << std::optional(QPoint(10, bottomTop));
    QTest::newRow("left only") << Screen << at(-60, 100) << std::optional(QPoint(0, 100));
    QTest::newRow("right only") << Screen << at(5000, 100) << std::optional(QPoint(rightLeft, 100));
    QTest::newRow("one pixel right") << Screen << at(rightLeft + 1, 100)
                                     << std::optional(QPoint(rightLeft, 100));
    // A screen that does not start at the origin: its own edges count.
    const QRect offset(1280, 200, 1024, 768);
    QTest::newRow("offset screen, above") << offset << at(1300, 100) << std::optional(QPoint(1300, 200));
    QTest::newRow("offset screen, left") << offset << at(1000, 300) << std::optional(QPoint(1280, 300));
    QTest::newRow("offset screen, inside") << offset << at(1290, 210) << std::optional<QPoint>();
}

void TestWindowGeometry::keepOnScreenCorrectsOneEdgeATick()
{
    QFETCH(QRect, screen);
    QFETCH(QRect, outer);
    QFETCH(std::optional<QPoint>, movedTo);
    QCOMPARE(keepOnScreen(outer, screen), movedTo);
    // One monitor over the list: the same.
    QCOMPARE(WindowGeometry::keepOnScreens(outer, Screens{screen}), movedTo);
}

// Feeds each answer back in as the next position, as repeated ticks would, and counts the moves:
// one for each direction the window is off in. From (-60, -40) it goes to (-60, 0), then to (0,
// 0).
void TestWindowGeometry::keepOnScreenBringsAnyWindowBackInTwoTicks_data()
{
    QTest::addColumn<QPoint>("start");
    QTest::addColumn<int>("ticks");
    QTest::newRow("top-left corner") << QPoint(-60, -40) << 2;
    QTest::newRow("bottom-right corner") << QPoint(5000, 5000) << 2;
    QTest::newRow("top-right corner") << QPoint(5000, -40) << 2;
    QTest::newRow("bottom-left corner") << QPoint(-60, 5000) << 2;
    QTest::newRow("one side") << QPoint(100, -1) << 1;
    QTest::newRow("inside") << QPoint(100, 100) << 0;
}

void TestWindowGeometry::keepOnScreenBringsAnyWindowBackInTwoTicks()
{
    QFETCH(QPoint, start);
    QFETCH(int, ticks);
    QRect outer(start, Window);
    int moves = 0;
    // An empty answer means settled and ends the loop.
    while (const std::optional<QPoint> next = keepOnScreen(outer, Screen)) {
        outer.moveTopLeft(*next);
        // A failed QVERIFY leaves the test function, so two rules that undo each other fail here
        // instead of looping for good.
        QVERIFY(++moves <= 4);
    }
    // The exact count matters as well as the end: fewer moves would mean that a call corrected two
    // edges at once.
    QCOMPARE(moves, ticks);
    QVERIFY(Screen.contains(outer));
}

void TestWindowGeometry::keepOnScreenSettlesAWindowLargerThanTheScreen_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("start");
    QTest::addColumn<QPoint>("end");
    QTest::addColumn<int>("ticks");
    // The top and left edges win; the bottom and right ones stay off the screen.
    const QSize tall(402, 1100);
    // Too large in one direction each, tall by 76 pixels and wide by 120; large is both. The
    // direction that fits still has to follow the usual rules.
    const QSize wide(1400, 275);
    const QSize large(1400, 1100);
    // Lining up the bottom edges would put the top at 1024 - 1100 = -76, off the screen. The top
    // goes to 0 instead, and the last 76 rows hang over.
    QTest::newRow("taller, below the top") << tall << QPoint(100, 50) << QPoint(100, 0) << 1;
    QTest::newRow("taller, above the top") << tall << QPoint(100, -40) << QPoint(100, 0) << 1;
    // The resting position must give no move although the bottom is still off the screen;
    // otherwise the window would be moved on every tick.
    QTest::newRow("taller, on the top") << tall << QPoint(100, 0) << QPoint(100, 0) << 0;
    // By way of (1000, 0): the vertical move comes first, then the right edge, which can be met as
    // the width fits.
    QTest::newRow("taller, also past the right") << tall << QPoint(1000, 50) << QPoint(878, 0) << 2;
    QTest::newRow("wider, right of the left") << wide << QPoint(50, 100) << QPoint(0, 100) << 1;
    QTest::newRow("wider, past the left") << wide << QPoint(-50, 100) << QPoint(0, 100) << 1;
    QTest::newRow("wider, on the left") << wide << QPoint(0, 100) << QPoint(0, 100) << 0;
    // By way of (50, 749): the height fits, so the bottom edge is met, and after that the left
    // edge wins over the right.
    QTest::newRow("wider, also past the bottom") << wide << QPoint(50, 900) << QPoint(0, 749) << 2;
    QTest::newRow("larger both ways") << large << QPoint(30, 30) << QPoint(0, 0) << 2;
    QTest::newRow("larger both ways, in the corner") << large << QPoint(0, 0) << QPoint(0, 0) << 0;
}

void TestWindowGeometry::keepOnScreenSettlesAWindowLargerThanTheScreen()
{
    QFETCH(QSize, size);
    QFETCH(QPoint, start);
    QFETCH(QPoint, end);
    QFETCH(int, ticks);
    QRect outer(start, size);
    int moves = 0;
    // Before, the top and bottom rules (or left and right) undid each other tick after tick.
    while (const std::optional<QPoint> next = keepOnScreen(outer, Screen)) {
        outer.moveTopLeft(*next);
        QVERIFY2(++moves <= 4, "still moving");
    }
    QCOMPARE(outer.topLeft(), end);
    QCOMPARE(moves, ticks);
}

// The index is the place in the list of the screen sharing the largest area with the window. Equal
// areas go to the one listed first, and a window on no screen goes to the nearest.
void TestWindowGeometry::screenFor_data()
{
    QTest::addColumn<Screens>("screens");
    QTest::addColumn<QRect>("outer");
    QTest::addColumn<int>("index"); // -1: none
    const Screens pair{Left, Right};
    QTest::newRow("on the left") << pair << at(100, 100) << 0;
    QTest::newRow("on the right") << pair << at(1700, 100) << 1;
    // Left has the columns 1100 to 1279, 180 of them, and Right the other 222.
    QTest::newRow("across the seam, mostly right") << pair << at(1100, 100) << 1;
    QTest::newRow("across the seam, mostly left") << pair << at(1000, 100) << 0;
    // 200 columns on the left against 202 on the right. One pixel further left, at 1079, both have
    // 201 and the tie rule decides.
    QTest::newRow("one pixel more on the right") << pair << at(1080, 100) << 1;
    QTest::newRow("halves: the first, the primary") << pair << at(1079, 100) << 0;
    // The same halves with the list turned round: index 0 is now Right, so the order of the list
    // breaks the tie, not the position on the desktop.
    QTest::newRow("halves, the right one listed first") << Screens{Right, Left} << at(1079, 100) << 0;
    // Sixty columns are still on the right one, and any shared area counts before distance does.
    QTest::newRow("mostly off the right one") << pair << at(2500, 100) << 1;
    // On none: the nearest, by the gap between the rectangles.
    QTest::newRow("touching the right one's right edge") << pair << at(2560, 100) << 1;
    QTest::newRow("far right") << pair << at(9000, -500) << 1;
    QTest::newRow("far left") << pair << at(-9000, 500) << 0;
    QTest::newRow("below, under the right one") << pair << at(1700, 3000) << 1;
    QTest::newRow("its monitor unplugged") << Screens{Left} << at(1700, 100) << 0;
    // Covers the rows 200 to 967. For the window at (1400, 1100) it is 133 rows up, nearer than
    // Left's corner at (1279, 1023), which is 121 across and 77 up. At (1300, 1050) that corner is
    // just 21 across and 27 up, against 83 rows to this one's bottom.
    const QRect offset(1280, 200, 1024, 768);
    QTest::newRow("below an offset monitor") << Screens{Left, offset} << at(1400, 1100) << 1;
    // Off both, with the left monitor's corner nearer than the right monitor's bottom edge.
    QTest::newRow("nearer a corner than an edge") << Screens{Left, offset} << at(1300, 1050) << 0;
    QTest::newRow("no screens") << Screens{} << at(100, 100) << -1;
}

void TestWindowGeometry::screenFor()
{
    QFETCH(Screens, screens);
    QFETCH(QRect, outer);
    QFETCH(int, index);
    // The column is a plain int, so -1 is turned into the empty optional that an empty list must
    // give. A found index is a qsizetype, as in the list.
    QCOMPARE(WindowGeometry::screenFor(outer, screens),
             index < 0 ? std::nullopt : std::optional<qsizetype>(index));
}

// With several monitors two questions are mixed: whether all of the window is in view on the
// monitors together, in which case it stays, and if not, which edge of the monitor holding most of
// it to correct.
void TestWindowGeometry::keepOnScreens_data()
{
    QTest::addColumn<Screens>("screens");
    QTest::addColumn<QRect>("outer");
    QTest::addColumn<std::optional<QPoint>>("movedTo");
    const Screens pair{Left, Right};
    const std::optional<QPoint> none;
    QTest::newRow("dragged to the right monitor") << pair << at(1700, 300) << none;
    QTest::newRow("in the right monitor's corner") << pair << at(2560 - 402, 1024 - 275) << none;
    // Every pixel is in view: the user put it there.
    QTest::newRow("across the seam") << pair << at(1100, 300) << none;
    // Seen from Right alone the left edge is off too, but moving the top to 0 is enough to bring
    // every pixel into view, so the window stays across the seam.
    QTest::newRow("across the seam, above both") << pair << at(1100, -40) << std::optional(QPoint(1100, 0));
    QTest::newRow("across the seam, below both") << pair << at(1100, 900) << std::optional(QPoint(1100, 749));
    QTest::newRow("mostly off the right one's right edge")
        << pair << at(2400, 300) << std::optional(QPoint(2560 - 402, 300));
    QTest::newRow("mostly off the left one's left edge")
        << pair << at(-300, 300) << std::optional(QPoint(0, 300));
    QTest::newRow("below the right one") << pair << at(1700, 900) << std::optional(QPoint(1700, 749));
    // With its monitor gone the window shares nothing with the one left, and is brought to that
    // one's right edge: 1280 - 402 = 878.
    QTest::newRow("right monitor unplugged")
        << Screens{Left} << at(1700, 300) << std::optional(QPoint(878, 300));
    // Right is the nearest, and the order of edges holds there too: the bottom now, while x stays
    // at 3000 for the next tick.
    QTest::newRow("far off, the nearest first") << pair << at(3000, 2000) << std::optional(QPoint(3000, 749));
    const QRect taller(1280, 0, 1920, 1200);
    // The window covers the rows 900 to 1174. They fit the taller monitor, but its 180 columns on
    // Left run past row 1023 into nothing. The taller one holds the larger part, so the window's
    // left edge is brought to 1280 and the height is kept.
    QTest::newRow("across unequal heights, off the shorter one's bottom")
        << Screens{Left, taller} << at(1100, 900) << std::optional(QPoint(1280, 900));
    // Here the last row is 974, above the bottom of both, so the seam may be crossed.
    QTest::newRow("across unequal heights, all on screens") << Screens{Left, taller} << at(1100, 700) << none;
    const QRect offset(1280, 200, 1024, 768);
    // The offset monitor holds 322 x 175 pixels against Left's 80 x 275, so its top edge counts:
    // the window goes down to 200. The part to the right of 1279 had nothing behind it above that
    // row.
    QTest::newRow("offset monitors, in the corner between")
        << Screens{Left, offset} << at(1200, 100) << std::optional(QPoint(1200, 200));
    QTest::newRow("stacked, across the seam")
        << Screens{Left, QRect(0, 1024, 1280, 1024)} << at(300, 900) << none;
    // Two identical rectangles, as mirrored monitors give: lying on both must not count as being
    // across an edge.
    QTest::newRow("clones, on both") << Screens{Left, Left} << at(10, 10) << none;
    QTest::newRow("clones, past the left")
        << Screens{Left, Left} << at(-60, 100) << std::optional(QPoint(0, 100));
    // With no monitor there is nowhere to move to, so an empty list must give no move, even for a
    // window past the left.
    QTest::newRow("no screens") << Screens{} << at(-60, 100) << none;
}

void TestWindowGeometry::keepOnScreens()
{
    QFETCH(Screens, screens);
    QFETCH(QRect, outer);
    QFETCH(std::optional<QPoint>, movedTo);
    QCOMPARE(WindowGeometry::keepOnScreens(outer, screens), movedTo);
}

// Every layout with every size, 8 x 3 rows. The cases with chosen numbers are above; these look
// for a start from which the window doesn't settle.
void TestWindowGeometry::keepOnScreensSettlesFromAnywhere_data()
{
    QTest::addColumn<Screens>("screens");
    QTest::addColumn<QSize>("size");
    const QList<std::pair<const char *, Screens>> layouts{
        {"one monitor", {Screen}},
        {"side by side", {Left, Right}},
        {"primary on the right", {Right, Left}},
        {"unequal heights", {Left, QRect(1280, 0, 1920, 1200)}},
        {"offset, with dead corners", {Left, QRect(1280, 200, 1024, 768)}},
        {"stacked", {Left, QRect(0, 1024, 1280, 1024)}},
        {"three in an L", {Left, Right, QRect(0, 1024, 1280, 1024)}},
        {"left of the primary", {Left, QRect(-1024, 300, 1024, 768)}},
    };
    // The last size is larger than a 1280 x 1024 monitor both ways but fits the 1920 x 1200 one,
    // so with unequal heights either end state can be reached.
    const QList<std::pair<const char *, QSize>> sizes{
        {"main window", Window}, {"strip", QSize(402, 60)}, {"larger than a monitor", QSize(1400, 1100)}};
    for (const auto &[layout, screens] : layouts)
        for (const auto &[name, size] : sizes)
            QTest::addRow("%s, %s", layout, name) << screens << size;
}

// Checks rules instead of fixed positions: each move changes one coordinate, four moves are
// enough, and the end is in view as far as the size allows.
void TestWindowGeometry::keepOnScreensSettlesFromAnywhere()
{
    QFETCH(Screens, screens);
    QFETCH(QSize, size);
    // Starting points on a coarse grid well past every monitor; the step matches no screen edge.
    for (int top = -3000; top <= 4000; top += 397) {
        // 18 tops by 26 lefts, 468 starting points for each row of the table.
        for (int left = -4000; left <= 6000; left += 397) {
            QRect outer(QPoint(left, top), size);
            // One row covers the whole grid, so a failure has to say which starting point it came
            // from.
            const QString from = QStringLiteral("from %1,%2").arg(left).arg(top);
            int moves = 0;
            while (const std::optional<QPoint> next = WindowGeometry::keepOnScreens(outer, screens)) {
                // One edge a tick: only one of the two coordinates changes.
                QVERIFY2((next->x() == outer.left()) != (next->y() == outer.top()), qPrintable(from));
                outer.moveTopLeft(*next);
                QVERIFY2(++moves <= 4, qPrintable(from + QStringLiteral(" still moving")));
            }
            // All in view, or, larger than its monitor, held there by its top-left corner.
            const QRect home = screens[*WindowGeometry::screenFor(outer, screens)];
            // Measured against the monitor the window ended on, not the one it started near.
            // screenFor's answer can be dereferenced because each layout has at least one monitor.
            const bool fits = size.width() <= home.width() && size.height() <= home.height();
            // For a window that doesn't fit, the whole frame can't be asked for; its top-left
            // corner must be on the monitor.
            QVERIFY2(fits ? inView(outer, screens) : home.contains(outer.topLeft()), qPrintable(from));
        }
    }
}

// One correction in one direction: a window whose bottom is below the area is moved up, with x
// unchanged, but no higher than the area's top.
void TestWindowGeometry::liftIntoScreen_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QRect>("outer");
    QTest::addColumn<std::optional<QPoint>>("movedTo");
    const int bottomTop = Screen.height() - Window.height();
    QTest::newRow("fits") << Screen << at(30, 100) << std::optional<QPoint>();
    QTest::newRow("bottom on the edge") << Screen << at(30, bottomTop) << std::optional<QPoint>();
    QTest::newRow("past the bottom") << Screen << at(30, 1000) << std::optional(QPoint(30, bottomTop));
    // Only the bottom: a window past the sides or the top is the watchdog's business.
    QTest::newRow("past the left and top") << Screen << at(-50, -50) << std::optional<QPoint>();
    // The work area: above a panel, so the buttons can be reached.
    const QRect abovePanel(0, 0, 1280, 1000);
    // 1000 - 275 = 725. Against the full screen the limit would be 749 and the lowest 24 rows
    // would lie under the panel.
    QTest::newRow("over a bottom panel")
        << abovePanel << at(30, 800) << std::optional(QPoint(30, 1000 - 275));
    QTest::newRow("on the second monitor")
        << QRect(1280, 0, 1280, 1000) << at(1700, 900) << std::optional(QPoint(1700, 1000 - 275));
    // Taller than the work area: the top edge wins, and nothing moves it down.
    const QRect low(0, 24, 1280, 200);
    // The area ends at row 223, so meeting its bottom would need a top of 224 - 275 = -51. The
    // area's own top, 24, stops the lift.
    QTest::newRow("taller than the area") << low << at(30, 100) << std::optional(QPoint(30, 24));
    QTest::newRow("taller, top on the area's top") << low << at(30, 24) << std::optional<QPoint>();
    // The bottom, at row 274, is past the area, but the top is already above 24: stopping there
    // would mean moving down, so nothing is done.
    QTest::newRow("taller, above the area") << low << at(30, 0) << std::optional<QPoint>();
}

void TestWindowGeometry::liftIntoScreen()
{
    QFETCH(QRect, area);
    QFETCH(QRect, outer);
    QFETCH(std::optional<QPoint>, movedTo);
    // The namespace has to be written out: inside the class the plain name finds the test slot of
    // the same name before the using declaration at the top.
    QCOMPARE(WindowGeometry::liftIntoScreen(outer, area), movedTo);
}

void TestWindowGeometry::centreOn_data()
{
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("topLeft");
    // 1280 - 402 leaves 878, so 439 on each side. 1024 - 275 leaves 749, an odd number: 374 rows
    // above and 375 below.
    QTest::newRow("main window") << Screen << Window << QPoint(439, 374);
    // 401 columns are left over, split 201 and 200, and 547 rows, split 274 and 273. In the row
    // above, the odd row went to the bottom, so the side that gets it depends on the sizes.
    QTest::newRow("odd leftovers: the extra pixel on the left and top")
        << QRect(0, 0, 801, 801) << QSize(400, 254) << QPoint(201, 274);
    QTest::newRow("second screen") << QRect(1280, 0, 1280, 1024) << Window << QPoint(1719, 374);
    // Centring doesn't hold the window in the screen: it hangs over by 51 on either side, and by
    // 38 rows above and 37 below.
    QTest::newRow("larger than the screen") << QRect(0, 0, 300, 200) << Window << QPoint(-51, -38);
}

void TestWindowGeometry::centreOn()
{
    QFETCH(QRect, screen);
    QFETCH(QSize, size);
    QFETCH(QPoint, topLeft);
    // The rectangle starts at (900, 900), away from every expected result, to show that its size
    // counts and its position doesn't.
    const QPoint placed = WindowGeometry::centreOn(QRect(QPoint(900, 900), size), screen);
    QCOMPARE(placed, topLeft);
    // Equal leftovers on both sides, or one pixel apart.
    const QRect result(placed, size);
    // right() is the last pixel in both rectangles, so the difference is the true number of free
    // columns, with no correction by one.
    QVERIFY(qAbs((result.left() - screen.left()) - (screen.right() - result.right())) <= 1);
    QVERIFY(qAbs((result.top() - screen.top()) - (screen.bottom() - result.bottom())) <= 1);
}

// The client area is centred on the anchor and then moved as far as its frame needs to stay in the
// work area. Each row streams its values in the order of the columns: anchor, client, margins,
// area.
void TestWindowGeometry::centreClientKeepsTheFrameInTheArea_data()
{
    QTest::addColumn<QRect>("anchor");
    QTest::addColumn<QRect>("client");
    // Left, top, right, bottom: 20 rows of title bar and one pixel on the other sides.
    const QMargins frame(1, 20, 1, 1);
    const QRect area(0, 0, 1280, 1000); // a panel takes the bottom of the screen
    QTest::addColumn<QMargins>("frameMargins");
    QTest::addColumn<QRect>("workArea");
    const QSize dialog(402, 213);
    QTest::newRow("centred on the owner")
        << QRect(440, 385, 400, 254) << QRect(QPoint(439, 405), dialog) << frame << area;
    // Centred on a strip 26 high at the top, the dialog would start at row -94. It comes down to
    // 20, which leaves room for the title bar from row 0.
    QTest::newRow("owner at the top: title bar stays on")
        << QRect(440, 0, 400, 26) << QRect(QPoint(439, 20), dialog) << frame << area;
    // One row for the frame's lower edge and 213 for the dialog, counted up from 1000: the client
    // starts at 786 and the frame ends on row 999.
    QTest::newRow("owner at the bottom: above the panel")
        << QRect(440, 980, 400, 26) << QRect(QPoint(439, 1000 - 1 - 213), dialog) << frame << area;
    QTest::newRow("owner past the left")
        << QRect(-300, 300, 400, 254) << QRect(QPoint(1, 320), dialog) << frame << area;
    QTest::newRow("owner past the right")
        << QRect(1200, 300, 400, 254) << QRect(QPoint(1280 - 1 - 402, 320), dialog) << frame << area;
    // The area is its own anchor, and without margins the client is the whole window.
    QTest::newRow("no owner yet: middle of the area")
        << area << QRect(QPoint(439, 393), dialog) << QMargins() << area;
}

void TestWindowGeometry::centreClientKeepsTheFrameInTheArea()
{
    QFETCH(QRect, anchor);
    QFETCH(QRect, client);
    QFETCH(QMargins, frameMargins);
    QFETCH(QRect, workArea);
    const QRect placed = centreClient(client.size(), anchor, frameMargins, workArea);
    QCOMPARE(placed, client);
    // The margins are added back on, as it is the frame that must be inside, not just the client
    // that the function returns.
    QVERIFY(workArea.contains(placed.marginsAdded(frameMargins)));
}

void TestWindowGeometry::placeIn_data()
{
    using WindowGeometry::Place;
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QSize>("outer");
    QTest::addColumn<QPoint>("topLeft");
    // The right monitor, its work area short of a 30-pixel panel at the bottom.
    const QRect area(1280, 0, 1280, 994);
    QTest::newRow("top-left") << "top-left" << area << Window << QPoint(1280, 0);
    QTest::newRow("top") << "top" << area << Window << QPoint(1280 + 439, 0);
    QTest::newRow("top-right") << "top-right" << area << Window << QPoint(2560 - 402, 0);
    // 994 - 275 leaves 719, an odd number, so 359 rows above and 360 below.
    QTest::newRow("left") << "left" << area << Window << QPoint(1280, 359);
    QTest::newRow("centre") << "centre" << area << Window << QPoint(1280 + 439, 359);
    QTest::newRow("center, as some write it") << "center" << area << Window << QPoint(1280 + 439, 359);
    QTest::newRow("right") << "right" << area << Window << QPoint(2560 - 402, 359);
    QTest::newRow("bottom-left") << "bottom-left" << area << Window << QPoint(1280, 994 - 275);
    QTest::newRow("bottom") << "bottom" << area << Window << QPoint(1280 + 439, 994 - 275);
    QTest::newRow("bottom-right") << "bottom-right" << area << Window << QPoint(2560 - 402, 994 - 275);
    // Lined up at the bottom right it would start at (-102, -75). Unlike centreOn, placeIn stops
    // at the area's top-left corner.
    QTest::newRow("larger than the area: its corner")
        << "bottom-right" << QRect(0, 0, 300, 200) << Window << QPoint(0, 0);
}

void TestWindowGeometry::placeIn()
{
    QFETCH(QString, name);
    QFETCH(QRect, area);
    QFETCH(QSize, outer);
    QFETCH(QPoint, topLeft);
    const std::optional<WindowGeometry::Place> place = WindowGeometry::placeFromName(name);
    // Must come before the dereferences below: an unknown name gives an empty optional.
    QVERIFY(place);
    QCOMPARE(WindowGeometry::placeIn(outer, area, *place), topLeft);
    // Two spellings lead to one place, and placeName answers with "centre", so the other one can't
    // come back as it went in.
    if (name != u"center")
        QCOMPARE(WindowGeometry::placeName(*place), name);
    // Names are matched exactly: a near synonym is refused, and so is a capital letter.
    QVERIFY(!WindowGeometry::placeFromName(u"middle"));
    QVERIFY(!WindowGeometry::placeFromName(u"Top"));
}

// If the wanted place overlaps another window, places one window height further down are tried in
// turn; when the next would pass the bottom, the search goes on from the top. x is kept
// throughout. With a window at (600, 500), 374 and 649 both overlap it, 924 would end past the
// screen, and 0 is free.
void TestWindowGeometry::besideOthers_data()
{
    QTest::addColumn<QRect>("wanted");
    QTest::addColumn<Screens>("others");
    QTest::addColumn<QPoint>("topLeft");
    const QRect centred = at(439, 374);
    QTest::newRow("nobody there") << centred << Screens{} << centred.topLeft();
    QTest::newRow("someone elsewhere") << centred << Screens{at(0, 0)} << centred.topLeft();
    QTest::newRow("someone on the spot: one height down")
        << centred << Screens{centred} << QPoint(439, 374 + 275);
    // Below is taken too, as far as the bottom: from the top.
    QTest::newRow("partly over it, and below") << centred << Screens{at(600, 500)} << QPoint(439, 0);
    // 100 and 375 are taken; 650 is free and ends on row 924, still on the screen.
    QTest::newRow("two stacked: the third below them")
        << at(439, 100) << Screens{at(439, 100), at(439, 375)} << QPoint(439, 650);
    // Past the bottom it starts again at the top.
    QTest::newRow("near the bottom: from the top") << at(439, 700) << Screens{at(439, 700)} << QPoint(439, 0);
    // 0, 275 and 550 are all the steps that fit, and all are taken. Overlapping at the wanted
    // place is then better than leaving the screen.
    QTest::newRow("every step taken: where it was wanted")
        << at(439, 0) << Screens{at(439, 0), at(439, 275), at(439, 550), at(439, 825)} << QPoint(439, 0);
}

void TestWindowGeometry::besideOthers()
{
    QFETCH(QRect, wanted);
    QFETCH(Screens, others);
    QFETCH(QPoint, topLeft);
    QCOMPARE(WindowGeometry::besideOthers(wanted, others, Screen), topLeft);
}

// A strip of 400 x 26 on the right monitor: the edge gives y, 0 or 1024 - 26 = 998, and the second
// name gives x, with 440 columns free on each side at the centre.
void TestWindowGeometry::dockedAt_data()
{
    QTest::addColumn<QString>("edge");
    QTest::addColumn<QString>("along");
    QTest::addColumn<QPoint>("topLeft");
    QTest::newRow("top, centre") << "top"
                                 << "centre" << QPoint(1280 + 440, 0);
    QTest::newRow("top, left") << "top"
                               << "left" << QPoint(1280, 0);
    QTest::newRow("top, right") << "top"
                                << "right" << QPoint(2560 - 400, 0);
    QTest::newRow("bottom, centre") << "bottom"
                                    << "centre" << QPoint(1280 + 440, 1024 - 26);
    QTest::newRow("bottom, right") << "bottom"
                                   << "right" << QPoint(2560 - 400, 1024 - 26);
}

void TestWindowGeometry::dockedAt()
{
    QFETCH(QString, edge);
    QFETCH(QString, along);
    QFETCH(QPoint, topLeft);
    // Edges have names of their own, while the position along the edge uses those of placeIn. Both
    // are dereferenced unchecked, so a new row must use names that are known.
    const QPoint placed = WindowGeometry::dockedAt(QSize(400, 26), Right, *WindowGeometry::edgeFromName(edge),
                                                   *WindowGeometry::placeFromName(along));
    QCOMPARE(placed, topLeft);
    // A strip at the bottom edge is on its screen, whole: the watchdog leaves it there.
    QCOMPARE(WindowGeometry::keepOnScreens(QRect(placed, QSize(400, 26)), {Left, Right}), std::nullopt);
}

// Of the twelve numbers, the third and fourth are the depths reserved at the top and bottom; the
// ninth and tenth are the first and last column for the top, and the last two those for the
// bottom. The columns include both ends: 440 to 440 + 400 - 1 = 839.
void TestWindowGeometry::strutKeepsTheStripsOwnColumns_data()
{
    QTest::addColumn<QRect>("strip");
    QTest::addColumn<QString>("edge");
    QTest::addColumn<QList<uint>>("strut");
    // Two monitors of different heights, side by side: the root window holds them both.
    QTest::newRow("top of the left one")
        << QRect(440, 0, 400, 26) << "top" << QList<uint>{0, 0, 26, 0, 0, 0, 0, 0, 440, 839, 0, 0};
    // The depth is counted from the bottom of the root window, not of the monitor. The strip ends
    // at row 767, 256 rows above the root's end, so 282 are reserved: those and its own 26. Its
    // columns, 1720 to 2119, keep the left monitor out of it.
    QTest::newRow("bottom of the right one, which is shorter")
        << QRect(1720, 742, 400, 26) << "bottom"
        << QList<uint>{0, 0, 0, 1024 - 742, 0, 0, 0, 0, 0, 0, 1720, 2119};
}

void TestWindowGeometry::strutKeepsTheStripsOwnColumns()
{
    QFETCH(QRect, strip);
    QFETCH(QString, edge);
    QFETCH(QList<uint>, strut);
    // The size is that of the root window around both monitors, from which the bottom depth is
    // counted.
    const std::array<std::uint32_t, 12> got =
        WindowGeometry::strutFor(strip, QSize(2560, 1024), *WindowGeometry::edgeFromName(edge));
    // Copied into a list to have the type of the expected column, as QCOMPARE needs both sides
    // alike.
    QCOMPARE(QList<uint>(got.begin(), got.end()), strut);
}

// No application object is made, as the tests work on plain rectangles and need no display. A test
// using a real window or QScreen can't run under this main.
QTEST_APPLESS_MAIN(TestWindowGeometry)
#include "tst_windowgeometry.moc"
