// SPDX-License-Identifier: MIT
#include "support/modalanswerer.h"
#include "support/twipslayout.h"
#include "ui/classic/captionfit.h"
#include "ui/classic/classicfont.h"
#include "ui/classic/wraplabel.h"
#include "ui/dialogs/frmedittext.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Runs EditText with act applied to the open dialog; act must close it.
std::optional<QString> editWith(const QString &text, const std::function<void(frmEditText &)> &act,
                                QWidget *owner = nullptr)
{
    // The answerer must exist before EditText is called, because act runs while that call is
    // waiting on the dialog. A modal widget of another class is left alone.
    const ModalAnswerer answerer([&act](QWidget *modal) {
        if (auto *dialog = qobject_cast<frmEditText *>(modal))
            act(*dialog);
    });
    return EditText(owner, text);
}

// One way to leave the dialog without OK; true when the dialog closed by it.
using Dismiss = std::function<bool(frmEditText &)>;

} // namespace

// Test data keeps its values in type-erased form, so the function type has to be known to the
// meta-type system. The macro belongs at global scope, hence its place after the unnamed
// namespace.
Q_DECLARE_METATYPE(Dismiss)

class TestEditText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void showsTextInBothBoxes();
    void okReturnsNewText();
    void enterStartsNewLine_data();
    void enterStartsNewLine();
    void cancelChangesNothing_data();
    void cancelChangesNothing();
    void accessKeysFocusBoxes_data();
    void accessKeysFocusBoxes();

    void layout_data();
    void layout();
    void window();
    void centredOnOwner();
};

void TestEditText::showsTextInBothBoxes()
{
    QString oldText, newText;
    // Both flags start out opposite to what is expected, so a callback that never ran cannot pass.
    bool oldReadOnly = false, newReadOnly = true;
    QWidget *focus = nullptr, *expectedFocus = nullptr;
    // The /t must reach both boxes as typed. It is not expanded when the dialog opens.
    editWith(u"Hello\nWorld /t"_s, [&](frmEditText &dialog) {
        oldText = dialog.txtOld->toPlainText();
        newText = dialog.txtNew->toPlainText();
        oldReadOnly = dialog.txtOld->isReadOnly();
        newReadOnly = dialog.txtNew->isReadOnly();
        // The dialog is asked for its own focus widget, which it remembers even while its window
        // is not the active one.
        focus = dialog.focusWidget();
        expectedFocus = dialog.txtNew;
    });
    QCOMPARE(oldText, u"Hello\nWorld /t"_s);
    QCOMPARE(newText, u"Hello\nWorld /t"_s);
    QVERIFY(oldReadOnly);
    QVERIFY(!newReadOnly);
    QCOMPARE(focus, expectedFocus);
}

void TestEditText::okReturnsNewText()
{
    const std::optional<QString> edited = editWith(u"old"_s, [](frmEditText &dialog) {
        dialog.txtNew->setPlainText(u"new"_s);
        dialog.cmdOK->click();
    });
    QCOMPARE(edited, u"new"_s);

    // The access key of O&K works from inside the text box; the button it presses releases
    // itself a moment later.
    const std::optional<QString> byKey = editWith(u"old"_s, [](frmEditText &dialog) {
        dialog.txtNew->setPlainText(u"keyed"_s);
        dialog.txtNew->setFocus();
        QTest::keyClick(dialog.txtNew, Qt::Key_K, Qt::AltModifier);
        if (!QTest::qWaitFor([&dialog] { return !dialog.isVisible(); }))
            qWarning("Alt+K did not close the dialog");
    });
    QCOMPARE(byKey, u"keyed"_s);
}

void TestEditText::enterStartsNewLine_data()
{
    // The main Return key and the keypad Enter have different key codes in Qt, so each gets its
    // own row.
    QTest::addColumn<int>("key");

    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
}

void TestEditText::enterStartsNewLine()
{
    QFETCH(int, key);

    bool stayedOpen = false;
    const std::optional<QString> edited = editWith(u"old"_s, [&](frmEditText &dialog) {
        dialog.txtNew->setFocus();
        // The cursor would otherwise be at the start, and the typing would give "\nlineold"
        // instead of "old\nline".
        dialog.txtNew->moveCursor(QTextCursor::End);
        QTest::keyClick(dialog.txtNew, Qt::Key(key));
        QTest::keyClicks(dialog.txtNew, u"line"_s);
        stayedOpen = dialog.isVisible();
        // Enter in the read-only box finds no default button to press either.
        QTest::keyClick(dialog.txtOld, Qt::Key(key));
        // Keeps the earlier result, so both keys must have left the dialog open.
        stayedOpen = stayedOpen && dialog.isVisible();
        dialog.cmdOK->click();
    });
    QVERIFY(stayedOpen);
    QCOMPARE(edited, u"old\nline"_s);
}

void TestEditText::cancelChangesNothing_data()
{
    QTest::addColumn<Dismiss>("dismiss");

    // The lambda is wrapped in Dismiss because the value streamed into a row must have exactly the
    // type of its column. A bare lambda has a type of its own.
    QTest::newRow("Esc") << Dismiss([](frmEditText &dialog) {
        QTest::keyClick(dialog.txtNew, Qt::Key_Escape);
        return !dialog.isVisible();
    });
    QTest::newRow("Cancel button") << Dismiss([](frmEditText &dialog) {
        dialog.cmdCancel->click();
        return !dialog.isVisible();
    });
    // The access key's button releases itself a moment later, and only then closes the dialog.
    QTest::newRow("Cancel access key") << Dismiss([](frmEditText &dialog) {
        QTest::keyClick(dialog.txtNew, Qt::Key_C, Qt::AltModifier);
        return QTest::qWaitFor([&dialog] { return !dialog.isVisible(); });
    });
    QTest::newRow("close box") << Dismiss([](frmEditText &dialog) {
        dialog.close();
        return !dialog.isVisible();
    });
}

