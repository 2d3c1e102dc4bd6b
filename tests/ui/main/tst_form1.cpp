// SPDX-License-Identifier: MIT
#include "banner/banner.h"
#include "banner/glyphname.h"
#include "support/fakerow.h"
#include "support/folderchooser.h"
#include "support/formfixture.h"
#include "support/twipslayout.h"
#include "ui/classic/captionfit.h"
#include "ui/classic/classicfont.h"
#include "ui/classic/wraplabel.h"
#include "ui/dialogs/captions.h"
#include "ui/dialogs/frmpicpath.h"
#include "ui/main/linecontrol.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>

namespace {

// What a table row does to the started-up window before the checks.
using SetUp = std::function<void(FormFixture &)>;

// Calls the slots directly, so a row gets the watchdog's verdict at once and need not wait for the
// half-second timer. The slot order matters: Stop is checked first, and only then may Timer2_Timer
// disable Start again when no file is chosen.
void stopThenWatch(FormFixture &f)
{
    // Stop from the stopped state is harmless and leaves Start enabled until the watchdog looks
    // at the file field.
    f.form->cmdStop_Click();
    // A failed QVERIFY returns from this helper only, not from the test that called it.
    // controlStates therefore asks currentTestFailed() after running a row's set-up.
    QVERIFY(f.form->cmdStart->isEnabled());
    f.form->Timer2_Timer();
}

// The row as it stood just before each tick: a timer's own timer event reaches its event filters
// before the timer emits timeout, and so before the window draws the frame.
class RowBeforeTicks : public QObject
{
public:
    // Keeps a reference to the fixture and does not own it, so the fixture must outlive this
    // object.
    explicit RowBeforeTicks(const FormFixture &f)
        : m_f(f)
    {
        f.form->Timer1->installEventFilter(this);
    }
    // One entry per timer event, oldest first. Entry 0 is the row as it stood before the first
    // frame was drawn.
    QList<QStringList> rows;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Timer)
            rows.append(m_f.cellNames());
        // False lets the event go on to the timer. Returning true would swallow it, and timeout
        // would not be emitted.
        return false;
    }

private:
    const FormFixture &m_f;
};

} // namespace

// Lets a std::function travel through QVariant, which addColumn and QFETCH need for the columns
// that hold a set-up step.
Q_DECLARE_METATYPE(SetUp)

class TestForm1 : public FormTest
{
    Q_OBJECT

private Q_SLOTS:
    void window();
    // Qt Test calls a slot ending in _data before the slot of the same name, then runs that slot
    // once per row added. The pairs must keep matching names.
    void layout_data();
    void layout();
    void separatorLines();
    void captionsFit();
    void speedEntries();

    void startUpWithStoredFolder();
    void firstRunChoosesAFolder();
    void firstRunCancelledEnds();
    void startUpWithoutBlankGlyphKeepsRunning();

    void controlStates_data();
    void controlStates();
    void startFailuresStop_data();
    void startFailuresStop();
    void tipsNameWhatTheBannerCannotShow_data();
    void tipsNameWhatTheBannerCannotShow();
    void fileCaptionNamesThePath();
    void runShowsTheEnginesFrames();
    void firstFrameComesOneIntervalAfterStart();
    void aHiddenSmoothRowMakesFramesOnlyWhileFollowed();
    void speedSelection();
    void typedLineBreaksShowAsBlanks();
    void fileDeletedWhileRunningStops();
    void closeEndsTheWindow();
};

