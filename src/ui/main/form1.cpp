// SPDX-License-Identifier: MIT
#include "ui/main/form1.h"

#include "banner/glyphname.h"
#include "settings/settings.h"
#include "ui/classic/classicfont.h"
#include "ui/classic/wraplabel.h"
#include "ui/dialogs/aboutbox.h"
#include "ui/dialogs/captions.h"
#include "ui/dialogs/frmedittext.h"
#include "ui/dialogs/frmpicpath.h"
#include "ui/dialogs/frmpreview.h"
#include "ui/dialogs/textfilechooser.h"
#include "ui/main/banneraccessibility.h"
#include "ui/main/windowplacer.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QTimer>
#include <QWindow>

#include <utility>

namespace {

// The window's own flags: a fixed border, a title and a close box, no minimize or maximize button.
constexpr Qt::WindowFlags WindowFlags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                        Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

// Looked up when shown, so that they follow the translation installed at start-up.
QString startMenuCaption()
{
    return Form1::tr("&Start Vantrel");
}
QString stopMenuCaption()
{
    return Form1::tr("Sto&p Vantrel");
}
QString restoreTip()
{
    return Form1::tr("Click to restore window.");
}
QString dockedTip()
{
    return Form1::tr("Right-click for the menu, where Undock gives the space back.");
}

// Longer than many lines of the text box.
bool hasLongWord(QStringView text)
{
    constexpr qsizetype LongWord = 1000;
    qsizetype run = 0;
    for (const QChar c : text) {
        run = c.isSpace() ? 0 : run + 1;
        if (run > LongWord)
            return true;
    }
    return false;
}

} // namespace

Form1::Form1(Settings &settings, QWidget *parent)
    : QWidget(parent, WindowFlags)
    , m_settings(settings)
    , m_chooser(std::make_unique<DialogTextFileChooser>())
{
    // Before anything asks for the window's accessible interface, which is then kept.
    BannerAccessibility::install();
    // Before the controls: a change of the row's cells has a docked strip placed again.
    m_placer = new WindowPlacer(*this, WindowFlags);
    connect(m_placer, &WindowPlacer::docking, this, &Form1::showDocked);
    connect(m_placer, &WindowPlacer::fitting, this, &Form1::fitRowToPlace);
    connect(m_placer, &WindowPlacer::undocked, this, &Form1::showUndocked);
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(caption(false));
    setFixedSize(Twips(ClientWidth), Twips(ClientHeight));
    buildControls();
    buildMenu();
    connectHandlers();

    // The row is a child of the window, and so outlives the run, which goes with the members.
    m_rowTap = std::make_unique<RowTap>(*picVantrel);
    m_rowTap->setOnWatched([this] { resumeRowFrames(); });
    m_run = std::make_unique<RunController>(*m_rowTap);
    // The run's timer steps the banner; its ticks are the window's Timer1 only by name.
    Timer1 = m_run->timer();
    followRun();

    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(WatchdogInterval);
    connect(Timer2, &QTimer::timeout, this, &Form1::Timer2_Timer);
}

Form1::~Form1() = default;

void Form1::followRun()
{
    RunController *run = m_run.get();
    connect(run, &RunController::started, this, &Form1::showRunning);
    connect(run, &RunController::stopped, this, [this] {
        showStopped();
        showTips();
    });
    connect(run, &RunController::startFailed, this, [this] {
        showStopped();
        showTips();
    });
    connect(run, &RunController::paused, this, &Form1::showRunCaption);
    connect(run, &RunController::resumed, this, &Form1::showRunCaption);
    connect(run, &RunController::missingGlyphsChanged, this, &Form1::showTips);
    connect(run, &RunController::sourceChanged, this, &Form1::showSourceChoice);
    connect(run, &RunController::typedTextChanged, this, &Form1::showTypedText);
    connect(run, &RunController::textFileChanged, this, &Form1::showTextFile);
    connect(run, &RunController::pictureFolderChanged, txtPicPath, &QLineEdit::setText);
    connect(run, &RunController::speedChanged, this, &Form1::showSpeed);
    connect(run, &RunController::zoomChanged, this, [this](int zoom) {
        picVantrel->setZoom(zoom);
        rowCellsChanged();
    });
    connect(run, &RunController::motionChanged, this, &Form1::rowCellsChanged);
    run->setFrameRequester([this] { requestRowFrame(); });
    // Once a pass, not once a frame: a listener hears the whole text, not every step of it.
    connect(run, &RunController::passStarted, this,
            [this](int, const QString &text, int) { BannerAccessibility::showPassText(this, text); });
}

