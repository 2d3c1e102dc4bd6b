// SPDX-License-Identifier: MIT
#include "support/formfixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

// What a table row does to the started-up window before the checks.
using SetUp = std::function<void(FormFixture &)>;
// Whether the watchdog's first correction moved the window as the row expects.
using FirstFix = std::function<bool(QRect after, QRect start, QRect screen)>;

// The names of a menu's items, in order.
QStringList itemNames(const QMenu *menu)
{
    QStringList names;
    // A submenu appears in this list under the object name of the action that opens it, so a
    // missing, extra or reordered submenu shows up too.
    for (const QAction *item : menu->actions())
        names.append(item->objectName());
    return names;
}

} // namespace

// Qt Test stores table columns as metatypes, so these types must be declared before addColumn and
// QFETCH can use them. The macro has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(SetUp)
Q_DECLARE_METATYPE(FirstFix)
Q_DECLARE_METATYPE(Source)

class TestCompact : public FormTest
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs these slots in the order declared. A slot whose name ends in _data is not a
    // test of its own: it fills the table for the slot of the same name without the suffix.
    void shrinkAndRestore();
    void restoreAtFullHeightOnlyClearsTips();
    void theWindowAndTheStripAreAsWideAsTheRow_data();
    void theWindowAndTheStripAreAsWideAsTheRow();
    void aZoomedRowMovesTheControlsDown();
    void rightPressOpensTheMenuOnlyInTheStrip();
    void menuTree_data();
    void menuTree();
    void menuCommands_data();
    void menuCommands();
    void speedCheckMarkMovesOnlyFromTheMenu();
    void watchdogKeepsTheWindowOnScreen_data();
    void watchdogKeepsTheWindowOnScreen();
    void restoreNearTheBottomMovesUp();
    void watchdogKeepsStartRight();
    void aDockStaysDockedUntilItsMenuSaysOtherwise();
};

// Shrinks and restores while a banner runs. The Timer1 checks after both steps show that changing
// the window's size does not stop the banner.
void TestCompact::shrinkAndRestore()
{
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    w->txtVantrel->setPlainText("Hi");
    w->cmdStart->click();

    w->cmdShrink->click();
    QVERIFY(w->isCompact());
    QCOMPARE(w->size(), QSize(400, 26));
    // Start counts as out of the strip either when it is hidden or when it lies wholly below the
    // strip's bottom edge.
    QVERIFY(!w->cmdStart->isVisibleTo(w) || w->cmdStart->geometry().top() >= w->height());
    for (int i = 0; i < CellRow::CellCount; ++i)
        QCOMPARE(w->picVantrel->cellToolTip(i), QStringLiteral("Click to restore window."));
    QVERIFY(w->Timer1->isActive());
    QCOMPARE(w->mnuStartStop->text(), QStringLiteral("Sto&p Vantrel"));

    QTest::mouseClick(w->picVantrel, Qt::LeftButton, {}, w->picVantrel->cellRect(7).center());
    QVERIFY(!w->isCompact());
    QCOMPARE(w->size(), QSize(400, 254));
    for (int i = 0; i < CellRow::CellCount; ++i)
        QCOMPARE(w->picVantrel->cellToolTip(i), QString());
    QVERIFY(w->Timer1->isActive());
}

void TestCompact::theWindowAndTheStripAreAsWideAsTheRow_data()
{
    QTest::addColumn<int>("cells");
    QTest::addColumn<int>("windowWidth"); // the controls' 400 px, or the row's where wider
    // A cell is 20 px wide: five cells take 100 px and leave the window at 400, twenty fill the
    // 400 exactly, and 57 need 1140.
    QTest::newRow("one cell") << 1 << 400;
    QTest::newRow("five cells") << 5 << 400;
    QTest::newRow("twenty") << 20 << 400;
    QTest::newRow("57 cells") << 57 << 57 * 20;
}

