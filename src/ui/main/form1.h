// SPDX-License-Identifier: MIT
#pragma once

#include "banner/rowtap.h"
#include "run/runcontroller.h"
#include "ui/main/glyphrow.h"
#include "ui/main/windowplacer.h"

#include <QPointer>
#include <QWidget>

#include <array>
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
// folder, and the commands that run the banner. The run itself is its controller's: the window's
// handlers hand the user's choices to it, and the controls follow what it announces. The window
// keeps what is the window's alone: which controls are enabled when, the captions and check marks,
// the compact strip, the watchdog and the dialogs. Where the window stands, docked or on top, is its
// placer's (WindowPlacer), which the procedures that move the window ask.
class Form1 : public QWidget
{
    Q_OBJECT

public:
    // The speed list's and the menu's entries, one for each of the run's speeds.
    struct Speed
    {
        // Source texts of translations in the Form1 context.
        const char *listEntry;
        const char *menuEntry;
    };
    static constexpr std::array<Speed, RunController::SpeedCount> Speeds = {{
        {QT_TRANSLATE_NOOP("Form1", "0  Slowest"), QT_TRANSLATE_NOOP("Form1", "&0  Slowest")},
        {"1", "&1"},
        {"2", "&2"},
        {QT_TRANSLATE_NOOP("Form1", "3  Default"), QT_TRANSLATE_NOOP("Form1", "&3  Default")},
        {"4", "&4"},
        {"5", "&5"},
        {QT_TRANSLATE_NOOP("Form1", "6  Fastest"), QT_TRANSLATE_NOOP("Form1", "&6  Fastest")},
    }};
    static constexpr int DefaultSpeedIndex = RunController::DefaultSpeed;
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

    // The banner's run, which the window shows and hands the user's commands to.
    RunController &run() { return *m_run; }
    const RunController &run() const { return *m_run; }
    // The row as the run draws it, for those who follow its frames.
    RowTap &rowTap() { return *m_rowTap; }
    bool isCompact() const { return m_compact; }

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
    TickTimer *Timer1;    // the run's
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
    // Only in the menu of a docked strip, after mnuRestore.
    QAction *mnuUndock;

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

    // The compact strip and the whole window, whoever asks for them.
    void Shrink();
    void Restore();
    // A docked strip gives its space back and stays where it is, as a compact window of its own.
    void Undock();

public:
    // Where the window stands, as its placer has it (windowplacer.h). A click leaves a docked strip
    // docked; Restore and Undock end the docking.
    using Placement = WindowPlacer::Placement;
    void setPlacement(const Placement &placement);
    const Placement &placement() const;
    // Frames of other banners' windows, as they stood when this one started.
    void setOtherWindows(const QList<QRect> &others);
    // Above other windows (a docked strip always is).
    void setOnTop(bool on);
    bool isOnTop() const;
    bool isDocked() const;
    // The row's cells: a number from 1 to 1,000, or as many as the monitor's work area holds across
    // (a docked strip: its edge, which the row then spans exactly). A running banner takes them
    // when its next pass begins.
    void setRowCells(int cells);
    void fillRowCells();
    // The row shown zoom times its natural size (1 to 8), sharp; the controls below it move down
    // with it. A running banner takes it when its next pass begins.
    void setRowZoom(int zoom);
    // Step or smooth motion, and smooth motion's pixels a second (0: as the speed says).
    void setMotion(RunController::Motion motion);
    void setPixelsPerSecond(int pixels);
    bool fillsRow() const { return m_fillRow; }
    // Named in the title, unless it is the default instance (empty).
    void setInstanceName(const QString &name);
    QRect outerGeometry() const;
    WindowPlacer &placer() { return *m_placer; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    // The controls and the pop-up menu as their tables lay them out (form1controls.cpp).
    void buildControls();
    void buildMenu();
    void connectHandlers();
    // The controls following the run.
    void followRun();
    void showRunning();
    void showStopped();
    // The tips, or in their place why the banner failed, or which characters it has no glyph for.
    void showTips();
    // The caption of a running banner, paused or not.
    void showRunCaption();
    void showSourceChoice(Source source);
    void showTypedText(const QString &text);
    void showTextFile(const QString &path);
    void showSpeed(int index);
    // The pop-up menu opened from the keyboard, at the banner.
    void popUpAtBanner();
    // One tab stop for the source options: the checked one, as in any group of options.
    void keepTabStopOnCheckedOption();
    void chooseTextFile();
    // The chooser, saying why it opens where there is a reason.
    void choosePictureFolder(const QString &reason);
    QString caption(bool running) const;
    QString pausedCaption() const;
    // The window as its placer docks it and lets it go: the strip, its menu and its tips.
    void showDocked();
    void showUndocked();
    // The row's cells for the place the window goes to: as many as fill its monitor or its edge.
    void fitRowToPlace();
    // The cells' tips for the strip as it is: how to restore it, or, docked, where its commands are.
    void showCellTips();
    // The row takes the width of its cells, and the window that of the row where it is wider than
    // the controls; the compact strip is exactly the row.
    void fitToRow();
    // A new width of the row: the window fits it and a docked strip is placed again.
    void rowCellsChanged();
    int cellsToFill(int zoom) const;
    // Smooth motion's next frame, from the display where the row can be seen; where it cannot, none
    // until it can again.
    void requestRowFrame();
    void resumeRowFrames();

    Settings &m_settings;
    std::unique_ptr<TextFileChooser> m_chooser;
    // Declared after the row's owner, the window, so that it goes first: the row outlives it.
    std::unique_ptr<RowTap> m_rowTap; // wraps picVantrel; outlives the run, which draws into it
    std::unique_ptr<RunController> m_run;
    // While the speed list hands its choice over: the menu's check marks stay where they are.
    bool m_speedFromList = false;
    bool m_compact = false;
    WindowPlacer *m_placer; // a child of the window
    QString m_instanceName;
    QPointer<QWidget> m_focusBeforeShrink;
    QList<QPointer<QWidget>> m_hiddenInStrip; // the controls below the row, while compact
    bool m_fillRow = false;                   // the row's cells follow the width of its monitor or edge
    int m_controlsShift = 0;       // how far the controls stand below their places, for a zoomed row
    bool m_frameRequested = false; // a frame asked of the window's display, not yet come
    bool m_frameWanted = false;    // a frame held back while nothing of the window can be seen
    static constexpr int HiddenFrameMs = 16; // between frames of a row followed while its window is hidden
};