void TestEditText::cancelChangesNothing()
{
    QFETCH(Dismiss, dismiss);

    bool closedByIt = false;
    const std::optional<QString> edited = editWith(u"old"_s, [&dismiss, &closedByIt](frmEditText &dialog) {
        // The text is changed before the dialog is dismissed, so an edit that leaked out would
        // show as "changed".
        dialog.txtNew->setPlainText(u"changed"_s);
        closedByIt = dismiss(dialog);
    });
    QVERIFY(closedByIt);
    // Dismissing gives no value at all rather than the old text, so a caller can tell it from OK
    // pressed on unchanged text.
    QCOMPARE(edited, std::nullopt);
}

void TestEditText::accessKeysFocusBoxes_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("box");

    QTest::newRow("&Old Text:") << int(Qt::Key_O) << u"txtOld"_s;
    QTest::newRow("&New Text:") << int(Qt::Key_N) << u"txtNew"_s;
}

void TestEditText::accessKeysFocusBoxes()
{
    QFETCH(int, key);
    QFETCH(QString, box);

    QString focused;
    editWith(u"old"_s, [&](frmEditText &dialog) {
        // Start from the other box, so the key has to move the focus.
        (box == u"txtOld" ? dialog.txtNew : dialog.txtOld)->setFocus();
        QTest::keyClick(&dialog, Qt::Key(key), Qt::AltModifier);
        // The name is copied while the dialog still exists. With no focus widget the string stays
        // empty and the comparison fails.
        if (dialog.focusWidget())
            focused = dialog.focusWidget()->objectName();
        // Closes the dialog so that EditText returns. What it returns does not matter here.
        dialog.cmdCancel->click();
    });
    QCOMPARE(focused, box);
}

void TestEditText::layout_data()
{
    QTest::addColumn<TwipsRow>("control");

    // In the pixel sizes the fonts have at 96 dpi, as at any font DPI.
    const QFont button = DesignFont(ButtonFont());
    const QFont label = DesignFont(LabelFont());
    // Names the row after its control, so a failure says which control is out of place.
    auto row = [](const TwipsRow &control) { QTest::newRow(qPrintable(control.name)) << control; };
    row({u"lblOld"_s, QRect(0, 0, 852, 252), u"&Old Text:"_s, label});
    // The box starts at 240 although the label above it reaches 252. This overlap of 12 twips
    // belongs to the expected layout, and the second pair repeats it with 1920 against 1932.
    row({u"txtOld"_s, QRect(0, 240, 4572, 1332), QString(), {}});
    row({u"lblNew"_s, QRect(0, 1680, 852, 252), u"&New Text:"_s, label});
    row({u"txtNew"_s, QRect(0, 1920, 4572, 1332), QString(), {}});
    row({u"cmdOK"_s, QRect(4680, 120, 1215, 375), u"O&K"_s, button});
    row({u"cmdCancel"_s, QRect(4680, 600, 1215, 375), u"&Cancel"_s, button});
    row({u"Label1"_s, QRect(4680, 1080, 1332, 972),
         u"Tips: Type /n for a full return. Type /t for the time. Type /d for the date."_s, label});
}

void TestEditText::layout()
{
    QFETCH(TwipsRow, control);

    frmEditText dialog;
    // The helper cannot return from this function on its own, so a null result ends the row here.
    const QWidget *widget = checkTwipsRow(dialog, control);
    if (!widget)
        return;
    // The cast gives null for the labels and text boxes, so just cmdOK and cmdCancel go on to the
    // checks inside.
    if (auto *button = qobject_cast<const QPushButton *>(widget)) {
        // No button takes Enter, not even the one that has the focus.
        QVERIFY(!button->isDefault());
        // Qt turns autoDefault on for push buttons in a dialog, and such a button becomes the
        // default when it gets the focus. It must be off for Enter to press nothing.
        QVERIFY(!button->autoDefault());
    }
}

void TestEditText::window()
{
    frmEditText dialog;
    QCOMPARE(dialog.windowTitle(), u"Edit Text"_s);
    QCOMPARE(dialog.minimumSize(), QSize(Twips(6036), Twips(3312)));
    // Equal minimum and maximum sizes keep the window from being resized.
    QCOMPARE(dialog.maximumSize(), dialog.minimumSize());
    // The two bits are tested together, so either one being set fails the check.
    QVERIFY(!(dialog.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
    QVERIFY(dialog.Label1->wordWrap());
    // The buddy is what the access key of a label moves the focus to. Without it Alt+O and Alt+N
    // would not reach the boxes.
    QCOMPARE(dialog.lblOld->buddy(), dialog.txtOld);
    QCOMPARE(dialog.lblNew->buddy(), dialog.txtNew);
}

void TestEditText::centredOnOwner()
{
    QWidget owner;
    owner.setGeometry(60, 80, 600, 400);
    owner.show();
    // The frame of the owner is compared below, and it can be relied on only once the window
    // system has shown the window.
    QVERIFY(QTest::qWaitForWindowExposed(&owner));

    QRect shownAt;
    editWith(
        u"old"_s, [&shownAt](frmEditText &dialog) { shownAt = dialog.frameGeometry(); }, &owner);
    const QPoint offset = shownAt.center() - owner.frameGeometry().center();
    // The length is |x| + |y|, so 2 allows one pixel in each direction, such as halving odd sizes
    // can cost.
    QVERIFY2(offset.manhattanLength() <= 2, qPrintable(u"%1,%2"_s.arg(offset.x()).arg(offset.y())));
}

QTEST_MAIN(TestEditText)
#include "tst_edittext.moc"
