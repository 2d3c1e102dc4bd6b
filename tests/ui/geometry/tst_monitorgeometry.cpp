// SPDX-License-Identifier: MIT
#include "support/folderchooser.h"
#include "support/formfixture.h"
#include "ui/dialogs/frmpicpath.h"
#include "ui/geometry/screens.h"

#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>

#include <vector>

namespace {

// Two monitors side by side with the primary on the right, so that the primary is not the one at
// the origin where an unplaced window sits, and the other one shorter. The offscreen platform
// takes the first by name as its primary.
const QRect Primary(1280, 0, 1280, 1024);
const QRect Second(0, 0, 1280, 900);

const char Layout[] = R"({ "screens": [
    { "name": "A-primary", "x": 1280, "y": 0, "width": 1280, "height": 1024 },
    { "name": "B-second", "x": 0, "y": 0, "width": 1280, "height": 900 } ] })";

} // namespace

// The main window and its first-run chooser with more than one monitor: the watchdog and the
// restore correction on the monitor the window is on, centring on the primary.
class TestMonitorGeometry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void watchdogKeepsTheWindowOnItsMonitor_data();
    void watchdogKeepsTheWindowOnItsMonitor();
    void restoreLiftsOnTheStripsMonitor();
    void chooserAndMainWindowShareTheScreen();
    void placedAsAsked_data();
    void placedAsAsked();
    void dockedAtAnEdgeOfAMonitor();
    void opensBesideAnotherBanner();
    void aNamedBannerSaysItsName();

private:
    QTemporaryDir m_settingsDir;
    // The main window with the frame this platform puts around it, as it stands once shown.
    QSize m_outer;
};

void TestMonitorGeometry::initTestCase()
{
    isolateSettings(m_settingsDir);
    QCOMPARE(QGuiApplication::screens().size(), 2);
    QCOMPARE(QGuiApplication::primaryScreen()->geometry(), Primary);
    FormFixture f;
    QVERIFY(f.load());
    QVERIFY(showPlaced(*f.form));
    m_outer = f.form->frameGeometry().size();
    QVERIFY(m_outer.width() >= f.form->width() && m_outer.height() >= f.form->height());
}

void TestMonitorGeometry::watchdogKeepsTheWindowOnItsMonitor_data()
{
    QTest::addColumn<QPoint>("dragTo");
    QTest::addColumn<QPoint>("end");
    // How many of the window's width and height end lies to the left of and above where it says.
    QTest::addColumn<QPoint>("endLessOuter");
    QTest::addColumn<int>("ticks");
    QTest::newRow("on the second monitor") << QPoint(300, 300) << QPoint(300, 300) << QPoint() << 0;
    QTest::newRow("across the seam") << QPoint(1100, 300) << QPoint(1100, 300) << QPoint() << 0;
    QTest::newRow("mostly off the second's left edge")
        << QPoint(-300, 300) << QPoint(0, 300) << QPoint() << 1;
    QTest::newRow("below the second") << QPoint(300, 900) << QPoint(300, 900) << QPoint(0, 1) << 1;
    QTest::newRow("mostly off the primary's right edge")
        << QPoint(2400, 300) << QPoint(2560, 300) << QPoint(1, 0) << 1;
    QTest::newRow("past the primary's top and right")
        << QPoint(2400, -50) << QPoint(2560, 0) << QPoint(1, 0) << 2;
}

void TestMonitorGeometry::watchdogKeepsTheWindowOnItsMonitor()
{
    QFETCH(QPoint, dragTo);
    QFETCH(QPoint, end);
    QFETCH(QPoint, endLessOuter);
    QFETCH(int, ticks);
    end -= QPoint(endLessOuter.x() * m_outer.width(), endLessOuter.y() * m_outer.height());
    FormFixture f;
    QVERIFY(f.load());
    Form1 &w = *f.form;
    // The test is the watchdog's clock.
    w.Timer2->stop();
    QVERIFY(showPlaced(w));
    QVERIFY(moveAndWait(w, dragTo));
    int moves = 0;
    for (QRect before = w.frameGeometry(); moves <= 4; ++moves) {
        w.Timer2_Timer();
        if (w.frameGeometry() == before)
            break;
        before = w.frameGeometry();
    }
    QCOMPARE(w.frameGeometry().topLeft(), end);
    QCOMPARE(moves, ticks);
}