void Form1::connectHandlers()
{
    connect(picVantrel, &GlyphRow::clicked, this, &Form1::picVantrel_Click);
    connect(picVantrel, &GlyphRow::rightPressed, this, &Form1::picVantrel_MouseDown);
    connect(picVantrel, &GlyphRow::cellsChanged, this, &Form1::rowCellsChanged);
    for (std::size_t i = 0; i < optUse.size(); ++i) {
        connect(optUse[i], &QRadioButton::toggled, this, [this, i](bool checked) {
            keepTabStopOnCheckedOption();
            if (checked)
                optUse_Click(int(i));
        });
    }
    keepTabStopOnCheckedOption();
    connect(txtVantrel, &QPlainTextEdit::textChanged, this,
            [this] { m_run->setTypedText(txtVantrel->toPlainText()); });
    connect(cboSpeed, &QComboBox::currentIndexChanged, this, &Form1::cboSpeed_Click);
    const std::pair<QPushButton *, void (Form1::*)()> buttons[] = {
        {cmdBrowse, &Form1::cmdBrowse_Click}, {cmdPreview, &Form1::cmdPreview_Click},
        {cmdAbout, &Form1::cmdAbout_Click},   {cmdBrowseP, &Form1::cmdBrowseP_Click},
        {cmdStart, &Form1::cmdStart_Click},   {cmdStop, &Form1::cmdStop_Click},
        {cmdShrink, &Form1::cmdShrink_Click}, {cmdClose, &Form1::cmdClose_Click},
    };
    for (const auto &[button, handler] : buttons)
        connect(button, &QPushButton::clicked, this, handler);

    connect(mnuStartStop, &QAction::triggered, this, &Form1::mnuStartStop_Click);
    connect(mnuRestore, &QAction::triggered, this, &Form1::Restore);
    connect(mnuUndock, &QAction::triggered, this, &Form1::Undock);
    for (std::size_t i = 0; i < mnuSpeed.size(); ++i)
        connect(mnuSpeed[i], &QAction::triggered, this, [this, i] { mnuSpeed_Click(int(i)); });
    connect(mnuSwitchToText, &QAction::triggered, this, &Form1::mnuSwitchToText_Click);
    connect(mnuEditText, &QAction::triggered, this, &Form1::mnuEditText_Click);
    connect(mnuSwitchToFile, &QAction::triggered, this, &Form1::mnuSwitchToFile_Click);
    connect(mnuFileBrowse, &QAction::triggered, this, &Form1::mnuFileBrowse_Click);
    connect(mnuFilePreview, &QAction::triggered, this, &Form1::mnuFilePreview_Click);
    connect(mnuClose, &QAction::triggered, this, &Form1::cmdClose_Click);
}

void Form1::setTextFileChooser(std::unique_ptr<TextFileChooser> chooser)
{
    m_chooser = std::move(chooser);
}

bool Form1::Load(const std::optional<QString> &pictureFolder)
{
    QString reason;
    if (pictureFolder) {
        m_run->setPictureFolder(Settings::folderValue(*pictureFolder));
    } else {
        // A stored folder the banner could not start from is no choice at all: the chooser opens
        // as on a first run, and says why.
        const QString stored = m_settings.picPath();
        if (!stored.isEmpty() && !QFileInfo(stored).isDir())
            reason = tr("The picture folder chosen before, %1, is no longer there.").arg(stored);
        else if (!stored.isEmpty() && !QFileInfo(stored + BlankGlyph.toString()).isFile())
            reason = tr("The picture folder chosen before, %1, holds no space.bmp.").arg(stored);
        else
            m_run->setPictureFolder(stored);
    }
    if (m_run->pictureFolder().isEmpty()) {
        choosePictureFolder(reason);
        if (m_run->pictureFolder().isEmpty())
            return false;
    }
    m_run->stop();
    // Without a blank glyph the row simply stays as it is; Start will say no by stopping.
    m_run->blankRow();
    selectSpeed(DefaultSpeedIndex);

    m_placer->apply();
    Timer2->start();
    return true;
}

void Form1::cmdStart_Click()
{
    // The controls follow: running, or stopped again when Start failed.
    m_run->start();
}

