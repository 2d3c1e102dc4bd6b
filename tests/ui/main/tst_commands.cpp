// SPDX-License-Identifier: MIT
#include "support/formfixture.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>

// The main window's commands that open dialogs, and what they do to a running banner.
class TestCommands : public FormTest
{
    Q_OBJECT

private Q_SLOTS:
    void editWhileRunningRestarts_data();
    void editWhileRunningRestarts();
    void editWhileStoppedStaysStopped();
    void browseKeepsTheOldPathOnCancel();
    void previewLeavesTheBannerRunning();
    void aboutOpensOverARunningBanner();
    void pictureFolderChangeAppliesAtTheNextLoad();
};

// Both rows expect a restart. They differ only in the text the banner restarts with: OK takes NEW
// from the dialog, Cancel keeps OLD.
void TestCommands::editWhileRunningRestarts_data()
{
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("shown");
    QTest::newRow("OK") << true << "NEW";
    QTest::newRow("Cancel") << false << "OLD";
}

void TestCommands::editWhileRunningRestarts()
{
    QFETCH(bool, ok);
    QFETCH(QString, shown);
    w->txtVantrel->setPlainText("OLD");
    w->cmdStart->click();
    // Ticks are called by hand, so the frame count is exact and no event loop is needed. Five of
    // them bring OLD to Crossing, which lets the checks at the end tell a restart (Entering,
    // position 0) from a banner that merely carried on.
    for (int i = 0; i < 5; ++i)
        w->Timer1_Timer();
    QCOMPARE(w->run().state().mode, BannerState::Crossing);

    QString oldBox, newBox;
    // Starts as a value the test does not expect, so the later comparison with Stopped fails if
    // the dialog's callback never ran.
    BannerState::Mode modeInside = BannerState::Entering;
    // Set up before the trigger, because the menu action returns only once the dialog has closed.
    // The callback records what the dialog shows and the banner's mode before it presses a button.
    ModalAnswerer answerer([&](QWidget *dialog) {
        oldBox = dialog->findChild<QPlainTextEdit *>("txtOld")->toPlainText();
        auto *txtNew = dialog->findChild<QPlainTextEdit *>("txtNew");
        newBox = txtNew->toPlainText();
        modeInside = BannerState::Mode(w->run().state().mode);
        txtNew->setPlainText("NEW");
        dialog->findChild<QPushButton *>(ok ? "cmdOK" : "cmdCancel")->click();
    });
    w->mnuEditText->trigger();
    QCOMPARE(oldBox, QStringLiteral("OLD"));
    QCOMPARE(newBox, QStringLiteral("OLD"));
    QCOMPARE(modeInside, BannerState::Stopped);
    QCOMPARE(w->txtVantrel->toPlainText(), shown);
    // Started again from its first frame.
    QCOMPARE(w->run().state().mode, BannerState::Entering);
    QCOMPARE(w->run().state().position, 0);
    QCOMPARE(w->run().state().vantreltext, shown);
    QVERIFY(w->Timer1->isActive());
}

// The counterpart of the running case: OK still replaces the text, but a banner that was stopped
// is not started by it.
void TestCommands::editWhileStoppedStaysStopped()
{
    w->txtVantrel->setPlainText("OLD");
    ModalAnswerer answerer([](QWidget *dialog) {
        dialog->findChild<QPlainTextEdit *>("txtNew")->setPlainText("NEW");
        dialog->findChild<QPushButton *>("cmdOK")->click();
    });
    w->mnuEditText->trigger();
    QCOMPARE(w->txtVantrel->toPlainText(), QStringLiteral("NEW"));
    QCOMPARE(w->run().state().mode, BannerState::Stopped);
    QVERIFY(!w->Timer1->isActive());
}

