// SPDX-License-Identifier: MIT
#include "ui/main/form1.h"

#include "settings/settings.h"
#include "ui/dialogs/aboutbox.h"
#include "ui/dialogs/classicfont.h"
#include "ui/dialogs/frmedittext.h"
#include "ui/dialogs/frmpicpath.h"
#include "ui/dialogs/frmpreview.h"
#include "ui/dialogs/textfilechooser.h"
#include "ui/geometry/windowgeometry.h"
#include "ui/main/banneraccessibility.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>

#include <utility>

namespace {

// Looked up when shown, so that they follow the translation installed at start-up.
QString stoppedCaption()
{
    return Form1::tr("Vantrel - Stopped");
}
QString runningCaption()
{
    return Form1::tr("Vantrel - Running");
}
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

} // namespace

Form1::Form1(Settings &settings, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint)
    , m_settings(settings)
    , m_chooser(std::make_unique<DialogTextFileChooser>())
{
    // Before anything asks for the window's accessible interface, which is then kept.
    BannerAccessibility::install();
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(stoppedCaption());
    setFixedSize(Twips(ClientWidth), Twips(ClientHeight));
    buildControls();
    buildMenu();
    connectHandlers();

    m_banner = std::make_unique<Banner>(
        m_state, *picVantrel, [this] { return txtPicPath->text(); }, [this] { return PrepareText(); });
    // Once a pass, not once a frame: a listener hears the whole text, not every step of it.
    connect(this, &Form1::passStarted, this,
            [this](int, const QString &text, int) { BannerAccessibility::showPassText(this, text); });

    // At the fastest speed 1 ms must mean 1 ms: the banner's timer keeps that speed's deadlines
    // itself, and is precise at the others, not the coarse timer's 5 % slack.
    Timer1 = new TickTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    connect(Timer1, &QTimer::timeout, this, &Form1::Timer1_Timer);
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(WatchdogInterval);
    connect(Timer2, &QTimer::timeout, this, &Form1::Timer2_Timer);
}

Form1::~Form1() = default;

void Form1::connectHandlers()
{
    connect(picVantrel, &GlyphRow::clicked, this, &Form1::picVantrel_Click);
    connect(picVantrel, &GlyphRow::rightPressed, this, &Form1::picVantrel_MouseDown);
    for (std::size_t i = 0; i < optUse.size(); ++i) {
        connect(optUse[i], &QRadioButton::toggled, this, [this, i](bool checked) {
            keepTabStopOnCheckedOption();
            if (checked)
                optUse_Click(int(i));
        });
    }
    keepTabStopOnCheckedOption();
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
    if (pictureFolder)
        usePictureFolder(*pictureFolder);
    else
        txtPicPath->setText(m_settings.picPath());
    if (txtPicPath->text().isEmpty()) {
        frmPicPath chooser(*txtPicPath, m_settings, this);
        chooser.exec();
        if (txtPicPath->text().isEmpty())
            return false;
    }
    m_banner->Stop();
    // Without a blank glyph the row simply stays as it is; Start will say no by stopping.
    m_banner->BlankRow();
    selectSpeed(DefaultSpeedIndex);

    centreOnScreen();
    Timer2->start();
    return true;
}

bool Form1::fileSource() const
{
    return optUse[0]->isChecked();
}

bool Form1::PrepareText()
{
    const TextInputs inputs{fileSource() ? Source::File : Source::Text,
                            TypedTextWithCrLf(txtVantrel->toPlainText()), txtFile->text()};
    return ::PrepareText(inputs, m_clock, m_state.vantreltext);
}

void Form1::cmdStart_Click()
{
    const std::initializer_list<QWidget *> sourceControls = {txtVantrel, cmdStart,  cmdBrowse,
                                                             cmdPreview, optUse[0], optUse[1]};
    for (QWidget *control : sourceControls)
        control->setEnabled(false);
    cmdStop->setEnabled(true);

    const Banner::StartResult result = m_banner->Start();
    if (result != Banner::StartResult::Started) {
        m_startFailure = describeFailure(result);
        cmdStop_Click();
        return;
    }
    m_startFailure.clear();
    setWindowTitle(fileSource() ? runningCaption() + QStringLiteral(" [") + txtFile->text() + u']'
                                : runningCaption());
    mnuStartStop->setText(stopMenuCaption());
    Timer1->setInterval(m_state.speed);
    Timer1->start();
    m_started = true;
    Q_EMIT started();
    Q_EMIT passStarted(m_banner->pass(), m_state.vantreltext, m_banner->passFrames());
}

