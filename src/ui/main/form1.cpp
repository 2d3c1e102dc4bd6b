#include "ui/main/form1.h"

#include "settings/settings.h"
#include "ui/dialogs/aboutbox.h"
#include "ui/dialogs/captions.h"
#include "ui/dialogs/classicfont.h"
#include "ui/dialogs/frmedittext.h"
#include "ui/dialogs/frmpicpath.h"
#include "ui/dialogs/frmpreview.h"
#include "ui/dialogs/textfilechooser.h"
#include "ui/dialogs/wraplabel.h"
#include "ui/main/linecontrol.h"

#include <QActionGroup>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>

namespace {

const QString StoppedCaption = QStringLiteral("Vantrel - Stopped");
const QString RunningCaption = QStringLiteral("Vantrel - Running");
const QString StartMenuCaption = QStringLiteral("&Start Vantrel");
const QString StopMenuCaption = QStringLiteral("Sto&p Vantrel");
const QString RestoreTip = QStringLiteral("Click to restore window.");

template<typename W>
W *place(W *widget, int left, int top, int width, int height)
{
    widget->setGeometry(TwipsRect(left, top, width, height));
    return widget;
}

QPushButton *button(QWidget *parent, const QString &caption, const QString &name)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setFont(ButtonFont());
    b->setAutoDefault(false);
    return b;
}

QLabel *label(QWidget *parent, const QString &caption, const QString &name)
{
    auto *l = new QLabel(caption, parent);
    l->setObjectName(name);
    l->setFont(LabelFont());
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
}

QLineEdit *readOnlyField(QWidget *parent, const QString &name)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setReadOnly(true);
    return field;
}

} // namespace

Form1::Form1(Settings &settings, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint)
    , m_settings(settings)
    , m_chooser(std::make_unique<DialogTextFileChooser>())
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(StoppedCaption);
    setFixedSize(Twips(ClientWidth), Twips(ClientHeight));
    buildControls();
    buildMenu();

    m_row = std::make_unique<GlyphCellRow>(picVantrel);
    m_banner = std::make_unique<Banner>(
        m_state, *m_row, [this] { return txtPicPath->text(); }, [this] { return PrepareText(); });

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // At the fastest speed 1 ms must mean 1 ms, not the coarse timer's 5 % slack.
    Timer1->setTimerType(Qt::PreciseTimer);
    connect(Timer1, &QTimer::timeout, this, &Form1::Timer1_Timer);
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(WatchdogInterval);
    connect(Timer2, &QTimer::timeout, this, &Form1::Timer2_Timer);
}

Form1::~Form1() = default;

void Form1::setTextFileChooser(std::unique_ptr<TextFileChooser> chooser)
{
    m_chooser = std::move(chooser);
}

