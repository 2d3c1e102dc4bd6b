// SPDX-License-Identifier: MIT
#include "support/formfixture.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>

// The window driven from the keyboard alone: the compact strip's keys and its pop-up menu, and the
// tab stops of the source options.
class TestKeyboard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void stripKeys_data();
    void stripKeys();
    void menuFromTheKeyboard_data();
    void menuFromTheKeyboard();
    void restoreGivesFocusBack();
    void startsAtTheCheckedOption();
    void tabReachesTheCheckedOption_data();
    void tabReachesTheCheckedOption();

private:
    QTemporaryDir m_settingsDir;
};

namespace {

struct Window
{
    Window()
    {
        // Placed where it stays first: a menu opened before the window is placed again with its
        // frame would stand where the window was.
        if (!f.load() || !showPlaced(*f.form))
            return;
        f.form->activateWindow();
        ready = QTest::qWaitForWindowActive(f.form.get());
    }
    Form1 &w() { return *f.form; }
    // Where keys go now: the focus widget, or the window itself when nothing has focus.
    QWidget *keyTarget() { return QApplication::focusWidget() ? QApplication::focusWidget() : f.form.get(); }

    FormFixture f;
    bool ready = false;
};

// Runs action inside the next pop-up menu's own event loop, then closes whatever is still open;
// answers the menu that opened, or null when none did.
QWidget *inNextPopUp(const std::function<void()> &open, const std::function<void(QWidget *)> &action)
{
    QPointer<QWidget> opened;
    QTimer poll;
    poll.setSingleShot(true);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        opened = QApplication::activePopupWidget();
        if (opened) {
            action(opened);
            while (QWidget *popup = QApplication::activePopupWidget())
                popup->close();
        }
    });
    poll.start(0);
    open();
    QCoreApplication::processEvents();
    return opened;
}

} // namespace

void TestKeyboard::initTestCase()
{
    isolateSettings(m_settingsDir);
}

void TestKeyboard::stripKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("restores");
    QTest::newRow("Enter") << int(Qt::Key_Return) << Qt::KeyboardModifiers() << true;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier) << true;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << Qt::KeyboardModifiers() << true;
    // The access keys of controls the strip leaves out: Start, Close, Shrink, Browse, the Text
    // option, and the labels that lead to the text box and the speed list.
    for (const int key : {Qt::Key_S, Qt::Key_C, Qt::Key_K, Qt::Key_R, Qt::Key_X, Qt::Key_T, Qt::Key_E})
        QTest::addRow("Alt+%c", char(key)) << key << Qt::KeyboardModifiers(Qt::AltModifier) << false;
    QTest::newRow("Ctrl+Enter") << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ControlModifier) << false;
}

void TestKeyboard::stripKeys()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, restores);
    Window window;
    QVERIFY(window.ready);
    Form1 &w = window.w();
    w.txtVantrel->setPlainText("Hi");

    w.cmdShrink->click();
    QVERIFY(w.isCompact());
    QTest::keyClick(window.keyTarget(), Qt::Key(key), modifiers);

    QCOMPARE(!w.isCompact(), restores);
    // A button's access key presses it at once and clicks it a moment later; none was pressed.
    for (const QAbstractButton *button : w.findChildren<QAbstractButton *>())
        QVERIFY2(!button->isDown(), qPrintable(button->objectName()));
    if (!restores) {
        QCOMPARE(QApplication::focusWidget(), &w);
        return;
    }
    // Back at full size, the access keys act again.
    QTest::keyClick(window.keyTarget(), Qt::Key_S, Qt::AltModifier);
    QVERIFY(w.cmdStart->isDown());
    QTRY_VERIFY(w.run().isRunning());
}

void TestKeyboard::menuFromTheKeyboard_data()
{
    QTest::addColumn<bool>("compact");
    QTest::addColumn<bool>("shiftF10"); // or the Menu key's context-menu request
    // The key comes late, as on a busy machine (under a sanitizer): the window's own waits have come
    // round meanwhile, and the menu's loop is the first to run them.
    QTest::addColumn<bool>("late");
    QTest::newRow("Shift+F10 in the strip") << true << true << false;
    QTest::newRow("Menu key in the strip") << true << false << false;
    QTest::newRow("Shift+F10 in the strip, late") << true << true << true;
    QTest::newRow("Menu key in the strip, late") << true << false << true;
    QTest::newRow("Shift+F10 in the full window") << false << true << false;
    QTest::newRow("Menu key in the full window") << false << false << false;
}