void Form1::showRunning()
{
    const std::initializer_list<QWidget *> sourceControls = {txtVantrel, cmdStart,  cmdBrowse,
                                                             cmdPreview, optUse[0], optUse[1]};
    for (QWidget *control : sourceControls)
        control->setEnabled(false);
    cmdStop->setEnabled(true);
    showRunCaption();
    mnuStartStop->setText(stopMenuCaption());
    showTips();
}

void Form1::showRunCaption()
{
    if (!m_run->isRunning())
        return;
    const QString state = m_run->isPaused() ? pausedCaption() : caption(true);
    setWindowTitle(m_run->source() == Source::File ? state + QStringLiteral(" [") + m_run->textFile() + u']'
                                                   : state);
}

void Form1::showTips()
{
    // Said where the user looks after pressing Start, in place of the tips, until the next Start;
    // no box to dismiss.
    QString why;
    switch (m_run->startFailureKind()) {
    case RunController::Failure::None: {
        // Blanks where the user expects characters: which ones, in a short line.
        const QString &missing = m_run->missingGlyphs();
        if (missing.isEmpty()) {
            why = TipsCaption();
        } else {
            // A few, a space apart, so that the label wraps between them.
            constexpr int Shown = 8;
            QStringList characters;
            for (const char32_t c : missing.toUcs4()) {
                if (characters.size() == Shown) {
                    characters.append(QStringLiteral("\u2026"));
                    break;
                }
                characters.append(QStringView(QChar::fromUcs4(c)).toString());
            }
            why = tr("No glyphs for: %1").arg(characters.join(u' '));
        }
        break;
    }
    case RunController::Failure::TextFileGone:
        why = tr("Stopped: the text file is gone.");
        break;
    case RunController::Failure::TextFileUnreadable:
        if (m_run->failedAtPassEnd()) {
            why = tr("Stopped: the text file cannot be read.");
            break;
        }
        why = tr("Start failed: the text file cannot be read.");
        break;
    case RunController::Failure::NoTextFile:
        why = tr("Start failed: no text file is chosen.");
        break;
    case RunController::Failure::TextNotPrepared:
        why = tr("Start failed: the text could not be prepared.");
        break;
    case RunController::Failure::NoBlankGlyph:
        why = tr("Start failed: the picture folder has no space.bmp.");
        break;
    }
    Label1->setText(why);
}

void Form1::cmdStop_Click()
{
    // Stop may come when already stopped; the controls show it all the same.
    if (m_run->isRunning())
        m_run->stop();
    else
        showStopped();
}

void Form1::showStopped()
{
    const bool file = m_run->source() == Source::File;
    txtVantrel->setEnabled(!file);
    cmdBrowse->setEnabled(file);
    cmdPreview->setEnabled(file);
    cmdStart->setEnabled(true);
    optUse[0]->setEnabled(true);
    optUse[1]->setEnabled(true);
    cmdStop->setEnabled(false);
    setWindowTitle(caption(false));
    mnuStartStop->setText(startMenuCaption());
}

void Form1::optUse_Click(int index)
{
    m_run->setSource(index == 0 ? Source::File : Source::Text);
}