// Checks the width in three states: the full window, the strip, and a running strip whose cell
// count changes. The window never gets narrower than its controls, but the strip has no such
// minimum.
void TestCompact::theWindowAndTheStripAreAsWideAsTheRow()
{
    QFETCH(int, cells);
    QFETCH(int, windowWidth);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // Taken before the cell count changes, because a wider or narrower row must leave the controls
    // where they are.
    const QPoint startAt = w->cmdStart->pos();
    w->setRowCells(cells);
    QCOMPARE(w->picVantrel->cellCount(), cells);
    QCOMPARE(w->picVantrel->geometry(), QRect(0, 0, cells * 20, 26));
    QCOMPARE(w->size(), QSize(windowWidth, 254));
    QCOMPARE(w->cmdStart->pos(), startAt);
    w->txtVantrel->setPlainText("Hi");
    // The last speed is the fastest, which keeps the wait for the next pass below short.
    w->selectSpeed(int(Form1::Speeds.size()) - 1);
    w->cmdStart->click();
    w->cmdShrink->click();
    // With one cell the window goes from 400 px wide to a strip of 20 px, and with 57 cells both
    // are 1140 px wide.
    QCOMPARE(w->size(), QSize(cells * 20, 26));
    for (int i = 0; i < cells; ++i)
        QCOMPARE(w->picVantrel->cellToolTip(i), QStringLiteral("Click to restore window."));
    // A running banner takes another width when its next pass begins: the strip follows it.
    w->setRowCells(30);
    QCOMPARE(w->size(), QSize(cells * 20, 26));
    // Read after the change is asked for, so that a higher number can only mean a pass begun with
    // the new width pending.
    const int pass = w->run().banner().pass();
    // The macro keeps the event loop turning, so the window's own timer moves the banner on. It
    // returns as soon as the pass number rises; the 60 seconds are only a limit.
    QTRY_VERIFY_WITH_TIMEOUT(w->run().banner().pass() > pass, 60000);
    // 30 cells of 20 px. The tip and the click below use cell 29, the last one, which the rows
    // with fewer cells did not have before.
    QCOMPARE(w->size(), QSize(600, 26));
    QCOMPARE(w->picVantrel->cellToolTip(29), QStringLiteral("Click to restore window."));
    QTest::mouseClick(w->picVantrel, Qt::LeftButton, {}, w->picVantrel->cellRect(29).center());
    QCOMPARE(w->size(), QSize(600, 254));
}

// The row's extra height is added to the window and to the position of the controls, and taken off
// again when the zoom goes back to 1.
void TestCompact::aZoomedRowMovesTheControlsDown()
{
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    const QPoint startAt = w->cmdStart->pos();
    w->setRowZoom(3);
    // At zoom 3 the row is 1200 by 78 px, 52 px taller than at zoom 1. The window therefore
    // becomes 254 + 52 = 306 px high, and Start moves down by the same 52.
    QCOMPARE(w->picVantrel->geometry(), QRect(0, 0, 3 * 400, 3 * 26));
    QCOMPARE(w->size(), QSize(1200, 254 + 2 * 26));
    QCOMPARE(w->cmdStart->pos(), startAt + QPoint(0, 2 * 26));
    w->cmdShrink->click();
    QCOMPARE(w->size(), QSize(1200, 78));
    QVERIFY(!w->cmdStart->isVisibleTo(w));
    // Restored first, so that the zoom is undone at full height and the size and Start's position
    // can be compared with those at the beginning.
    w->Restore();
    w->setRowZoom(1);
    QCOMPARE(w->size(), QSize(400, 254));
    QCOMPARE(w->cmdStart->pos(), startAt);
}

void TestCompact::restoreAtFullHeightOnlyClearsTips()
{
    w->show();
    const QPoint before = w->pos();
    // A tip planted by hand shows that Restore clears the tips even when the window has no size to
    // restore.
    w->picVantrel->setCellToolTip(0, "stale");
    w->mnuRestore->trigger();
    QCOMPARE(w->size(), QSize(400, 254));
    QCOMPARE(w->pos(), before);
    QCOMPARE(w->picVantrel->cellToolTip(0), QString());
}