void Form1::buildControls()
{
    for (int i = 0; i < CellRow::CellCount; ++i) {
        auto *cell = new GlyphCell(this);
        cell->setObjectName(QStringLiteral("picVantrel%1").arg(i));
        place(cell, CellWidth * i, 0, CellWidth, RowHeight);
        connect(cell, &GlyphCell::clicked, this, &Form1::picVantrel_Click);
        connect(cell, &GlyphCell::rightPressed, this, &Form1::picVantrel_MouseDown);
        picVantrel[static_cast<std::size_t>(i)] = cell;
    }

    lblUse = place(label(this, QStringLiteral("Use:"), QStringLiteral("lblUse")), 0, 480, 372, 252);
    auto *sourceGroup = new QButtonGroup(this);
    const QString sourceCaptions[] = {QStringLiteral("&File"), QStringLiteral("Te&xt")};
    const int sourceTops[] = {480, 960};
    const int sourceWidths[] = {612, 732};
    for (int i = 0; i < 2; ++i) {
        auto *option = new QRadioButton(sourceCaptions[i], this);
        option->setObjectName(QStringLiteral("optUse%1").arg(i));
        option->setFont(LabelFont());
        place(option, 480, sourceTops[i], sourceWidths[i], 252);
        sourceGroup->addButton(option, i);
        optUse[static_cast<std::size_t>(i)] = option;
    }
    optUse[1]->setChecked(true);
    connect(sourceGroup, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            optUse_Click(id);
    });

    txtFile = place(readOnlyField(this, QStringLiteral("txtFile")), 1200, 480, 3132, 288);
    cmdBrowse =
        place(button(this, QStringLiteral("&Browse..."), QStringLiteral("cmdBrowse")), 4440, 480, 1452, 252);
    cmdBrowse->setEnabled(false);
    connect(cmdBrowse, &QPushButton::clicked, this, &Form1::cmdBrowse_Click);
    cmdPreview =
        place(button(this, QStringLiteral("&Preview"), QStringLiteral("cmdPreview")), 4440, 840, 1452, 252);
    cmdPreview->setEnabled(false);
    connect(cmdPreview, &QPushButton::clicked, this, &Form1::cmdPreview_Click);

    // A stepped separator under the file row that passes beneath the Preview button.
    Line1 = new LineControl(0, 840, 4320, 840, this);
    Line2 = new LineControl(4320, 1145, 4320, 840, this);
    Line3 = new LineControl(6000, 1145, 4320, 1145, this);
    Line1->setObjectName(QStringLiteral("Line1"));
    Line2->setObjectName(QStringLiteral("Line2"));
    Line3->setObjectName(QStringLiteral("Line3"));

    lblVantrelText = place(label(this, QStringLiteral("Vantrel &Text:"), QStringLiteral("lblVantrelText")), 0,
                           1200, 1212, 252);
    txtVantrel = place(new QPlainTextEdit(this), 1200, 1200, 4692, 1212);
    txtVantrel->setObjectName(QStringLiteral("txtVantrel"));
    txtVantrel->setToolTip(QStringLiteral("Enter the text for your vantrel here."));
    txtVantrel->setTabChangesFocus(true);
    lblVantrelText->setBuddy(txtVantrel);
    Label1 = place(new WrapLabel(TipsCaption(), this), 0, 1440, 1332, 972);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(LabelFont());

    lblVantrelSpeed = place(label(this, QStringLiteral("Vantrel Sp&eed:"), QStringLiteral("lblVantrelSpeed")),
                            0, 2520, 1452, 252);
    cboSpeed = place(new QComboBox(this), 1440, 2520, 1572, 288);
    cboSpeed->setObjectName(QStringLiteral("cboSpeed"));
    cboSpeed->setEditable(false);
    cboSpeed->setToolTip(QStringLiteral("Select your vantrel speed here."));
    for (const Speed &speed : Speeds)
        cboSpeed->addItem(QString::fromUtf16(speed.listEntry));
    lblVantrelSpeed->setBuddy(cboSpeed);
    connect(cboSpeed, &QComboBox::currentIndexChanged, this, &Form1::cboSpeed_Click);
    cmdAbout = place(button(this, QStringLiteral("&About Vantrel..."), QStringLiteral("cmdAbout")), 3120,
                     2520, 2772, 252);
    connect(cmdAbout, &QPushButton::clicked, this, &Form1::cmdAbout_Click);

    lblPicPath =
        place(label(this, QStringLiteral("Picture Path:"), QStringLiteral("lblPicPath")), 0, 2880, 1092, 252);
    txtPicPath = place(readOnlyField(this, QStringLiteral("txtPicPath")), 1200, 2880, 3132, 288);
    cmdBrowseP = place(button(this, QStringLiteral("B&rowse..."), QStringLiteral("cmdBrowseP")), 4440, 2880,
                       1452, 252);
    connect(cmdBrowseP, &QPushButton::clicked, this, &Form1::cmdBrowseP_Click);

    cmdStart = place(button(this, QStringLiteral("&Start"), QStringLiteral("cmdStart")), 0, 3360, 1212, 372);
    cmdStart->setToolTip(QStringLiteral("Start the vantrel."));
    connect(cmdStart, &QPushButton::clicked, this, &Form1::cmdStart_Click);
    cmdStop = place(button(this, QStringLiteral("Sto&p"), QStringLiteral("cmdStop")), 1560, 3360, 1212, 372);
    cmdStop->setToolTip(QStringLiteral("Stop the vantrel."));
    cmdStop->setEnabled(false);
    connect(cmdStop, &QPushButton::clicked, this, &Form1::cmdStop_Click);
    cmdShrink =
        place(button(this, QStringLiteral("Shrin&k"), QStringLiteral("cmdShrink")), 3120, 3360, 1212, 372);
    cmdShrink->setToolTip(QStringLiteral("Shrink the window. (Click on the vantrel to restore)"));
    connect(cmdShrink, &QPushButton::clicked, this, &Form1::cmdShrink_Click);
    cmdClose =
        place(button(this, QStringLiteral("&Close"), QStringLiteral("cmdClose")), 4680, 3360, 1212, 372);
    cmdClose->setToolTip(QStringLiteral("Close this window."));
    connect(cmdClose, &QPushButton::clicked, this, &Form1::cmdClose_Click);

    // Tab order follows the layout, top to bottom, left to right.
    QWidget *order[] = {optUse[0], txtFile,    cmdBrowse,  cmdPreview, optUse[1], txtVantrel, cboSpeed,
                        cmdAbout,  txtPicPath, cmdBrowseP, cmdStart,   cmdStop,   cmdShrink,  cmdClose};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void Form1::buildMenu()
{
    mnuPopUp = new QMenu(QStringLiteral("Pop-Up"), this);
    mnuPopUp->setObjectName(QStringLiteral("mnuPopUp"));
    auto action = [](QMenu *menu, const QString &caption, const QString &name) {
        QAction *a = menu->addAction(caption);
        a->setObjectName(name);
        return a;
    };
    auto subMenu = [](QMenu *menu, const QString &caption, const QString &name) {
        QMenu *sub = menu->addMenu(caption);
        sub->setObjectName(name);
        sub->menuAction()->setObjectName(name);
        return sub;
    };

    mnuStartStop = action(mnuPopUp, StartMenuCaption, QStringLiteral("mnuStartStop"));
    connect(mnuStartStop, &QAction::triggered, this, &Form1::mnuStartStop_Click);
    mnuRestore = action(mnuPopUp, QStringLiteral("&Restore Window"), QStringLiteral("mnuRestore"));
    connect(mnuRestore, &QAction::triggered, this, &Form1::Restore);

    mnuChangeSpeed = subMenu(mnuPopUp, QStringLiteral("Change Sp&eed..."), QStringLiteral("mnuChangeSpeed"));
    auto *speedGroup = new QActionGroup(this);
    for (std::size_t i = 0; i < Speeds.size(); ++i) {
        QAction *speed = action(mnuChangeSpeed, QString::fromUtf16(Speeds[i].menuEntry),
                                QStringLiteral("mnuSpeed%1").arg(i));
        speed->setCheckable(true);
        speedGroup->addAction(speed);
        connect(speed, &QAction::triggered, this, [this, i] { mnuSpeed_Click(int(i)); });
        mnuSpeed[i] = speed;
    }
    mnuSpeed[DefaultSpeedIndex]->setChecked(true);

    mnuUse = subMenu(mnuPopUp, QStringLiteral("&Use..."), QStringLiteral("mnuUse"));
    mnuSwitchToText = action(mnuUse, QStringLiteral("&Text"), QStringLiteral("mnuSwitchToText"));
    mnuSwitchToText->setCheckable(true);
    mnuSwitchToText->setChecked(true);
    connect(mnuSwitchToText, &QAction::triggered, this, &Form1::mnuSwitchToText_Click);
    mnuTextOptions = subMenu(mnuUse, QStringLiteral("Text &Options"), QStringLiteral("mnuTextOptions"));
    mnuEditText = action(mnuTextOptions, QStringLiteral("&Edit Text..."), QStringLiteral("mnuEditText"));
    connect(mnuEditText, &QAction::triggered, this, &Form1::mnuEditText_Click);
    mnuSwitchToFile = action(mnuUse, QStringLiteral("&File"), QStringLiteral("mnuSwitchToFile"));
    mnuSwitchToFile->setCheckable(true);
    connect(mnuSwitchToFile, &QAction::triggered, this, &Form1::mnuSwitchToFile_Click);
    mnuFileOptions = subMenu(mnuUse, QStringLiteral("File O&ptions"), QStringLiteral("mnuFileOptions"));
    mnuFileOptions->menuAction()->setEnabled(false);
    mnuFileBrowse = action(mnuFileOptions, QStringLiteral("&Browse..."), QStringLiteral("mnuFileBrowse"));
    connect(mnuFileBrowse, &QAction::triggered, this, &Form1::mnuFileBrowse_Click);
    mnuFilePreview = action(mnuFileOptions, QStringLiteral("&Preview..."), QStringLiteral("mnuFilePreview"));
    connect(mnuFilePreview, &QAction::triggered, this, &Form1::mnuFilePreview_Click);

    mnuClose = action(mnuPopUp, QStringLiteral("&Close"), QStringLiteral("mnuClose"));
    connect(mnuClose, &QAction::triggered, this, &Form1::cmdClose_Click);
}

