// SPDX-License-Identifier: MIT
#pragma once

#include "banner/banner.h"
#include "banner/bannerstate.h"
#include "banner/ticktimer.h"
#include "text/preparetext.h"
#include "ui/main/glyphrow.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class LineControl;
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTimer;
class Settings;
class TextFileChooser;
class WrapLabel;

// The main window: the banner row, the controls that choose the text source, speed and picture
// folder, and the commands that run the banner. It owns the banner state, which only the engine
// moves; the engine reads its inputs (the text, the file, the picture folder) from the controls,
// and the dialogs hand their results back by writing them, as the user does.
class Form1 : public QWidget
{
    Q_OBJECT

public:
    struct Speed
    {
        // Source texts of translations in the Form1 context.
        const char *listEntry;
        const char *menuEntry;
        std::int16_t milliseconds;
    };
    static constexpr std::array<Speed, 7> Speeds = {{
        {QT_TRANSLATE_NOOP("Form1", "0  Slowest"), QT_TRANSLATE_NOOP("Form1", "&0  Slowest"), 1000},
        {"1", "&1", 700},
        {"2", "&2", 500},
        {QT_TRANSLATE_NOOP("Form1", "3  Default"), QT_TRANSLATE_NOOP("Form1", "&3  Default"), 300},
        {"4", "&4", 200},
        {"5", "&5", 100},
        {QT_TRANSLATE_NOOP("Form1", "6  Fastest"), QT_TRANSLATE_NOOP("Form1", "&6  Fastest"), 1},
    }};
    static constexpr int DefaultSpeedIndex = 3;
    static constexpr int WatchdogInterval = 500;

    // Window sizes in twips: the client area, the banner row's height, and the outer heights.
    static constexpr int ClientWidth = 6000;
    static constexpr int ClientHeight = 3804;
    static constexpr int RowHeight = 396;
    static constexpr int CellWidth = 300;

    explicit Form1(Settings &settings, QWidget *parent = nullptr);
    ~Form1() override;

    // Start-up, before the window is first shown. False when the program must end: no picture
    // folder is stored and the user cancelled choosing one. A picture folder given here is used for
    // this run instead of the stored one, which is then neither read nor changed.
    bool Load(const std::optional<QString> &pictureFolder = std::nullopt);

    void setTextFileChooser(std::unique_ptr<TextFileChooser> chooser);
    void setClock(Clock clock) { m_clock = std::move(clock); }

    const BannerState &state() const { return m_state; }
    const Banner &banner() const { return *m_banner; }
    bool isCompact() const { return m_compact; }
    bool isRunning() const { return m_banner->isRunning(); }
    bool fileSource() const;
    // Why the last Start returned to the stopped state, in a sentence; empty when it started. The
    // window never shows it: it is for callers that owe theirs an answer.
    const QString &startFailure() const { return m_startFailure; }

    // Controls, by the names the program's documentation uses for them.
    QLabel *lblUse;
    std::array<QRadioButton *, 2> optUse;
    QLineEdit *txtFile;
    QPushButton *cmdBrowse;
    QPushButton *cmdPreview;
    LineControl *Line1;
    LineControl *Line2;
    LineControl *Line3;
    QLabel *lblVantrelText;
    QPlainTextEdit *txtVantrel;
    WrapLabel *Label1;
    QLabel *lblVantrelSpeed;
    QComboBox *cboSpeed;
    QPushButton *cmdAbout;
    QLabel *lblPicPath;
    QLineEdit *txtPicPath;
    QPushButton *cmdBrowseP;
    QPushButton *cmdStart;
    QPushButton *cmdStop;
    QPushButton *cmdShrink;
    QPushButton *cmdClose;
    GlyphRow *picVantrel; // the banner row: its cells picVantrel(0) to picVantrel(19) go by index
    TickTimer *Timer1;
    QTimer *Timer2;

    QMenu *mnuPopUp;
    QAction *mnuStartStop;
    QAction *mnuRestore;
    QMenu *mnuChangeSpeed;
    std::array<QAction *, 7> mnuSpeed;
    QMenu *mnuUse;
    QAction *mnuSwitchToText;
    QMenu *mnuTextOptions;
    QAction *mnuEditText;
    QAction *mnuSwitchToFile;
    QMenu *mnuFileOptions;
    QAction *mnuFileBrowse;
    QAction *mnuFilePreview;
    QAction *mnuClose;

public Q_SLOTS:
    void cmdStart_Click();
    void cmdStop_Click();
    void optUse_Click(int index);
    void cboSpeed_Click();
    void cmdBrowse_Click();
    void cmdPreview_Click();
    void cmdAbout_Click();
    void cmdBrowseP_Click();
    void cmdShrink_Click();
    void cmdClose_Click();
    void picVantrel_Click(int index);
    void picVantrel_MouseDown(int index, const QPoint &globalPos);
    void Timer1_Timer();
    void Timer2_Timer();

    void mnuStartStop_Click();
    void mnuSpeed_Click(int index);
    void mnuSwitchToText_Click();
    void mnuSwitchToFile_Click();
    void mnuEditText_Click();
    void mnuFileBrowse_Click();
    void mnuFilePreview_Click();

    // Selects a speed entry from code; runs the speed selection even when it is already selected.
    void selectSpeed(int index);

    // What a script asks for, done as the user would do it. The typed text, with the Text source
    // selected (as the menu's Text switches to it); a text file, as Browse with the File source
    // chooses it; a picture folder for this run only, as the chooser sets it but not stored.
    void useTypedText(const QString &text);
    void useTextFile(const QString &path);
    void usePictureFolder(const QString &folder);
    void restoreWindow() { Restore(); }

Q_SIGNALS:
    // The banner's run as it happens: Start that succeeded, Stop of a running banner, and each pass
    // as it begins (its prepared text and frame count) and ends (on the frame that restarts it).
    void started();
    void stopped();
    void passStarted(int pass, const QString &text, int frames);
    void passEnded(int pass);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    // The controls and the pop-up menu as their tables lay them out (form1controls.cpp).
    void buildControls();
    void buildMenu();
    void connectHandlers();
    bool PrepareText();
    QString describeFailure(Banner::StartResult result) const;
    void Shrink();
    void Restore();
    // The pop-up menu opened from the keyboard, at the banner.
    void popUpAtBanner();
    // One tab stop for the source options: the checked one, as in any group of options.
    void keepTabStopOnCheckedOption();
    void showSourceChoice(Source source);
    void switchSource(Source source);
    // Runs a command with the banner stopped, and starts it again afterwards if it was running.
    void withBannerStopped(const std::function<void()> &command);
    // Browse's answer: the chosen file becomes the File source's file.
    void takeTextFile(const QString &path);
    void centreOnScreen();
    QRect screenGeometry() const;
    QList<QRect> screenGeometries() const;
    // The work area (without panels) of the monitor outer is on.
    QRect workAreaOf(const QRect &outer) const;
    QRect outerGeometry() const;
    void moveOuterTo(const QPoint &topLeft);

    Settings &m_settings;
    std::unique_ptr<TextFileChooser> m_chooser;
    Clock m_clock = &QDateTime::currentDateTime;
    BannerState m_state;
    std::unique_ptr<Banner> m_banner;
    QString m_startFailure;
    bool m_started = false; // between a Start that succeeded and the next Stop
    bool m_compact = false;
    QPointer<QWidget> m_focusBeforeShrink;
    QList<QPointer<QWidget>> m_hiddenInStrip; // the controls below the row, while compact
    bool m_shownBefore = false;
};