void TestCompact::rightPressOpensTheMenuOnlyInTheStrip()
{
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));

    const QPoint cell3 = w->picVantrel->cellRect(3).center();
    QTest::mousePress(w->picVantrel, Qt::RightButton, {}, cell3);
    QCOMPARE(QApplication::activePopupWidget(), nullptr);
    // Ends the first press, so that the one made in the strip is a new press and not a second one
    // with the button still down.
    QTest::mouseRelease(w->picVantrel, Qt::RightButton, {}, cell3);

    w->cmdShrink->click();
    // The menu runs its own event loop; the first round of it finds the menu and closes it.
    QWidget *opened = nullptr;
    QTimer closer;
    closer.setSingleShot(true);
    connect(&closer, &QTimer::timeout, this, [&opened] {
        opened = QApplication::activePopupWidget();
        if (opened)
            opened->close();
    });
    // Started before the press because the press does not return while the menu is open. Closing
    // the menu from the timer ends that inner loop and lets the test go on.
    closer.start(0);
    QTest::mousePress(w->picVantrel, Qt::RightButton, {}, cell3);
    // The pointer is only compared, not followed. If the timer found no menu it is still null, and
    // the comparison fails.
    QCOMPARE(opened, w->mnuPopUp);
}

void TestCompact::menuTree_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("within");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("check"); // -1 not checkable, 0 off, 1 on
    QTest::addColumn<bool>("enabled");
    // The defaults describe a plain command, not checkable and enabled, so only the items that
    // differ spell out the last two values.
    auto row = [](const char *name, const char *within, const char *caption, int check = -1,
                  bool enabled = true) {
        // The item's name is the row's name as well, so a failure says which item is wrong.
        QTest::newRow(name) << QString(name) << QString(within) << QString(caption) << check << enabled;
    };
    row("mnuStartStop", "mnuPopUp", "&Start Vantrel");
    row("mnuRestore", "mnuPopUp", "&Restore Window");
    row("mnuChangeSpeed", "mnuPopUp", "Change Sp&eed...");
    const char *speeds[] = {"&0  Slowest", "&1", "&2", "&3  Default", "&4", "&5", "&6  Fastest"};
    for (int i = 0; i < 7; ++i) {
        // These names are put together here, mnuSpeed0 to mnuSpeed6. Only number 3 starts out
        // checked.
        const QByteArray name = "mnuSpeed" + QByteArray::number(i);
        QTest::newRow(name) << QString(name) << "mnuChangeSpeed" << QString(speeds[i]) << int(i == 3) << true;
    }
    row("mnuUse", "mnuPopUp", "&Use...");
    // The window starts with the Text source: Text has the check mark, File has none, and File
    // Options is disabled while Text Options is enabled.
    row("mnuSwitchToText", "mnuUse", "&Text", 1);
    row("mnuTextOptions", "mnuUse", "Text &Options");
    row("mnuEditText", "mnuTextOptions", "&Edit Text...");
    row("mnuSwitchToFile", "mnuUse", "&File", 0);
    row("mnuFileOptions", "mnuUse", "File O&ptions", -1, false);
    row("mnuFileBrowse", "mnuFileOptions", "&Browse...");
    row("mnuFilePreview", "mnuFileOptions", "&Preview...");
    row("mnuClose", "mnuPopUp", "&Close");
}

void TestCompact::menuTree()
{
    QFETCH(QString, name);
    QFETCH(QString, within);
    QFETCH(QString, caption);
    QFETCH(int, check);
    QFETCH(bool, enabled);
    QCOMPARE(w->mnuPopUp->title(), QStringLiteral("Pop-Up"));
    // A submenu and the action that opens it share one object name. mnuChangeSpeed, for example,
    // is looked up as an item of mnuPopUp in its own row and as a menu in the rows of the speeds.
    auto *parent = w->findChild<QMenu *>(within);
    QVERIFY(parent);
    QAction *item = nullptr;
    // Only the menu's own actions are searched, not those of its submenus, so an item hung one
    // level too deep is not found.
    for (QAction *a : parent->actions()) {
        if (a->objectName() == name)
            item = a;
    }
    QVERIFY2(item, "not in its menu");
    QCOMPARE(item->text(), caption);
    QCOMPARE(item->isCheckable(), check >= 0);
    // An item that is not checkable has no check state to compare, so -1 skips this.
    if (check >= 0)
        QCOMPARE(item->isChecked(), check == 1);
    QCOMPARE(item->isEnabled(), enabled);
}