QString Form1::describeFailure(Banner::StartResult result) const
{
    if (result == Banner::StartResult::NoBlankGlyph)
        return QStringLiteral("the picture folder has no readable space.bmp: %1").arg(txtPicPath->text());
    if (!fileSource())
        return QStringLiteral("the text could not be prepared");
    if (txtFile->text().isEmpty())
        return QStringLiteral("no text file is chosen");
    return QStringLiteral("the text file cannot be read: %1").arg(txtFile->text());
}

void Form1::cmdStop_Click()
{
    Timer1->stop();
    Timer1->setInterval(0);
    m_banner->Stop();
    const bool file = fileSource();
    txtVantrel->setEnabled(!file);
    cmdBrowse->setEnabled(file);
    cmdPreview->setEnabled(file);
    cmdStart->setEnabled(true);
    optUse[0]->setEnabled(true);
    optUse[1]->setEnabled(true);
    cmdStop->setEnabled(false);
    setWindowTitle(stoppedCaption());
    mnuStartStop->setText(startMenuCaption());
    if (std::exchange(m_started, false))
        Q_EMIT stopped();
}

void Form1::optUse_Click(int index)
{
    showSourceChoice(index == 0 ? Source::File : Source::Text);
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
    m_state.speed = Speeds[static_cast<std::size_t>(index)].milliseconds;
    if (isRunning())
        Timer1->setInterval(m_state.speed);
}

void Form1::cmdBrowse_Click()
{
    if (const std::optional<QString> path = m_chooser->chooseTextFile(this))
        takeTextFile(*path);
}

void Form1::takeTextFile(const QString &path)
{
    txtFile->setText(path);
    if (!txtFile->text().isEmpty())
        cmdStart->setEnabled(true);
}

void Form1::useTypedText(const QString &text)
{
    // While the Text source runs, the new text shows from the next pass, as the engine reads it.
    txtVantrel->setPlainText(text);
    if (fileSource())
        mnuSwitchToText_Click();
}

void Form1::useTextFile(const QString &path)
{
    withBannerStopped([this, &path] {
        if (!fileSource()) {
            optUse[0]->setChecked(true);
            showSourceChoice(Source::File);
        }
        takeTextFile(QDir::toNativeSeparators(path));
    });
}

void Form1::usePictureFolder(const QString &folder)
{
    txtPicPath->setText(Settings::folderValue(folder));
}

void Form1::cmdPreview_Click()
{
    ShowPreview(this, txtFile->text());
}

void Form1::cmdAbout_Click()
{
    ShowAbout(this);
}

void Form1::cmdBrowseP_Click()
{
    frmPicPath chooser(*txtPicPath, m_settings, this);
    chooser.exec();
}

void Form1::cmdClose_Click()
{
    close();
}

void Form1::centreOnScreen()
{
    moveOuterTo(WindowGeometry::centreOn(outerGeometry(), screenGeometry()));
}

void Form1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_shownBefore)
        return;
    m_shownBefore = true;
    // A window manager adds its frame only after the window is mapped, and the window was centred
    // without it. Centre once more as soon as the frame is known, so the title bar counts too;
    // give up after a moment (no window manager, or one that draws no frame).
    auto *wait = new QTimer(this);
    wait->setInterval(20);
    connect(wait, &QTimer::timeout, this, [this, wait, tries = 0]() mutable {
        const bool framed = frameGeometry() != geometry();
        if (framed)
            centreOnScreen();
        if (framed || ++tries >= 25)
            wait->deleteLater();
    });
    wait->start();
}

void Form1::closeEvent(QCloseEvent *event)
{
    Timer1->stop();
    Timer2->stop();
    event->accept();
}

void Form1::Timer1_Timer()
{
    const int pass = m_banner->pass();
    const bool ok = m_banner->Tick();
    // Only the frame that ends a pass can fail: preparing the next one did.
    if (!ok || m_banner->pass() != pass)
        Q_EMIT passEnded(pass);
    if (!ok)
        cmdStop_Click();
    else if (m_banner->pass() != pass)
        Q_EMIT passStarted(m_banner->pass(), m_state.vantreltext, m_banner->passFrames());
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
    setFixedSize(Twips(ClientWidth), Twips(RowHeight));
    for (int i = 0; i < CellRow::CellCount; ++i)
        picVantrel->setCellToolTip(i, restoreTip());
}

