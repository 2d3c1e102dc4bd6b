#include "ui/geometry/windowgeometry.h"

#include <QtTest>

#include <optional>

using WindowGeometry::centreClient;
using WindowGeometry::centreOn;
using WindowGeometry::keepOnScreen;
using WindowGeometry::liftIntoScreen;

Q_DECLARE_METATYPE(std::optional<QPoint>)

namespace {

const QRect Screen(0, 0, 1280, 1024);
// The main window under a window manager: 402 x 275 with its frame.
const QSize Window(402, 275);

QRect at(int left, int top, QSize size = Window)
{
    return QRect(QPoint(left, top), size);
}

} // namespace

// Window placement without a window: the watchdog's order, the restore lift, centring.
class TestWindowGeometry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keepOnScreenCorrectsOneEdgeATick_data();
    void keepOnScreenCorrectsOneEdgeATick();
    void keepOnScreenBringsAnyWindowBackInTwoTicks_data();
    void keepOnScreenBringsAnyWindowBackInTwoTicks();
    void liftIntoScreen_data();
    void liftIntoScreen();
    void centreOn_data();
    void centreOn();
    void centreClientKeepsTheFrameInTheArea_data();
    void centreClientKeepsTheFrameInTheArea();
};

void TestWindowGeometry::keepOnScreenCorrectsOneEdgeATick_data()
{
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QRect>("outer");
    QTest::addColumn<std::optional<QPoint>>("movedTo");
    const int bottomTop = Screen.height() - Window.height();
    const int rightLeft = Screen.width() - Window.width();
    QTest::newRow("on the screen") << Screen << at(10, 10) << std::optional<QPoint>();
    QTest::newRow("touching every edge") << Screen << QRect(Screen) << std::optional<QPoint>();
    QTest::newRow("exactly in the bottom-right corner")
        << Screen << at(rightLeft, bottomTop) << std::optional<QPoint>();
    QTest::newRow("above: top first") << Screen << at(-60, -40) << std::optional(QPoint(-60, 0));
    QTest::newRow("below: bottom before sides")
        << Screen << at(5000, 5000) << std::optional(QPoint(5000, bottomTop));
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
}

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
    while (const std::optional<QPoint> next = keepOnScreen(outer, Screen)) {
        outer.moveTopLeft(*next);
        QVERIFY(++moves <= 4);
    }
    QCOMPARE(moves, ticks);
    QVERIFY(Screen.contains(outer));
}

void TestWindowGeometry::liftIntoScreen_data()
{
    QTest::addColumn<QRect>("outer");
    QTest::addColumn<std::optional<QPoint>>("movedTo");
    const int bottomTop = Screen.height() - Window.height();
    QTest::newRow("fits") << at(30, 100) << std::optional<QPoint>();
    QTest::newRow("bottom on the edge") << at(30, bottomTop) << std::optional<QPoint>();
    QTest::newRow("past the bottom") << at(30, 1000) << std::optional(QPoint(30, bottomTop));
    // Only the bottom: a window past the sides or the top is the watchdog's business.
    QTest::newRow("past the left and top") << at(-50, -50) << std::optional<QPoint>();
}

void TestWindowGeometry::liftIntoScreen()
{
    QFETCH(QRect, outer);
    QFETCH(std::optional<QPoint>, movedTo);
    QCOMPARE(WindowGeometry::liftIntoScreen(outer, Screen), movedTo);
}

void TestWindowGeometry::centreOn_data()
{
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("topLeft");
    QTest::newRow("main window") << Screen << Window << QPoint(439, 374);
    QTest::newRow("odd leftovers: the extra pixel on the left and top")
        << QRect(0, 0, 801, 801) << QSize(400, 254) << QPoint(201, 274);
    QTest::newRow("second screen") << QRect(1280, 0, 1280, 1024) << Window << QPoint(1719, 374);
    QTest::newRow("larger than the screen") << QRect(0, 0, 300, 200) << Window << QPoint(-51, -38);
}

void TestWindowGeometry::centreOn()
{
    QFETCH(QRect, screen);
    QFETCH(QSize, size);
    QFETCH(QPoint, topLeft);
    const QPoint placed = WindowGeometry::centreOn(QRect(QPoint(900, 900), size), screen);
    QCOMPARE(placed, topLeft);
    // Equal leftovers on both sides, or one pixel apart.
    const QRect result(placed, size);
    QVERIFY(qAbs((result.left() - screen.left()) - (screen.right() - result.right())) <= 1);
    QVERIFY(qAbs((result.top() - screen.top()) - (screen.bottom() - result.bottom())) <= 1);
}

void TestWindowGeometry::centreClientKeepsTheFrameInTheArea_data()
{
    QTest::addColumn<QRect>("anchor");
    QTest::addColumn<QRect>("client");
    const QMargins frame(1, 20, 1, 1);
    const QRect area(0, 0, 1280, 1000); // a panel takes the bottom of the screen
    QTest::addColumn<QMargins>("frameMargins");
    QTest::addColumn<QRect>("workArea");
    const QSize dialog(402, 213);
    QTest::newRow("centred on the owner")
        << QRect(440, 385, 400, 254) << QRect(QPoint(439, 405), dialog) << frame << area;
    QTest::newRow("owner at the top: title bar stays on")
        << QRect(440, 0, 400, 26) << QRect(QPoint(439, 20), dialog) << frame << area;
    QTest::newRow("owner at the bottom: above the panel")
        << QRect(440, 980, 400, 26) << QRect(QPoint(439, 1000 - 1 - 213), dialog) << frame << area;
    QTest::newRow("owner past the left")
        << QRect(-300, 300, 400, 254) << QRect(QPoint(1, 320), dialog) << frame << area;
    QTest::newRow("owner past the right")
        << QRect(1200, 300, 400, 254) << QRect(QPoint(1280 - 1 - 402, 320), dialog) << frame << area;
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
    QVERIFY(workArea.contains(placed.marginsAdded(frameMargins)));
}

QTEST_APPLESS_MAIN(TestWindowGeometry)
#include "tst_windowgeometry.moc"