void Form1::keepTabStopOnCheckedOption()
{
    // Tab stops at the checked option only; the arrow keys move between the options.
    for (QRadioButton *option : optUse)
        option->setFocusPolicy(option->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
}

void Form1::showSourceChoice(Source source)
{
    const bool file = source == Source::File;
    {
        // Checking one option unchecks the other; neither hands the choice back.
        const QSignalBlocker blockFile(optUse[0]);
        const QSignalBlocker blockText(optUse[1]);
        optUse[file ? 0 : 1]->setChecked(true);
    }
    keepTabStopOnCheckedOption();
    cmdBrowse->setEnabled(file);
    cmdPreview->setEnabled(file);
    txtVantrel->setEnabled(!file);
    mnuSwitchToFile->setChecked(file);
    mnuSwitchToText->setChecked(!file);
    mnuFileOptions->menuAction()->setEnabled(file);
    mnuTextOptions->menuAction()->setEnabled(!file);
}

void Form1::selectSpeed(int index)
{
    if (cboSpeed->currentIndex() == index)
        cboSpeed_Click();
    else
        cboSpeed->setCurrentIndex(index);
}

void Form1::cboSpeed_Click()
{
    const int index = cboSpeed->currentIndex();
    if (index < 0)
        return;
    const QScopedValueRollback fromList(m_speedFromList, true);
    m_run->setSpeed(index);
}

void Form1::showSpeed(int index)
{
    {
        const QSignalBlocker block(cboSpeed);
        cboSpeed->setCurrentIndex(index);
    }
    // A speed chosen anywhere but in the list moves the menu's check mark, as the menu's own does.
    if (!m_speedFromList) {
        for (std::size_t i = 0; i < mnuSpeed.size(); ++i)
            mnuSpeed[i]->setChecked(int(i) == index);
    }
}

void Form1::showTypedText(const QString &text)
{
    // What the box says already is left as it is, with the cursor where the user has it.
    if (txtVantrel->toPlainText() == text)
        return;
    const QSignalBlocker block(txtVantrel);
    // Kept whole where it can be, a word takes time to lay out that grows with the square of its
    // length: a long text with no space in it (a script's string of one letter, a long address)
    // would hold the banner's frames and requests for seconds. Such a text is broken anywhere.
    const QTextOption::WrapMode wrap =
        hasLongWord(text) ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
    if (txtVantrel->wordWrapMode() != wrap) {
        // Emptied first: a new way of wrapping lays out again what the box holds.
        txtVantrel->clear();
        txtVantrel->setWordWrapMode(wrap);
    }
    txtVantrel->setPlainText(text);
}

void Form1::showTextFile(const QString &path)
{
    txtFile->setText(path);
    if (!path.isEmpty() && !m_run->isRunning())
        cmdStart->setEnabled(true);
}

void Form1::cmdBrowse_Click()
{
    chooseTextFile();
}

void Form1::chooseTextFile()
{
    if (const std::optional<QString> path = m_chooser->chooseTextFile(this))
        m_run->setTextFile(*path);
}

void Form1::cmdPreview_Click()
{
    ShowPreview(this, m_run->textFile());
}

void Form1::cmdAbout_Click()
{
    ShowAbout(this);
}

void Form1::cmdBrowseP_Click()
{
    choosePictureFolder({});
}

void Form1::choosePictureFolder(const QString &reason)
{
    frmPicPath chooser([this](const QString &folder) { m_run->setPictureFolder(folder); }, m_settings, this);
    if (!reason.isEmpty())
        chooser.setReason(reason);
    chooser.exec();
}

void Form1::cmdClose_Click()
{
    close();
}

QString Form1::caption(bool running) const
{
    // The default instance keeps the captions as they always were; another names itself.
    if (m_instanceName.isEmpty())
        return running ? tr("Vantrel - Running") : tr("Vantrel - Stopped");
    return (running ? tr("Vantrel [%1] - Running") : tr("Vantrel [%1] - Stopped")).arg(m_instanceName);
}

QString Form1::pausedCaption() const
{
    if (m_instanceName.isEmpty())
        return tr("Vantrel - Paused");
    return tr("Vantrel [%1] - Paused").arg(m_instanceName);
}

void Form1::setInstanceName(const QString &name)
{
    m_instanceName = name;
    setWindowTitle(caption(false));
    showRunCaption();
}

void Form1::setPlacement(const Placement &placement)
{
    m_placer->setPlacement(placement);
}

const Form1::Placement &Form1::placement() const
{
    return m_placer->placement();
}

void Form1::setOtherWindows(const QList<QRect> &others)
{
    m_placer->setOtherWindows(others);
}

void Form1::showDocked()
{
    if (!m_compact)
        Shrink();
    showCellTips();
    if (!mnuPopUp->actions().contains(mnuUndock))
        mnuPopUp->insertAction(mnuChangeSpeed->menuAction(), mnuUndock);
}

void Form1::fitRowToPlace()
{
    if (m_fillRow)
        m_run->setCellCount(cellsToFill(m_run->zoom()));
    // A strip docked at an edge spans it or stands along it at the size it has there.
    if (isDocked())
        fitToRow();
}

void Form1::showUndocked()
{
    mnuPopUp->removeAction(mnuUndock);
    showCellTips();
}

void Form1::Undock()
{
    if (isDocked())
        setPlacement(Placement::at(outerGeometry().topLeft()));
}

void Form1::showCellTips()
{
    const QString tip = !m_compact ? QString() : isDocked() ? dockedTip() : restoreTip();
    for (int i = 0; i < picVantrel->cellCount(); ++i)
        picVantrel->setCellToolTip(i, tip);
}

void Form1::setOnTop(bool on)
{
    m_placer->setOnTop(on);
}

bool Form1::isOnTop() const
{
    return m_placer->isOnTop();
}

bool Form1::isDocked() const
{
    return m_placer->isDocked();
}

void Form1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_frameWanted && windowHandle()) {
        windowHandle()->installEventFilter(this);
        if (windowHandle()->isExposed())
            resumeRowFrames();
    }
    m_placer->shown();
}