void TestMonitorGeometry::restoreLiftsOnTheStripsMonitor()
{
    FormFixture f;
    QVERIFY(f.load());
    Form1 &w = *f.form;
    w.Timer2->stop();
    QVERIFY(showPlaced(w));
    w.cmdShrink->click();
    QVERIFY(moveAndWait(w, QPoint(30, Second.bottom() - w.frameGeometry().height() - 5)));
    QTest::mouseClick(w.picVantrel, Qt::LeftButton, {}, w.picVantrel->cellRect(0).center());
    QCOMPARE(w.frameGeometry().bottom(), Second.bottom());
    QCOMPARE(w.frameGeometry().left(), 30);
}

void TestMonitorGeometry::chooserAndMainWindowShareTheScreen()
{
    FormFixture f;
    f.settings.setPicPath(QString());
    QRect chooser;
    ModalAnswerer answerer([&](QWidget *dialog) {
        chooser = dialog->frameGeometry();
        pressOkForAnyFolder(*qobject_cast<frmPicPath *>(dialog));
    });
    QVERIFY(f.load());
    QCOMPARE(answerer.count(), 1);
    // Both in the primary's middle: the chooser where the main window then appears.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY2((chooser.center() - area.center()).manhattanLength() <= 2,
             qPrintable(QStringLiteral("chooser at %1,%2").arg(chooser.left()).arg(chooser.top())));
    QVERIFY((f.form->frameGeometry().center() - Primary.center()).manhattanLength() <= 2);
}

void TestMonitorGeometry::placedAsAsked_data()
{
    using WindowGeometry::Place;
    QTest::addColumn<QString>("screen"); // as --screen gives it; empty for the primary
    QTest::addColumn<QString>("place");  // empty: --position
    QTest::addColumn<QRect>("area");     // where the frame goes
    QTest::addColumn<QPointF>("along");  // how far along the room area leaves around the frame
    QTest::newRow("top-left of the primary") << ""
                                             << "top-left" << Primary << QPointF(0, 0);
    QTest::newRow("bottom-right of the primary") << ""
                                                 << "bottom-right" << Primary << QPointF(1, 1);
    QTest::newRow("centre of the second, by number") << "2"
                                                     << "centre" << Second << QPointF(0.5, 0.5);
    QTest::newRow("bottom of the second, by name") << "B-second"
                                                   << "bottom" << Second << QPointF(0.5, 1);
    QTest::newRow("a point on the second") << ""
                                           << "" << QRect(20, 30, 0, 0) << QPointF(0, 0);
}

void TestMonitorGeometry::placedAsAsked()
{
    QFETCH(QString, screen);
    QFETCH(QString, place);
    QFETCH(QRect, area);
    QFETCH(QPointF, along);
    // Halves round down, as a window one pixel short of the middle stands.
    const QSize room = area.size() - m_outer;
    const QPoint topLeft =
        area.topLeft() + QPoint(int(room.width() * along.x()), int(room.height() * along.y()));
    FormFixture f;
    QVERIFY(f.load());
    QString problem;
    QScreen *monitor = Screens::find(screen.isEmpty() ? QStringLiteral("1") : screen, &problem);
    QVERIFY2(monitor, qPrintable(problem));
    f.form->setPlacement(place.isEmpty()
                             ? Form1::Placement::at(QPoint(20, 30))
                             : Form1::Placement::at(*WindowGeometry::placeFromName(place), monitor));
    // Placed again once the frame is known, as the window manager's frame comes after the window.
    QVERIFY(showPlaced(*f.form));
    QCOMPARE(f.form->frameGeometry().topLeft(), topLeft);
    // The watchdog leaves it there: it is on a monitor.
    f.form->Timer2_Timer();
    QCOMPARE(f.form->frameGeometry().topLeft(), topLeft);
    QVERIFY(!Screens::find(QStringLiteral("3"), &problem));
    QCOMPARE(problem, QStringLiteral("no monitor \"3\"; the monitors are 1 (A-primary), 2 (B-second)"));
}