void TestForm1::window()
{
    QCOMPARE(w->windowTitle(), QStringLiteral("Vantrel - Stopped"));
    QCOMPARE(w->size(), QSize(400, 254));
    QCOMPARE(w->minimumSize(), w->maximumSize());
    QVERIFY(!(w->windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(w->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(w->windowFlags() & Qt::WindowCloseButtonHint);
    QCOMPARE(w->picVantrel->geometry(), QRect(0, 0, 400, 26));
    // Twenty cells of 20 pixels fill the 400-pixel row exactly: cell 19 starts at 380 and ends at
    // the window's edge.
    for (int i = 0; i < 20; ++i)
        QCOMPARE(w->picVantrel->cellRect(i), QRect(20 * i, 0, 20, 26));
    QVERIFY(!w->Timer1->isActive());
    // Qt's default coarse timers may drift by about 5 percent of the interval; a precise one keeps
    // to the millisecond where the platform can.
    QCOMPARE(w->Timer1->timerType(), Qt::PreciseTimer);
    QVERIFY(w->Timer2->isActive());
    QCOMPARE(w->Timer2->interval(), 500);
    // Centred on the screen.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // QRect::center() rounds down for even sizes, so two rectangles with the same centre can
    // differ by a pixel here.
    QVERIFY(qAbs(w->geometry().center().x() - screen.center().x()) <= 1);
    QVERIFY(qAbs(w->geometry().center().y() - screen.center().y()) <= 1);
}

// Positions and sizes are twips, 1440 to the inch, so 15 make a pixel at 96 dpi. cmdClose, for
// example, ends at 4680 + 1212 = 5892 twips, or 392.8 pixels, inside the window's 400. The enabled
// column is the state right after start-up, with typed text as the source and nothing running:
// Browse, Preview and Stop are off.
void TestForm1::layout_data()
{
    QTest::addColumn<TwipsRow>("control");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("toolTip");

    // Captions in the pixel sizes their fonts have at 96 dpi; the multi-line box as the platform has it.
    const QFont button = DesignFont(ButtonFont());
    const QFont label = DesignFont(LabelFont());
    const QFont plain;
    const QFont field = DesignFont(plain);
    // The name serves both as the row's label in the test report and as the name in the TwipsRow.
    // A row without a tip gets an empty string, so layout() also checks that such a control shows
    // none.
    auto row = [](const char *name, int x, int y, int w, int h, const char *caption, const QFont &font,
                  bool enabled, const char *tip = "") {
        QTest::newRow(name) << TwipsRow{name, QRect(x, y, w, h), caption, font} << enabled << QString(tip);
    };
    row("lblUse", 0, 480, 372, 252, "Use:", label, true);
    row("optUse0", 480, 480, 612, 252, "&File", label, true);
    row("optUse1", 480, 960, 732, 252, "Te&xt", label, true);
    row("txtFile", 1200, 480, 3132, 288, "", field, true);
    row("cmdBrowse", 4440, 480, 1452, 252, "&Browse...", button, false);
    row("cmdPreview", 4440, 840, 1452, 252, "&Preview", button, false);
    row("lblVantrelText", 0, 1200, 1212, 252, "Vantrel &Text:", label, true);
    row("txtVantrel", 1200, 1200, 4692, 1212, "", plain, true, "Enter the text for your vantrel here.");
    row("Label1", 0, 1440, 1332, 972,
        "Tips: Type /n for a full return. Type /t for the time. Type /d for the date.", label, true);
    row("lblVantrelSpeed", 0, 2520, 1452, 252, "Vantrel Sp&eed:", label, true);
    row("cboSpeed", 1440, 2520, 1572, 288, "3  Default", field, true, "Select your vantrel speed here.");
    row("cmdAbout", 3120, 2520, 2772, 252, "&About Vantrel...", button, true);
    row("lblPicPath", 0, 2880, 1092, 252, "Picture Path:", label, true);
    row("txtPicPath", 1200, 2880, 3132, 288, "<folder>", field, true);
    row("cmdBrowseP", 4440, 2880, 1452, 252, "B&rowse...", button, true);
    row("cmdStart", 0, 3360, 1212, 372, "&Start", button, true, "Start the vantrel.");
    row("cmdStop", 1560, 3360, 1212, 372, "Sto&p", button, false, "Stop the vantrel.");
    row("cmdShrink", 3120, 3360, 1212, 372, "Shrin&k", button, true,
        "Shrink the window. (Click on the vantrel to restore)");
    row("cmdClose", 4680, 3360, 1212, 372, "&Close", button, true, "Close this window.");
}

void TestForm1::layout()
{
    QFETCH(TwipsRow, control);
    QFETCH(bool, enabled);
    QFETCH(QString, toolTip);
    // The picture folder is known only once the fixture exists, so the table holds a marker that
    // is replaced here before the comparison.
    if (control.caption == "<folder>")
        control.caption = f->glyphs.path();
    // A null result ends the row here, before the widget is used.
    const QWidget *widget = checkTwipsRow(*w, control);
    if (!widget)
        return;
    QCOMPARE(widget->isEnabled(), enabled);
    QCOMPARE(widget->toolTip(), toolTip);
    // A child of a hidden window reports itself as not visible, so visibility is demanded only
    // when the window itself is shown.
    QCOMPARE(widget->isVisible() || !w->isVisible(), true);
}

void TestForm1::separatorLines()
{
    // The three lines join into one step: Line1 ends at (288, 56) where Line2 ends, and Line2
    // starts at (288, 76) where Line3 ends.
    QCOMPARE(w->Line1->line(), QLine(0, 56, 288, 56));
    QCOMPARE(w->Line2->line(), QLine(288, 76, 288, 56));
    QCOMPARE(w->Line3->line(), QLine(400, 76, 288, 76));
    // Both end pixels count, so a line from y 56 to y 76 is 76 - 56 + 1 = 21 pixels high.
    QCOMPARE(w->Line2->geometry(), QRect(288, 56, 1, 21));
}

// Every caption must be readable in full in the size its control has.
void TestForm1::captionsFit()
{
    // Showing the window polishes its widgets, so the fonts and style measured below are the ones
    // they are drawn with.
    w->show();
    for (QPushButton *b : w->findChildren<QPushButton *>()) {
        QStyleOptionButton option;
        option.initFrom(b);
        option.text = b->text();
        const QSize needed = b->style()->sizeFromContents(
            QStyle::CT_PushButton, &option, b->fontMetrics().size(Qt::TextShowMnemonic, b->text()), b);
        // TextShowMnemonic leaves the ampersand that marks a shortcut out of the width: "&Start"
        // is measured as "Start".
        const int textWidth = b->fontMetrics().size(Qt::TextShowMnemonic, b->text()).width();
        // The 4 pixels leave room for a border beside the text; a caption exactly as wide as its
        // button fails.
        QVERIFY2(textWidth + 4 <= b->width(), qPrintable(b->objectName()));
        QVERIFY2(b->fontMetrics().height() <= b->height(), qPrintable(b->objectName()));
        Q_UNUSED(needed);
    }
    for (QLabel *l : w->findChildren<QLabel *>()) {
        if (l->wordWrap()) {
            // A wrapped label is limited by height, not width. The text is laid out at the label's
            // own width in a rectangle tall enough not to matter, and the height it takes is
            // compared with the label's.
            const QRect needed =
                l->fontMetrics().boundingRect(QRect(0, 0, l->width(), 10000), Qt::TextWordWrap, l->text());
            QVERIFY2(needed.height() <= l->height(), qPrintable(l->objectName()));
        } else {
            QVERIFY2(l->fontMetrics().size(Qt::TextShowMnemonic, l->text()).width() <= l->width(),
                     qPrintable(l->objectName()));
        }
    }
    for (QRadioButton *r : w->findChildren<QRadioButton *>()) {
        // A radio button's text starts after its indicator and a gap, both of which depend on the
        // style, so they are added to the text width.
        const int indicator = r->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, r) +
                              r->style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, r);
        QVERIFY2(indicator + r->fontMetrics().size(Qt::TextShowMnemonic, r->text()).width() <= r->width(),
                 qPrintable(r->objectName()));
    }
}

void TestForm1::speedEntries()
{
    const QStringList entries = {"0  Slowest", "1", "2", "3  Default", "4", "5", "6  Fastest"};
    // Milliseconds between ticks, in the order of the entries. The two lists must stay in step,
    // since the index chosen in the box picks the speed: index 3 gives 300, the value start-up
    // uses.
    const int speeds[] = {1000, 700, 500, 300, 200, 100, 1};
    QCOMPARE(w->cboSpeed->count(), 7);
    QVERIFY(!w->cboSpeed->isEditable());
    for (int i = 0; i < 7; ++i) {
        QCOMPARE(w->cboSpeed->itemText(i), entries[i]);
        w->selectSpeed(i);
        QCOMPARE(int(w->run().state().speed), speeds[i]);
    }
}

void TestForm1::startUpWithStoredFolder()
{
    QCOMPARE(w->txtPicPath->text(), f->glyphs.path());
    QCOMPARE(w->run().state().mode, BannerState::Stopped);
    QCOMPARE(w->run().state().speed, 300);
    QCOMPARE(w->cboSpeed->currentIndex(), 3);
    // A blank row is not an empty one: all twenty cells hold the blank glyph's picture.
    QCOMPARE(f->cellNames(), QStringList(20, "space.bmp"));
}

void TestForm1::firstRunChoosesAFolder()
{
    // A fixture of its own, hiding the member of the same name, because the stored folder has to
    // be cleared before the window loads.
    FormFixture f;
    f.settings.setPicPath(QString());
    // Must exist before load(), which opens the modal chooser and does not return until that is
    // answered.
    ModalAnswerer answerer([](QWidget *dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Select Picture Folder"));
        pressOkForAnyFolder(*qobject_cast<frmPicPath *>(dialog));
    });
    const QString cwd = QDir::currentPath();
    QVERIFY(f.load());
    QVERIFY(!f.form->isVisible());
    QCOMPARE(f.form->txtPicPath->text(), Settings::folderValue(cwd));
    // A newly made Settings reads the value back, which shows that the choice was stored and not
    // merely put in the field.
    QCOMPARE(Settings().picPath(), Settings::folderValue(cwd));
}

void TestForm1::firstRunCancelledEnds()
{
    FormFixture f;
    f.settings.setPicPath(QString());
    // The answerer hands over a plain QWidget, so the slot is called by name, without a cast to
    // the dialog's type.
    ModalAnswerer answerer([](QWidget *dialog) { QMetaObject::invokeMethod(dialog, "reject"); });
    QVERIFY(!f.load());
    QVERIFY(!f.form->isVisible());
    // Cancelling must leave the setting empty, so that the next run asks again.
    QCOMPARE(Settings().picPath(), QString());
}

void TestForm1::startUpWithoutBlankGlyphKeepsRunning()
{
    FormFixture f;
    f.glyphs.remove("space.bmp");
    // Given for this run, as --picture-folder gives it; stored, it would open the chooser instead.
    QVERIFY(f.form->Load(QDir::cleanPath(f.glyphs.path())));
    // With no blank glyph the cells have no picture name at all, unlike the usual blank row of
    // twenty "space.bmp".
    QCOMPARE(f.cellNames(), QStringList(20, QString()));
    QCOMPARE(f.form->run().state().speed, 300);
    QVERIFY(f.form->Timer2->isActive());
}

void TestForm1::controlStates_data()
{
    QTest::addColumn<SetUp>("setUp");
    QTest::addColumn<bool>("running");
    QTest::addColumn<QString>("enabled"); // names of enabled controls among those the state decides
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("menuCaption");
    QTest::newRow("stopped, text") << SetUp([](FormFixture &) {}) << false
                                   << "txtVantrel optUse0 optUse1 cmdStart"
                                   << "Vantrel - Stopped"
                                   << "&Start Vantrel";
    QTest::newRow("stopped, file") << SetUp([](FormFixture &f) {
        f.chooseTextFile("text.txt", "text");
        stopThenWatch(f);
    }) << false << "cmdBrowse cmdPreview optUse0 optUse1 cmdStart"
                                   << "Vantrel - Stopped"
                                   << "&Start Vantrel";
    // Picks the file source without a file. stopThenWatch first sees Start enabled, then the
    // watchdog turns it off, which is why cmdStart is missing from this row's list.
    QTest::newRow("stopped, file, none chosen") << SetUp([](FormFixture &f) {
        f.form->optUse[0]->click();
        stopThenWatch(f);
    }) << false << "cmdBrowse cmdPreview optUse0 optUse1"
                                                << "Vantrel - Stopped"
                                                << "&Start Vantrel";
    // The watchdog is run once after Start to show that it leaves a running banner's controls
    // alone: of those the state decides, only Stop stays enabled.
    QTest::newRow("running") << SetUp([](FormFixture &f) {
        f.form->cmdStart->click();
        f.form->Timer2_Timer();
    }) << true << "cmdStop"
                             << "Vantrel - Running"
                             << "Sto&p Vantrel";
}

void TestForm1::controlStates()
{
    QFETCH(SetUp, setUp);
    QFETCH(bool, running);
    QFETCH(QString, enabled);
    QFETCH(QString, caption);
    QFETCH(QString, menuCaption);
    setUp(*f);
    if (QTest::currentTestFailed())
        return;
    const QStringList decided = {"txtVantrel", "cmdBrowse", "cmdPreview", "optUse0",
                                 "optUse1",    "cmdStart",  "cmdStop"};
    for (const QString &name : decided) {
        auto *control = w->findChild<QWidget *>(name);
        QVERIFY(control);
        // The list is split at blanks and compared by whole names. A control that is left out must
        // be disabled, so both directions are checked.
        QVERIFY2(control->isEnabled() == enabled.split(' ').contains(name), qPrintable(name));
    }
    for (const char *always : {"cboSpeed", "cmdAbout", "cmdBrowseP", "cmdShrink", "cmdClose"})
        QVERIFY(w->findChild<QWidget *>(always)->isEnabled());
    QCOMPARE(w->windowTitle(), caption);
    QCOMPARE(w->mnuStartStop->text(), menuCaption);
    QCOMPARE(w->run().state().mode != BannerState::Stopped, running);
    QCOMPARE(w->Timer1->isActive(), running);
}

void TestForm1::startFailuresStop_data()
{
    QTest::addColumn<SetUp>("failure");
    QTest::addColumn<QString>("said"); // in the tips' place
    QTest::newRow("file source, no file chosen") << SetUp([](FormFixture &f) { f.form->optUse[0]->click(); })
                                                 << "Start failed: no text file is chosen.";
    // chooseTextFile returns the path, which is deleted at once: the window still has a file
    // chosen, but Start can no longer read it.
    QTest::newRow("file deleted after it was chosen")
        << SetUp([](FormFixture &f) { QFile::remove(f.chooseTextFile("text.txt", "text")); })
        << "Start failed: the text file cannot be read.";
    QTest::newRow("folder without space.bmp") << SetUp([](FormFixture &f) { f.glyphs.remove("space.bmp"); })
                                              << "Start failed: the picture folder has no space.bmp.";
}

void TestForm1::startFailuresStop()
{
    QFETCH(SetUp, failure);
    QFETCH(QString, said);
    // Taken before the failure, because the message replaces the tips in the same label.
    const QString tips = w->Label1->text();
    failure(*f);
    // The slot is called directly; click() does nothing on a disabled button.
    w->cmdStart_Click();
    QCOMPARE(w->run().state().mode, BannerState::Stopped);
    QVERIFY(!w->Timer1->isActive());
    QCOMPARE(w->windowTitle(), QStringLiteral("Vantrel - Stopped"));
    QCOMPARE(w->mnuStartStop->text(), QStringLiteral("&Start Vantrel"));
    QVERIFY(w->cmdStart->isEnabled());
    QVERIFY(!w->cmdStop->isEnabled());
    QVERIFY(w->optUse[0]->isEnabled());
    // Said where the tips were, with no box to dismiss, until the next Start.
    QCOMPARE(w->Label1->text(), said);
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(captionFits(*w->Label1));
    // Together with the switch to typed text below, this mends whichever failure the row set up,
    // so one ending serves all three rows.
    f->glyphs.write("space.bmp");
    w->optUse[1]->click();
    w->cmdStart_Click();
    QVERIFY(w->run().isRunning());
    QCOMPARE(w->Label1->text(), tips);
}

void TestForm1::tipsNameWhatTheBannerCannotShow_data()
{
    QTest::addColumn<SetUp>("run"); // started, and run as far as it goes
    QTest::addColumn<QString>("said");
    const auto typed = [](const char *text) {
        // Copies the pointer, not the text. That holds because the rows pass string literals,
        // which last until the set-up runs, long after this function has returned.
        return SetUp([text](FormFixture &f) {
            f.form->txtVantrel->setPlainText(QString::fromUtf8(text));
            f.form->cmdStart_Click();
        });
    };
    QTest::newRow("every character drawn") << typed("Hello, World!") << TipsCaption();
    // Eight characters are listed in full. The exclamation mark is not named, because it has a
    // glyph.
    QTest::newRow("characters without glyphs")
        << typed("\u041f\u0440\u0438\u0432\u0435\u0442! \u4f60\u597d")
        << QString::fromUtf8("No glyphs for: \u041f \u0440 \u0438 \u0432 \u0435 \u0442 \u4f60 \u597d");
    // Ten characters lack glyphs: the first eight are named and an ellipsis stands for the other
    // two.
    QTest::newRow("more than a short line holds")
        << typed("\u0430\u0431\u0432\u0433\u0434\u0435\u0436\u0437\u0438\u0439")
        << QString::fromUtf8("No glyphs for: \u0430 \u0431 \u0432 \u0433 \u0434 \u0435 \u0436 \u0437 \u2026");
    const auto fileBecomes = [](std::function<void(const QString &)> change) {
        return SetUp([change](FormFixture &f) {
            const QString file = f.chooseTextFile("text.txt", "AB");
            f.form->cmdStart_Click();
            change(file);
            // A pass takes 19 ticks more than the text has characters, since the last one enters
            // at cell 19 and must travel to cell 0. "AB" needs 2 + 19 = 21, and the 21st tick is
            // the one that looks at the file again.
            for (int i = 0; i < 21; ++i)
                f.form->Timer1_Timer();
        });
    };
    QTest::newRow("the file gone at the end of a pass")
        << fileBecomes([](const QString &file) { QFile::remove(file); }) << "Stopped: the text file is gone.";
    // A folder under the same name still exists but cannot be read as text, so the message differs
    // from that for a missing file.
    QTest::newRow("the file a folder at the end of a pass") << fileBecomes([](const QString &file) {
        QFile::remove(file);
        QDir().mkdir(file);
    }) << "Stopped: the text file cannot be read.";
}

void TestForm1::tipsNameWhatTheBannerCannotShow()
{
    QFETCH(SetUp, run);
    QFETCH(QString, said);
    run(*f);
    QCOMPARE(w->Label1->text(), said);
    QVERIFY(captionFits(*w->Label1));
    if (said.startsWith(QStringLiteral("Stopped"))) {
        QVERIFY(!w->run().isRunning());
        QCOMPARE(w->windowTitle(), QStringLiteral("Vantrel - Stopped"));
        // A stopped banner has no next pass to wait for, so these rows end before the loop below.
        return;
    }
    // Glyphs drawn into the folder while it runs: the tips are back from the next pass.
    for (const char32_t c : w->run().missingGlyphs().toUcs4())
        f->glyphs.write(CodePointFileName(c));
    // The pass number is noted first and ticks are made until it changes, so the wait does not
    // depend on how long the text is.
    const int pass = w->run().banner().pass();
    while (w->run().banner().pass() == pass)
        w->Timer1_Timer();
    QCOMPARE(w->Label1->text(), TipsCaption());
}

void TestForm1::fileCaptionNamesThePath()
{
    const QString file = f->chooseTextFile("my text.txt", "Hello");
    QCOMPARE(w->txtFile->text(), file);
    w->cmdStart->click();
    QCOMPARE(w->windowTitle(), "Vantrel - Running [" + file + "]");
    QCOMPARE(w->run().state().vantreltext, QStringLiteral("Hello"));
    QVERIFY(w->run().pause());
    QCOMPARE(w->windowTitle(), "Vantrel - Paused [" + file + "]");
    QVERIFY(w->run().resume());
    QCOMPARE(w->windowTitle(), "Vantrel - Running [" + file + "]");
}

// Type, Start, and watch: every frame the window shows is the frame the engine's model gives.
void TestForm1::runShowsTheEnginesFrames()
{
    w->txtVantrel->setPlainText("Hi /t");
    w->selectSpeed(6);
    w->cmdStart->click();
    // The time code is replaced at Start, so the text that scrolls has 10 characters.
    QCOMPARE(w->run().state().vantreltext, QStringLiteral("Hi 9:05 AM"));

    BannerState modelState;
    FakeRow model;
    // The model gets the window's finished text, with the time already filled in, so both sides
    // scroll the same characters.
    const QString started = w->run().state().vantreltext;
    Banner engine(
        modelState, model, [] { return QStringLiteral("/"); },
        [&] {
            modelState.vantreltext = started;
            return true;
        });
    QCOMPARE(engine.Start(), Banner::StartResult::Started);

    QStringList mismatches;
    int frames = 0;
    // Connected after the window's own slot, and Qt calls slots in the order of connection, so the
    // window has drawn its frame when this runs. No tick is missed by connecting after Start,
    // since the timer cannot fire until the event loop runs below. Mismatches are collected by
    // frame number and compared once at the end.
    connect(w->Timer1, &QTimer::timeout, this, [&] {
        // One pass of the 10 characters is 10 + 19 = 29 frames, which leaves the final M in cell 0
        // and blanks behind it.
        if (frames >= 29)
            return;
        engine.Tick();
        ++frames;
        if (f->cellNames() != model.cells())
            mismatches.append(QString::number(frames));
        // The pass is over: hold the last frame still for the checks below.
        if (frames == 29)
            w->Timer1->stop();
    });
    QTRY_COMPARE_WITH_TIMEOUT(frames, 29, 30000);
    QCOMPARE(mismatches, QStringList());
    QCOMPARE(f->cellNames().at(0), QStringLiteral("M.bmp"));
    QCOMPARE(f->cellNames().at(19), QStringLiteral("space.bmp"));
}

void TestForm1::firstFrameComesOneIntervalAfterStart()
{
    const RowBeforeTicks before(*f);
    QStringList firstFrame;
    // The spy has to be connected before the lambda below, so that its count is already 1 when the
    // lambda handles the first timeout.
    QSignalSpy ticks(w->Timer1, &QTimer::timeout);
    connect(w->Timer1, &QTimer::timeout, this, [&] {
        if (ticks.count() == 1)
            firstFrame = f->cellNames();
    });
    w->txtVantrel->setPlainText("A");
    w->selectSpeed(0);
    w->cmdStart->click();
    QVERIFY(w->Timer1->isActive());
    QCOMPARE(w->Timer1->interval(), 1000);
    // Start draws nothing itself, and ticks only through the timer.
    QCOMPARE(ticks.count(), 0);
    QCOMPARE(f->cellNames(), QStringList(20, "space.bmp"));

    QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 1, 30000);
    // Nothing Start left queued drew either: the row was blank until the first timeout drew the A.
    QCOMPARE(before.rows.value(0), QStringList(20, "space.bmp"));
    // Text enters from the right: after one tick the A is in the last cell and the other 19 are
    // blank.
    QStringList expected(19, "space.bmp");
    expected << "A.bmp";
    QCOMPARE(firstFrame, expected);
}