void Form1::closeEvent(QCloseEvent *event)
{
    // The program ends with the window: no more frames, and nothing else to do.
    Timer1->stop();
    Timer2->stop();
    event->accept();
}

void Form1::Timer1_Timer()
{
    m_run->tick();
}

void Form1::cmdShrink_Click()
{
    Shrink();
}

void Form1::Shrink()
{
    // The strip keeps the title bar and exactly the banner row. The controls it leaves out are
    // hidden as well as cut off, so that neither their access keys nor Tab reach them unseen; the
    // keyboard then talks to the window itself (Enter or Escape restores it, the Menu key opens
    // the pop-up menu).
    if (!m_compact) {
        m_focusBeforeShrink = focusWidget();
        for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (!child->isWindow() && child->isVisibleTo(this) && child->y() >= Twips(RowHeight)) {
                child->hide();
                m_hiddenInStrip.append(child);
            }
        }
        setFocus(Qt::OtherFocusReason);
    }
    m_compact = true;
    fitToRow();
    showCellTips();
}

void Form1::Restore()
{
    // A docked strip is a window again once restored.
    m_placer->endDocking();
    // The work area of the monitor the strip is on, taken before it grows down onto another one.
    const QRect area = m_placer->workArea();
    const bool wasCompact = std::exchange(m_compact, false);
    fitToRow();
    showCellTips();
    if (wasCompact) {
        for (const QPointer<QWidget> &control : std::exchange(m_hiddenInStrip, {}))
            if (control)
                control->show();
        if (m_focusBeforeShrink && m_focusBeforeShrink->isEnabled())
            m_focusBeforeShrink->setFocus(Qt::OtherFocusReason);
        else
            focusNextChild();
    }
    m_placer->liftInto(area);
}

void Form1::setRowCells(int cells)
{
    m_fillRow = false;
    m_run->setCellCount(cells);
}

void Form1::fillRowCells()
{
    m_fillRow = true;
    m_run->setCellCount(cellsToFill(m_run->zoom()));
    fitToRow();
}

void Form1::setMotion(RunController::Motion motion)
{
    m_run->setMotion(motion);
}

void Form1::setPixelsPerSecond(int pixels)
{
    m_run->setPixelsPerSecond(pixels);
}

void Form1::requestRowFrame()
{
    QWindow *window = windowHandle();
    if (window && isVisible() && !isMinimized() && window->isExposed()) {
        // The window may be a new one since the last frame (its flags changed).
        window->installEventFilter(this);
        m_frameRequested = true;
        window->requestUpdate();
        return;
    }
    // The row is followed elsewhere (a sign, a page) and so still seen: frames at about the rate a
    // display gives them.
    if (m_rowTap->isWatched()) {
        QTimer::singleShot(HiddenFrameMs, Qt::PreciseTimer, m_run.get(), &RunController::frame);
        return;
    }
    // Nothing of the row can be seen: no frames until the window is shown or exposed again, or
    // someone follows the row, and the row goes on from where it stood.
    m_frameWanted = true;
    if (window)
        window->installEventFilter(this);
}

void Form1::resumeRowFrames()
{
    if (std::exchange(m_frameWanted, false))
        QTimer::singleShot(0, m_run.get(), &RunController::frame);
}

bool Form1::eventFilter(QObject *watched, QEvent *event)
{
    // The display's frame for the row: the row paints itself within it, and nothing else of the
    // window needs repainting for it.
    if (event->type() == QEvent::UpdateRequest && watched == windowHandle() && m_frameRequested) {
        m_frameRequested = false;
        m_run->frame();
        return true;
    }
    if (event->type() == QEvent::Expose && watched == windowHandle() && windowHandle()->isExposed())
        resumeRowFrames();
    return QWidget::eventFilter(watched, event);
}

void Form1::setRowZoom(int zoom)
{
    m_run->setZoom(zoom);
    // The width the row fills holds fewer cells of a larger zoom: both are taken at the same pass.
    if (m_fillRow)
        m_run->setCellCount(cellsToFill(m_run->zoom()));
}