bool Form1::Load()
{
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

    if (m_banner->Start() != Banner::StartResult::Started) {
        cmdStop_Click();
        return;
    }
    setWindowTitle(fileSource() ? RunningCaption + QStringLiteral(" [") + txtFile->text() + u']'
                                : RunningCaption);
    mnuStartStop->setText(StopMenuCaption);
    Timer1->setInterval(m_state.speed);
    Timer1->start();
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
    setWindowTitle(StoppedCaption);
    mnuStartStop->setText(StartMenuCaption);
}

void Form1::optUse_Click(int index)
{
    showSourceChoice(index == 0 ? Source::File : Source::Text);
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
    const std::optional<QString> path = m_chooser->chooseTextFile(this);
    if (!path)
        return;
    txtFile->setText(*path);
    if (!txtFile->text().isEmpty())
        cmdStart->setEnabled(true);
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
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QRect outer = outerGeometry();
    outer.moveCenter(screen.center());
    moveOuterTo(outer.topLeft());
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
    if (!m_banner->Tick())
        cmdStop_Click();
}

void Form1::cmdShrink_Click()
{
    Shrink();
}

void Form1::Shrink()
{
    // The strip keeps the title bar and exactly the banner row.
    m_compact = true;
    setFixedSize(Twips(ClientWidth), Twips(RowHeight));
    for (GlyphCell *cell : picVantrel)
        cell->setToolTip(RestoreTip);
}