void Form1::Restore()
{
    // The work area of the monitor the strip is on, taken before it grows down onto another one.
    const QRect area = workAreaOf(outerGeometry());
    const bool wasCompact = std::exchange(m_compact, false);
    setFixedSize(Twips(ClientWidth), Twips(ClientHeight));
    for (int i = 0; i < CellRow::CellCount; ++i)
        picVantrel->setCellToolTip(i, QString());
    if (wasCompact) {
        for (const QPointer<QWidget> &control : std::exchange(m_hiddenInStrip, {}))
            if (control)
                control->show();
        if (m_focusBeforeShrink && m_focusBeforeShrink->isEnabled())
            m_focusBeforeShrink->setFocus(Qt::OtherFocusReason);
        else
            focusNextChild();
    }
    if (const std::optional<QPoint> lifted = WindowGeometry::liftIntoScreen(outerGeometry(), area))
        moveOuterTo(*lifted);
}

void Form1::picVantrel_Click(int)
{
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
            if (event->modifiers() & ~Qt::KeypadModifier)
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
    // The frame as the window manager drew it; with no window manager it is the window itself.
    return frameGeometry();
}

void Form1::moveOuterTo(const QPoint &topLeft)
{
    // A top-level widget's position is its frame's top-left corner.
    move(topLeft);
}

QRect Form1::screenGeometry() const
{
    // Where the window first appears: the primary screen, as the first-run chooser does. The whole
    // screen, as for the watchdog.
    return QGuiApplication::primaryScreen()->geometry();
}

namespace {

// Every monitor, the primary first: of two holding equal parts of a window, it wins.
QList<QScreen *> monitors()
{
    QList<QScreen *> screens = QGuiApplication::screens();
    if (QScreen *primary = QGuiApplication::primaryScreen(); screens.removeOne(primary))
        screens.prepend(primary);
    return screens;
}

} // namespace

QList<QRect> Form1::screenGeometries() const
{
    // Whole screens: a window may cover a panel.
    QList<QRect> geometries;
    for (const QScreen *screen : monitors())
        geometries.append(screen->geometry());
    return geometries;
}

QRect Form1::workAreaOf(const QRect &outer) const
{
    const QList<QScreen *> screens = monitors();
    const std::optional<qsizetype> home = WindowGeometry::screenFor(outer, screenGeometries());
    return home ? screens[*home]->availableGeometry() : QGuiApplication::primaryScreen()->availableGeometry();
}

void Form1::Timer2_Timer()
{
    if (const std::optional<QPoint> corrected =
            WindowGeometry::keepOnScreens(outerGeometry(), screenGeometries()))
        moveOuterTo(*corrected);
    if (isRunning())
        return;
    if (!fileSource())
        cmdStart->setEnabled(true);
    else if (txtFile->text().isEmpty())
        cmdStart->setEnabled(false);
}

void Form1::mnuStartStop_Click()
{
    if (mnuStartStop->text() == stopMenuCaption())
        cmdStop_Click();
    else
        cmdStart_Click();
}

void Form1::mnuSpeed_Click(int index)
{
    selectSpeed(index);
    for (std::size_t i = 0; i < mnuSpeed.size(); ++i)
        mnuSpeed[i]->setChecked(int(i) == index);
}

void Form1::withBannerStopped(const std::function<void()> &command)
{
    const bool wasRunning = isRunning();
    if (wasRunning)
        cmdStop_Click();
    command();
    if (wasRunning)
        cmdStart_Click();
}

void Form1::switchSource(Source source)
{
    withBannerStopped([this, source] {
        // Checking one option unchecks the other and runs the source selection.
        optUse[source == Source::File ? 0 : 1]->setChecked(true);
        showSourceChoice(source);
    });
}

void Form1::mnuSwitchToText_Click()
{
    switchSource(Source::Text);
}

void Form1::mnuSwitchToFile_Click()
{
    switchSource(Source::File);
}

void Form1::mnuEditText_Click()
{
    withBannerStopped([this] {
        if (const std::optional<QString> text = EditText(this, txtVantrel->toPlainText()))
            txtVantrel->setPlainText(*text);
    });
}

void Form1::mnuFileBrowse_Click()
{
    withBannerStopped([this] { cmdBrowse_Click(); });
}

void Form1::mnuFilePreview_Click()
{
    cmdPreview_Click();
}