int Form1::cellsToFill(int zoom) const
{
    const QScreen *screen = m_placer->screen();
    const bool docked = isDocked();
    const int pitch = Twips(CellWidth) * zoom;
    // A window holds whole cells; a docked strip spans its edge, its last cell cut off there.
    const int cells = docked ? (screen->geometry().width() + pitch - 1) / pitch
                             : screen->availableGeometry().width() / pitch;
    return std::clamp(cells, 1, int(CellRow::MaxCellCount));
}

void Form1::fitToRow()
{
    const int zoom = picVantrel->zoom();
    const int pitch = Twips(CellWidth) * zoom;
    int rowWidth = pitch * m_run->shownCellCount();
    const int rowHeight = Twips(RowHeight) * zoom;
    // A docked strip that fills its edge spans it to the last pixel: its last cell, cut off at the
    // edge, shows what part of a glyph fits, as a sign's edge does.
    const bool spanning = m_fillRow && isDocked();
    if (spanning)
        rowWidth = m_placer->screen()->geometry().width();
    picVantrel->setCellPitch(pitch);
    picVantrel->setGeometry(0, 0, rowWidth, rowHeight);
    // The controls keep their places relative to the row's bottom edge.
    const int shift = rowHeight - Twips(RowHeight);
    if (shift != m_controlsShift) {
        for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (child != picVantrel && !child->isWindow())
                child->move(child->x(), child->y() + shift - m_controlsShift);
        }
        m_controlsShift = shift;
    }
    setFixedSize(m_compact ? rowWidth : std::max(Twips(ClientWidth), rowWidth),
                 m_compact ? rowHeight : Twips(ClientHeight) + shift);
    // Cells the row took since are told what a click on them does, as the others are.
    showCellTips();
}

void Form1::rowCellsChanged()
{
    fitToRow();
    m_placer->sizeChanged();
}

void Form1::picVantrel_Click(int)
{
    // A dock stays put under a stray click; its menu restores or undocks it.
    if (!isDocked())
        Restore();
}

void Form1::picVantrel_MouseDown(int, const QPoint &globalPos)
{
    if (m_compact)
        mnuPopUp->exec(globalPos);
}

void Form1::popUpAtBanner()
{
    const QRect first = picVantrel->cellRect(0);
    mnuPopUp->exec(picVantrel->mapToGlobal(first.bottomLeft() + QPoint(0, 1)));
}

void Form1::keyPressEvent(QKeyEvent *event)
{
    if (m_compact) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            // The keys that stand for a click on the strip, and leave a dock docked as it does.
            if ((event->modifiers() & ~Qt::KeypadModifier) || isDocked())
                break;
            Restore();
            return;
        case Qt::Key_F10:
            // Shift+F10 is the other key for a context menu; the Menu key arrives as one.
            if (event->modifiers() != Qt::ShiftModifier)
                break;
            popUpAtBanner();
            return;
        default:
            break;
        }
    }
    QWidget::keyPressEvent(event);
}

void Form1::contextMenuEvent(QContextMenuEvent *event)
{
    // The mouse opens the menu on the button's press; only the keyboard's request is taken here.
    if (m_compact && event->reason() == QContextMenuEvent::Keyboard) {
        popUpAtBanner();
        return;
    }
    event->ignore();
}

QRect Form1::outerGeometry() const
{
    return m_placer->outerGeometry();
}

void Form1::Timer2_Timer()
{
    m_placer->keepOnScreens();
    if (m_run->isRunning())
        return;
    if (m_run->source() == Source::Text)
        cmdStart->setEnabled(true);
    else if (m_run->textFile().isEmpty())
        cmdStart->setEnabled(false);
}

void Form1::mnuStartStop_Click()
{
    if (m_run->isRunning())
        cmdStop_Click();
    else
        cmdStart_Click();
}

void Form1::mnuSpeed_Click(int index)
{
    // The list and the check marks follow.
    m_run->setSpeed(index);
}

void Form1::mnuSwitchToText_Click()
{
    // While running: stopped, switched and started again.
    m_run->setSource(Source::Text);
}

void Form1::mnuSwitchToFile_Click()
{
    m_run->setSource(Source::File);
}

void Form1::mnuEditText_Click()
{
    m_run->whileStopped([this] {
        if (const std::optional<QString> text = EditText(this, m_run->typedText()))
            m_run->setTypedText(*text);
    });
}

void Form1::mnuFileBrowse_Click()
{
    // Started again whether or not a file was chosen.
    m_run->whileStopped([this] { chooseTextFile(); });
}

void Form1::mnuFilePreview_Click()
{
    cmdPreview_Click();
}