void TestCompact::menuCommands_data()
{
    QTest::addColumn<bool>("running");
    QTest::addColumn<SetUp>("source");
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("runningAfter");
    QTest::addColumn<Source>("sourceAfter");
    QTest::addColumn<QString>("menuCaption");

    // The typed text is always "Typed"; a chosen file holds "From a file".
    const SetUp text = [](FormFixture &) {};
    // Selects the File source and picks the file through the fake chooser, so the row begins with
    // File in use.
    const SetUp file = [](FormFixture &f) { f.chooseTextFile("text.txt", "From a file"); };
    // Leaves a file chosen but Text in use, so that a later switch to File has something to read.
    const SetUp textWithAFileChosen = [](FormFixture &f) {
        f.chooseTextFile("text.txt", "From a file");
        f.form->mnuSwitchToText->trigger();
    };

    QTest::newRow("start") << false << text << "mnuStartStop" << true << Source::Text << "Sto&p Vantrel";
    QTest::newRow("stop") << true << text << "mnuStartStop" << false << Source::Text << "&Start Vantrel";
    QTest::newRow("to file, stopped")
        << false << text << "mnuSwitchToFile" << false << Source::File << "&Start Vantrel";
    QTest::newRow("to file, running, file chosen")
        << true << textWithAFileChosen << "mnuSwitchToFile" << true << Source::File << "Sto&p Vantrel";
    // Start fails without a file, so the banner ends stopped.
    QTest::newRow("to file, running, no file")
        << true << text << "mnuSwitchToFile" << false << Source::File << "&Start Vantrel";
    QTest::newRow("to text, stopped")
        << false << file << "mnuSwitchToText" << false << Source::Text << "&Start Vantrel";
    QTest::newRow("to text, running")
        << true << file << "mnuSwitchToText" << true << Source::Text << "Sto&p Vantrel";
    // Choosing the source already in use must neither stop the banner nor clear the check mark.
    QTest::newRow("to text again, running")
        << true << text << "mnuSwitchToText" << true << Source::Text << "Sto&p Vantrel";
    QTest::newRow("browse, running") << true << file << "mnuFileBrowse" << true << Source::File
                                     << "Sto&p Vantrel";
    QTest::newRow("browse, stopped") << false << file << "mnuFileBrowse" << false << Source::File
                                     << "&Start Vantrel";
    QTest::newRow("restore keeps running")
        << true << text << "mnuRestore" << true << Source::Text << "Sto&p Vantrel";
}

// Brings the window to the row's starting state, triggers one menu item, then checks that the
// banner, the option buttons and the menu agree on the result.
void TestCompact::menuCommands()
{
    QFETCH(bool, running);
    QFETCH(SetUp, source);
    QFETCH(QString, command);
    QFETCH(bool, runningAfter);
    QFETCH(Source, sourceAfter);
    QFETCH(QString, menuCaption);
    w->txtVantrel->setPlainText("Typed");
    // Comes before Start, because Start takes its text from the source in use at that moment.
    source(*f);
    if (running)
        w->cmdStart->click();
    QCOMPARE(w->run().state().mode != BannerState::Stopped, running);

    // The counter is static and outlives a row, and the set-up may itself have gone through the
    // chooser. Reset here, it counts the command's calls alone.
    FakeChooser::calls = 0;
    w->findChild<QAction *>(command)->trigger();

    QCOMPARE(w->run().state().mode != BannerState::Stopped, runningAfter);
    QCOMPARE(w->mnuStartStop->text(), menuCaption);
    const bool file_ = sourceAfter == Source::File;
    // Button 0 is File and button 1 is Text. The check marks and the enabled options submenu must
    // follow the same choice, so a change made in one place shows in the others.
    QCOMPARE(w->optUse[0]->isChecked(), file_);
    QCOMPARE(w->optUse[1]->isChecked(), !file_);
    QCOMPARE(w->mnuSwitchToFile->isChecked(), file_);
    QCOMPARE(w->mnuSwitchToText->isChecked(), !file_);
    QCOMPARE(w->mnuFileOptions->menuAction()->isEnabled(), file_);
    QCOMPARE(w->mnuTextOptions->menuAction()->isEnabled(), !file_);
    if (command == "mnuFileBrowse")
        QCOMPARE(FakeChooser::calls, 1);
    // A stopped banner may hold no text from the row's source, so text and mode are compared only
    // while it runs.
    if (runningAfter) {
        QCOMPARE(w->run().state().vantreltext,
                 file_ ? QStringLiteral("From a file") : QStringLiteral("Typed"));
        QCOMPARE(w->run().state().mode, BannerState::Entering);
    }
}