void TestForm1::aHiddenSmoothRowMakesFramesOnlyWhileFollowed()
{
    // The whole test rests on the window being hidden; a visible one would be a viewer of its own.
    QVERIFY(!w->isVisible());
    QSignalSpy frames(&w->run(), &RunController::smoothFrameShown);
    w->run().setMotion(RunController::Motion::Smooth);
    w->txtVantrel->setPlainText("Hello");
    w->selectSpeed(5);
    w->cmdStart->click();
    // Runs the event loop for 200 ms, because timers and queued calls are handled only there. A
    // plain sleep would let a count of zero pass without proving anything.
    const auto settle = [] {
        QEventLoop loop;
        QTimer::singleShot(200, &loop, &QEventLoop::quit);
        loop.exec();
    };
    settle();
    QCOMPARE(frames.count(), 0);

    // A sign or a page follows the row: they see it, so it moves for them.
    const int key = w->rowTap().watch([] {});
    QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 5, 30000);
    QVERIFY(w->rowTap().serial() > 0);

    w->rowTap().unwatch(key);
    settle(); // a frame asked for before may still come
    // The count is taken after the first wait, so a late frame is included and any growth in the
    // second wait is a real failure.
    const int held = int(frames.count());
    settle();
    QCOMPARE(frames.count(), held);
}