void TestKeyboard::menuFromTheKeyboard()
{
    QFETCH(bool, compact);
    QFETCH(bool, shiftF10);
    QFETCH(bool, late);
    Window window;
    QVERIFY(window.ready);
    Form1 &w = window.w();
    w.txtVantrel->setPlainText("Hi");
    if (compact)
        w.cmdShrink->click();
    // The text box takes its own context menu in the full window; ask from a button there.
    if (!compact)
        w.cmdAbout->setFocus();

    QPoint at;
    QWidget *opened = inNextPopUp(
        [&] {
            QWidget *target = window.keyTarget();
            if (late)
                QThread::msleep(100);
            if (shiftF10) {
                QTest::keyClick(target, Qt::Key_F10, Qt::ShiftModifier);
            } else {
                QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(),
                                          target->mapToGlobal(QPoint()));
                QApplication::sendEvent(target, &request);
            }
        },
        [&](QWidget *menu) {
            at = menu->pos();
            // The menu's own access key: S for Start Vantrel.
            QTest::keyClick(menu, Qt::Key_S);
        });

    if (!compact) {
        QCOMPARE(opened, nullptr);
        QVERIFY(!w.run().isRunning());
        return;
    }
    QCOMPARE(opened, w.mnuPopUp);
    QCOMPARE(at, w.picVantrel->mapToGlobal(QPoint(0, w.picVantrel->cellRect(0).height())));
    QVERIFY(w.run().isRunning());
    QVERIFY(w.isCompact());
}

void TestKeyboard::restoreGivesFocusBack()
{
    Window window;
    QVERIFY(window.ready);
    Form1 &w = window.w();
    w.cboSpeed->setFocus();
    QTest::keyClick(w.cboSpeed, Qt::Key_K, Qt::AltModifier);
    QTRY_VERIFY(w.isCompact());
    QVERIFY(!w.cboSpeed->hasFocus());

    QTest::keyClick(window.keyTarget(), Qt::Key_Escape);
    QVERIFY(!w.isCompact());
    QTRY_VERIFY(w.cboSpeed->hasFocus());
    // The strip's own mouse command still restores, with the controls shown again.
    QVERIFY(w.cmdStart->isVisible());
}

void TestKeyboard::startsAtTheCheckedOption()
{
    Window window;
    QVERIFY(window.ready);
    QCOMPARE(QApplication::focusWidget(), window.w().optUse[1]);
    // Shift+Tab from the first control after the options goes back to them.
    window.w().txtFile->setFocus();
    QTest::keyClick(window.keyTarget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), window.w().optUse[1]);
}

void TestKeyboard::tabReachesTheCheckedOption_data()
{
    QTest::addColumn<std::function<void(Form1 &)>>("choose");
    QTest::addColumn<int>("checked");
    QTest::newRow("Text, as it starts") << std::function<void(Form1 &)>([](Form1 &) {}) << 1;
    QTest::newRow("File, clicked") << std::function<void(Form1 &)>([](Form1 &w) { w.optUse[0]->click(); })
                                   << 0;
    QTest::newRow("File, by the arrow key") << std::function<void(Form1 &)>([](Form1 &w) {
        w.optUse[1]->setFocus();
        QTest::keyClick(w.optUse[1], Qt::Key_Up);
    }) << 0;
    QTest::newRow("File, then Text from the menu") << std::function<void(Form1 &)>([](Form1 &w) {
        w.optUse[0]->click();
        w.mnuSwitchToText->trigger();
    }) << 1;
}

void TestKeyboard::tabReachesTheCheckedOption()
{
    QFETCH(std::function<void(Form1 &)>, choose);
    QFETCH(int, checked);
    Window window;
    QVERIFY(window.ready);
    Form1 &w = window.w();
    choose(w);
    QVERIFY(w.optUse[std::size_t(checked)]->isChecked());

    // Once round the window from the Close button.
    w.cmdClose->setFocus();
    QList<QWidget *> stops;
    for (int i = 0; i < 20; ++i) {
        QTest::keyClick(window.keyTarget(), Qt::Key_Tab);
        QWidget *now = QApplication::focusWidget();
        if (now == w.cmdClose)
            break;
        stops.append(now);
    }
    QVERIFY(stops.contains(w.optUse[std::size_t(checked)]));
    QVERIFY(!stops.contains(w.optUse[std::size_t(1 - checked)]));
    QVERIFY(stops.contains(w.cboSpeed));
}

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