void TestCompact::speedCheckMarkMovesOnlyFromTheMenu()
{
    // The combo box changes the speed, here to 100, but leaves the menu's mark on entry 3. The
    // menu, tested next, moves the mark and the combo box together.
    w->cboSpeed->setCurrentIndex(5);
    QCOMPARE(w->run().state().speed, 100);
    QVERIFY(w->mnuSpeed[3]->isChecked());
    QVERIFY(!w->mnuSpeed[5]->isChecked());

    w->mnuSpeed[1]->trigger();
    QCOMPARE(w->cboSpeed->currentIndex(), 1);
    QCOMPARE(w->run().state().speed, 700);
    for (int i = 0; i < 7; ++i)
        QCOMPARE(w->mnuSpeed[i]->isChecked(), i == 1);
    // Choosing the checked entry again keeps its check mark.
    w->mnuSpeed[1]->trigger();
    // Triggering a checkable action on its own would toggle it off; an entry in a group where one
    // is always checked stays on.
    QVERIFY(w->mnuSpeed[1]->isChecked());
}

void TestCompact::watchdogKeepsTheWindowOnScreen_data()
{
    QTest::addColumn<QPoint>("dragTo");
    // How many corrections the position needs: one for each axis that is off the screen.
    QTest::addColumn<int>("ticks");
    QTest::addColumn<FirstFix>("fixedFirst");
    // Each correction moves one edge onto the screen and leaves the other axis as it was.
    QTest::newRow("past the top-left")
        << QPoint(-60, -40) << 2 << FirstFix([](QRect after, QRect start, QRect screen) {
               return after.top() == screen.top() && after.left() == start.left();
           });
    QTest::newRow("past the bottom-right")
        << QPoint(5000, 5000) << 2 << FirstFix([](QRect after, QRect start, QRect screen) {
               return after.bottom() == screen.bottom() && after.left() == start.left();
           });
    QTest::newRow("past the left only")
        << QPoint(-60, 100) << 1 << FirstFix([](QRect after, QRect start, QRect screen) {
               return after.left() == screen.left() && after.top() == start.top();
           });
    QTest::newRow("past the right only")
        << QPoint(5000, 100) << 1 << FirstFix([](QRect after, QRect start, QRect screen) {
               return after.right() == screen.right() && after.top() == start.top();
           });
    QTest::newRow("on the screen") << QPoint(10, 10) << 0 << FirstFix([](QRect after, QRect start, QRect) {
        return after == start;
    });
}

void TestCompact::watchdogKeepsTheWindowOnScreen()
{
    QFETCH(QPoint, dragTo);
    QFETCH(int, ticks);
    QFETCH(FirstFix, fixedFirst);
    // The test is the watchdog's clock, and the window stands where it was put before it is dragged.
    w->Timer2->stop();
    QVERIFY(showPlaced(*w));
    QVERIFY(moveAndWait(*w, dragTo));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The frame is measured, title bar and borders included, not just the window's contents.
    auto onScreen = [&] { return screen.contains(w->frameGeometry()); };
    // Read back from the window instead of taken from dragTo, so the comparisons rest on where it
    // really stands.
    const QRect start = w->frameGeometry();

    w->Timer2_Timer();
    const QRect afterOne = w->frameGeometry();
    QVERIFY2(fixedFirst(afterOne, start, screen), qPrintable(QString("from %1,%2 to %3,%4")
                                                                 .arg(start.left())
                                                                 .arg(start.top())
                                                                 .arg(afterOne.left())
                                                                 .arg(afterOne.top())));
    // After one tick the window is on the screen exactly when the row needs no more than one
    // correction. With two needed it must still be partly off.
    QCOMPARE(onScreen(), ticks <= 1);
    // Finishes the rows that need two corrections; in the others it must not push the window off
    // again.
    w->Timer2_Timer();
    QVERIFY(onScreen());
}