void TestForm1::speedSelection()
{
    w->selectSpeed(1);
    QCOMPARE(w->run().state().speed, 700);
    // Choosing a speed while stopped only stores it; the timer must not start.
    QVERIFY(!w->Timer1->isActive());

    w->txtVantrel->setPlainText("ABC");
    w->cmdStart->click();
    QCOMPARE(w->Timer1->interval(), 700);
    // Three ticks bring the banner into the middle of a pass, so a restart would show in the
    // position compared below.
    for (int i = 0; i < 3; ++i)
        w->Timer1_Timer();
    const auto mode = w->run().state().mode;
    const auto position = w->run().state().position;
    // Set through the box itself, as a user's choice would arrive. The running timer takes the new
    // interval at once, without losing its place.
    w->cboSpeed->setCurrentIndex(6);
    QCOMPARE(w->run().state().speed, 1);
    QCOMPARE(w->Timer1->interval(), 1);
    QVERIFY(w->Timer1->isActive());
    QCOMPARE(w->run().state().mode, mode);
    QCOMPARE(w->run().state().position, position);
}

void TestForm1::typedLineBreaksShowAsBlanks()
{
    w->txtVantrel->setPlainText("A\nB");
    w->cmdStart->click();
    // A line break becomes two characters, and each takes a cell of its own. After four ticks A,
    // two blanks and B fill cells 16 to 19.
    QCOMPARE(w->run().state().vantreltext, QStringLiteral("A\r\nB"));
    for (int i = 0; i < 4; ++i)
        w->Timer1_Timer();
    QCOMPARE(f->cellNames().mid(16), QStringList({"A.bmp", "space.bmp", "space.bmp", "B.bmp"}));
}