void Form1::Restore()
{
    m_compact = false;
    setFixedSize(Twips(ClientWidth), Twips(ClientHeight));
    for (GlyphCell *cell : picVantrel)
        cell->setToolTip(QString());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect outer = outerGeometry();
    if (outer.top() + outer.height() > screen.top() + screen.height())
        moveOuterTo({outer.left(), screen.top() + screen.height() - outer.height()});
}

void Form1::picVantrel_Click()
{
    Restore();
}

void Form1::picVantrel_MouseDown(const QPoint &globalPos)
{
    if (m_compact)
        mnuPopUp->exec(globalPos);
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

void Form1::keepOnScreen()
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect outer = outerGeometry();
    const int screenBottom = screen.top() + screen.height();
    const int screenRight = screen.left() + screen.width();
    if (outer.top() < screen.top())
        moveOuterTo({outer.left(), screen.top()});
    else if (outer.top() + outer.height() > screenBottom)
        moveOuterTo({outer.left(), screenBottom - outer.height()});
    else if (outer.left() < screen.left())
        moveOuterTo({screen.left(), outer.top()});
    else if (outer.left() + outer.width() > screenRight)
        moveOuterTo({screenRight - outer.width(), outer.top()});
}

void Form1::Timer2_Timer()
{
    keepOnScreen();
    if (isRunning())
        return;
    if (!fileSource())
        cmdStart->setEnabled(true);
    else if (txtFile->text().isEmpty())
        cmdStart->setEnabled(false);
}

void Form1::mnuStartStop_Click()
{
    if (mnuStartStop->text() == StopMenuCaption)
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