void TestCompact::restoreNearTheBottomMovesUp()
{
    // With the watchdog stopped, only restoring itself can move the window back onto the screen.
    w->Timer2->stop();
    QVERIFY(showPlaced(*w));
    w->cmdShrink->click();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The strip's last pixel row ends up six above the screen's last one, since a QRect's bottom
    // is its top plus its height minus one. The strip fits there, but the full window would not.
    QVERIFY(moveAndWait(*w, QPoint(30, screen.bottom() - w->frameGeometry().height() - 5)));
    QVERIFY(screen.contains(w->frameGeometry()));
    QTest::mouseClick(w->picVantrel, Qt::LeftButton, {}, w->picVantrel->cellRect(0).center());
    // The window is moved up just as far as needed, so its bottom edge meets the screen's, and its
    // horizontal position stays.
    QCOMPARE(w->frameGeometry().bottom(), screen.bottom());
    QCOMPARE(w->frameGeometry().left(), 30);
}

void TestCompact::watchdogKeepsStartRight()
{
    // With the File source and no file chosen there is nothing to start. Stopping enables Start
    // all the same, and the next tick disables it again.
    w->optUse[0]->click();
    w->cmdStop_Click();
    QVERIFY(w->cmdStart->isEnabled());
    w->Timer2_Timer();
    QVERIFY(!w->cmdStart->isEnabled());
    w->optUse[1]->click();
    w->Timer2_Timer();
    QVERIFY(w->cmdStart->isEnabled());
    // Running: the watchdog leaves Start alone.
    w->cmdStart->click();
    w->Timer2_Timer();
    QVERIFY(!w->cmdStart->isEnabled());
}

void TestCompact::aDockStaysDockedUntilItsMenuSaysOtherwise()
{
    // Kept from before the docking, to show later that both ways out of a dock put the menu back
    // as it was.
    const QStringList plain = itemNames(w->mnuPopUp);
    QCOMPARE(plain, (QStringList{"mnuStartStop", "mnuRestore", "mnuChangeSpeed", "mnuUse", "mnuClose"}));
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    const Form1::Placement docked =
        Form1::Placement::docked(WindowGeometry::Edge::Bottom, WindowGeometry::Place::Centre, nullptr);
    // Gathers the tips of the cells and drops duplicates, so a list of one entry means that the
    // cells all say the same.
    auto tips = [this] {
        QStringList all;
        for (int i = 0; i < CellRow::CellCount; ++i)
            all.append(w->picVantrel->cellToolTip(i));
        all.removeDuplicates();
        return all;
    };

    // Docking also shrinks the window to the strip, without a click on Shrink.
    w->setPlacement(docked);
    QVERIFY(w->isDocked());
    QCOMPARE(itemNames(w->mnuPopUp), (QStringList{"mnuStartStop", "mnuRestore", "mnuUndock", "mnuChangeSpeed",
                                                  "mnuUse", "mnuClose"}));
    QCOMPARE(w->mnuUndock->text(), QStringLiteral("Un&dock"));
    QCOMPARE(tips(), QStringList{"Right-click for the menu, where Undock gives the space back."});
    // Neither a click on the strip nor the keys that stand for one let the dock go.
    QTest::mouseClick(w->picVantrel, Qt::LeftButton, {}, w->picVantrel->cellRect(4).center());
    // Keys go to the window and clicks to the row, so both ways of restoring are tried while
    // docked.
    QTest::keyClick(w, Qt::Key_Escape);
    QTest::keyClick(w, Qt::Key_Return);
    QVERIFY(w->isDocked());
    QVERIFY(w->isCompact());

    // Undocked, it is the strip it was, with the menu and the tips of any strip.
    w->mnuUndock->trigger();
    QVERIFY(!w->isDocked());
    QVERIFY(w->isCompact());
    QCOMPARE(itemNames(w->mnuPopUp), plain);
    QCOMPARE(tips(), QStringList{"Click to restore window."});
    // The same click that did nothing in the dock restores the window now.
    QTest::mouseClick(w->picVantrel, Qt::LeftButton, {}, w->picVantrel->cellRect(4).center());
    QVERIFY(!w->isCompact());

    // Restore Window ends the docking as well.
    w->setPlacement(docked);
    QVERIFY(w->isDocked());
    w->mnuRestore->trigger();
    QVERIFY(!w->isDocked());
    QVERIFY(!w->isCompact());
    QCOMPARE(itemNames(w->mnuPopUp), plain);
    // One empty string, not an empty list: the cells are still there, and none of them has a tip.
    QCOMPARE(tips(), QStringList{QString()});
}

// Creates the application object and runs the test class. The moc output is included below because
// a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestCompact)
#include "tst_compact.moc"