void TestCommands::browseKeepsTheOldPathOnCancel()
{
    w->optUse[0]->click();
    // Called directly instead of waiting for the timer; with File selected and no file chosen, it
    // leaves Start disabled.
    w->Timer2_Timer();
    QVERIFY(!w->cmdStart->isEnabled());
    f->chooserAnswer = QStringLiteral("/some/file.txt");
    w->cmdBrowse->click();
    QCOMPARE(w->txtFile->text(), QStringLiteral("/some/file.txt"));
    QVERIFY(w->cmdStart->isEnabled());
    // An empty optional is the chooser's cancel.
    f->chooserAnswer.reset();
    // Disabled by hand because the first choice enabled it. If a cancelled Browse enabled Start
    // again, the last check would catch it.
    w->cmdStart->setEnabled(false);
    w->cmdBrowse->click();
    QCOMPARE(w->txtFile->text(), QStringLiteral("/some/file.txt"));
    QVERIFY(!w->cmdStart->isEnabled());
}

void TestCommands::previewLeavesTheBannerRunning()
{
    const QString file = f->chooseTextFile("text.txt", "AB/d");
    w->selectSpeed(6);
    w->cmdStart->click();

    QString shown;
    QString title;
    bool ticksUnder = false;
    ModalAnswerer answerer([&](QWidget *dialog) {
        title = dialog->windowTitle();
        shown = dialog->findChild<QPlainTextEdit *>("txtPreview")->toPlainText();
        // Counted, not seen: a short text's frames come round again within a pass.
        QSignalSpy ticks(w->Timer1, &QTimer::timeout);
        // Waiting here handles events while the dialog is still open, so the three timeouts
        // counted are real ones that fired under it. The wait ends at the third, or fails after 20
        // seconds.
        ticksUnder = QTest::qWaitFor([&] { return ticks.count() >= 3; }, 20000);
        dialog->findChild<QPushButton *>("cmdOK")->click();
    });
    w->mnuFilePreview->trigger();
    QCOMPARE(title, "Preview of " + file);
    // The preview gives the file's content as written, with the /d code still in it.
    QCOMPARE(shown, QStringLiteral("AB/d"));
    QVERIFY(ticksUnder);
    QVERIFY(w->run().state().mode != BannerState::Stopped);
}

void TestCommands::aboutOpensOverARunningBanner()
{
    w->txtVantrel->setPlainText("A");
    w->cmdStart->click();
    QString title;
    ModalAnswerer answerer([&](QWidget *dialog) {
        title = dialog->windowTitle();
        QVERIFY(qobject_cast<QMessageBox *>(dialog));
        qobject_cast<QMessageBox *>(dialog)->accept();
    });
    w->cmdAbout->click();
    QCOMPARE(title, QStringLiteral("About Vantrel"));
    QVERIFY(w->Timer1->isActive());
}

// A folder change leaves the pictures already in the row alone. The next tick draws A from the new
// folder, one cell further left: 19 before, 18 after.
void TestCommands::pictureFolderChangeAppliesAtTheNextLoad()
{
    GlyphFolder other(QStringList{});
    other.write("A.bmp", qRgb(7, 7, 7));
    w->txtVantrel->setPlainText("A");
    w->cmdStart->click();
    w->Timer1_Timer();
    // cellNames looks pictures up in the fixture's own folder, so A.bmp here means the old
    // picture. The new one is recognised by its colour instead.
    QCOMPARE(f->cellNames().at(19), QStringLiteral("A.bmp"));
    w->run().setPictureFolder(other.path());
    QCOMPARE(w->txtPicPath->text(), other.path());
    QCOMPARE(f->cellNames().at(19), QStringLiteral("A.bmp"));
    w->Timer1_Timer();
    QCOMPARE(w->picVantrel->picture(18).pixel(0, 0), qRgb(7, 7, 7));
    // The new folder has no blank glyph, so the cell it would blank keeps the old picture.
    QCOMPARE(f->cellNames().at(19), QStringLiteral("A.bmp"));
}

QTEST_MAIN(TestCommands)
#include "tst_commands.moc"