void TestForm1::fileDeletedWhileRunningStops()
{
    const QString file = f->chooseTextFile("text.txt", "AB");
    w->cmdStart->click();
    QFile::remove(file);
    // After 20 ticks the A is in cell 0 and the B still in cell 1. The pass is unfinished, so the
    // deletion has not been noticed yet.
    for (int i = 0; i < 20; ++i)
        w->Timer1_Timer();
    QVERIFY(w->Timer1->isActive());
    w->Timer1_Timer(); // the pass ends and the file is gone
    QCOMPARE(w->run().state().mode, BannerState::Stopped);
    QVERIFY(!w->Timer1->isActive());
    QCOMPARE(w->windowTitle(), QStringLiteral("Vantrel - Stopped"));
    // Stopping gives the file controls back by itself, with no watchdog tick in between.
    QVERIFY(w->cmdBrowse->isEnabled());
}

void TestForm1::closeEndsTheWindow()
{
    // Shown first, so that finding it hidden after Close means something.
    w->show();
    w->txtVantrel->setPlainText("A");
    w->cmdStart->click();
    w->cmdClose->click();
    QVERIFY(!w->isVisible());
    QVERIFY(!w->Timer1->isActive());
    // The watchdog runs even while the banner is stopped, so closing has to end it as well as the
    // banner's timer.
    QVERIFY(!w->Timer2->isActive());
}

// Supplies main() with a QApplication, which widgets need. The Q_OBJECT class is defined in a
// source file and not a header, so its moc output is included below.
QTEST_MAIN(TestForm1)
#include "tst_form1.moc"