void TestMonitorGeometry::dockedAtAnEdgeOfAMonitor()
{
    FormFixture f;
    QVERIFY(f.load());
    Form1 &w = *f.form;
    QString problem;
    w.setPlacement(Form1::Placement::docked(WindowGeometry::Edge::Bottom, WindowGeometry::Place::Right,
                                            Screens::find(QStringLiteral("2"), &problem)));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The strip alone, without a title bar, against the second's bottom edge at its right.
    QVERIFY(w.isCompact());
    QVERIFY(w.isDocked());
    QVERIFY(w.isOnTop());
    QVERIFY(w.windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(w.frameGeometry(), w.geometry());
    QCOMPARE(w.frameGeometry(), QRect(1280 - 400, 900 - 26, 400, 26));
    w.Timer2_Timer();
    QCOMPARE(w.frameGeometry().topLeft(), QPoint(880, 874));
    // A click leaves it docked; its menu's Restore Window restores the window, and docking ends
    // with it.
    QTest::mouseClick(w.picVantrel, Qt::LeftButton, {}, w.picVantrel->cellRect(3).center());
    QVERIFY(w.isDocked());
    QSignalSpy framed(&w.placer(), &WindowPlacer::settled);
    w.mnuRestore->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // A new window to the platform, framed anew: it stays where it was lifted to.
    QVERIFY(!framed.isEmpty() || framed.wait(30'000));
    QVERIFY(!w.isCompact());
    QVERIFY(!w.isDocked());
    QVERIFY(!w.isOnTop());
    QVERIFY(!w.windowFlags().testFlag(Qt::FramelessWindowHint));
    // A window again on the monitor it was docked to, lifted so that its full height fits there; its
    // frame back, it may reach across the seam to the next one, which the watchdog allows.
    QCOMPARE(Screens::screenOf(w.frameGeometry())->name(), QStringLiteral("B-second"));
    QCOMPARE(w.frameGeometry().bottom(), Second.bottom());
    const QPoint before = w.frameGeometry().topLeft();
    w.Timer2_Timer();
    QCOMPARE(w.frameGeometry().topLeft(), before);
}

void TestMonitorGeometry::opensBesideAnotherBanner()
{
    // Another banner's window stands where this one would open, in the primary's middle.
    FormFixture f;
    const QSize room = Primary.size() - m_outer;
    const QRect other(Primary.topLeft() + QPoint(room.width() / 2, room.height() / 2), m_outer);
    f.form->setOtherWindows({other});
    QVERIFY(f.load());
    QVERIFY(showPlaced(*f.form));
    QCOMPARE(f.form->frameGeometry().topLeft(), other.topLeft() + QPoint(0, m_outer.height()));
}

void TestMonitorGeometry::aNamedBannerSaysItsName()
{
    FormFixture f;
    QVERIFY(f.load());
    f.form->setInstanceName(QStringLiteral("news"));
    QCOMPARE(f.form->windowTitle(), QStringLiteral("Vantrel [news] - Stopped"));
    f.form->txtVantrel->setPlainText(QStringLiteral("Hi"));
    f.form->cmdStart_Click();
    QCOMPARE(f.form->windowTitle(), QStringLiteral("Vantrel [news] - Running"));
    f.form->cmdStop_Click();
    QCOMPARE(f.form->windowTitle(), QStringLiteral("Vantrel [news] - Stopped"));
}

int main(int argc, char **argv)
{
    // The monitors must be there before the application starts.
    QTemporaryDir dir;
    QFile layout(dir.filePath(QStringLiteral("monitors.json")));
    if (!dir.isValid() || !layout.open(QIODevice::WriteOnly) ||
        layout.write(Layout) != qint64(sizeof Layout - 1))
        qFatal("cannot write the monitor layout");
    layout.close();
    const QByteArray platform = "offscreen:configfile=" + layout.fileName().toLocal8Bit();
    std::vector<char *> args(argv, argv + argc);
    char platformOption[] = "-platform";
    args.insert(args.begin() + 1, {platformOption, const_cast<char *>(platform.constData())});
    int count = int(args.size());
    QApplication app(count, args.data());
    TestMonitorGeometry test;
    // QtTest sees the test's own arguments, not the platform.
    std::vector<char *> testArgs(argv, argv + argc);
    return QTest::qExec(&test, int(testArgs.size()), testArgs.data());
}

#include "tst_monitorgeometry.moc"
