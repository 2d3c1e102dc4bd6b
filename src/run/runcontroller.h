// SPDX-License-Identifier: MIT
#pragma once

#include "banner/banner.h"
#include "banner/bannerstate.h"
#include "banner/cellrow.h"
#include "banner/smoothmotion.h"
#include "banner/ticktimer.h"
#include "run/missingglyphs.h"
#include "text/preparetext.h"

#include <QObject>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

// The banner's run: what it shows (the source, the typed text, the text file, the picture folder),
// how fast, and whether it runs. It owns the engine and the timer that steps it, and keeps the
// rules every way in must obey (the window, the command line, remote control): a Start that fails
// says why and leaves the banner stopped, the source or the file changes only between runs, a text
// typed while the banner runs shows from the next pass. Each fact has a getter and each change a
// signal; nothing here knows of a window.
class RunController : public QObject
{
    Q_OBJECT

public:
    // The tick interval of each speed, slowest first, in milliseconds.
    static constexpr std::array<std::int16_t, 7> SpeedIntervals = {1000, 700, 500, 300, 200, 100, 1};
    static constexpr int SpeedCount = int(SpeedIntervals.size());
    static constexpr int DefaultSpeed = 3;

    // The engine draws into row, which must outlive the controller.
    explicit RunController(CellRow &row, QObject *parent = nullptr);
    ~RunController() override;

    Source source() const { return m_source; }
    // As typed, with plain line feeds.
    const QString &typedText() const { return m_typedText; }
    // A typed text that a hand-over asked to show as given, its tokens not expanded.
    bool typedTextIsLiteral() const { return m_typedLiteral; }
    const QString &textFile() const { return m_textFile; }
    // Ends with a directory separator; empty while none is chosen.
    const QString &pictureFolder() const { return m_pictureFolder; }
    int speedIndex() const { return m_speedIndex; }
    // The row's cells, as last asked for: a running banner takes them when its next pass begins.
    int cellCount() const { return m_cellCount; }
    // The cells the row shows now; in smooth motion it holds one more, coming in at the right.
    int shownCellCount() const
    {
        return std::max(1, m_row.cellCount() - (m_motion == Motion::Smooth ? 1 : 0));
    }
    // How many times its natural size the row is shown, as last asked for; a running banner takes
    // it when its next pass begins, as it does a new width.
    int zoom() const { return m_pendingZoom.value_or(m_zoom); }
    int shownZoom() const { return m_zoom; }
    static constexpr int MaxZoom = 8;

    // A step a cell at a time, one a tick, or a row that moves pixel by pixel at the same apparent
    // speed (a cell a tick's interval) or at pixelsPerSecond, with frames as the display asks for
    // them. A running banner takes a new motion when its next pass begins.
    enum class Motion { Step, Smooth };
    Motion motion() const { return m_pendingMotion.value_or(m_motion); }
    Motion shownMotion() const { return m_motion; }
    static constexpr int MaxPixelsPerSecond = 2000;
    // 0: as fast as the speed says.
    int pixelsPerSecond() const { return m_pixelsPerSecond; }
    // How long a frame of the sequencer takes: the speed's interval, or in smooth motion the time
    // a cell's travel takes at its rate.
    double frameIntervalMs() const;
    // In smooth motion, how the next frame is asked for (a window asks its display); until one is
    // set, a timer at about 120 frames a second. The owner calls frame() when it comes.
    void setFrameRequester(std::function<void()> request) { m_requestFrame = std::move(request); }
    // A monotonic clock in nanoseconds, for smooth motion.
    void setMonotonicClock(std::function<qint64()> clock) { m_monotonic = std::move(clock); }
    const StampFormats &stampFormats() const { return m_stamps; }

    const BannerState &state() const { return m_state; }
    const Banner &banner() const { return m_banner; }
    // Between a Start that succeeded and the next Stop, paused or not.
    bool isRunning() const { return m_banner.isRunning(); }
    bool isPaused() const { return m_paused; }
    // Why the last Start failed, or the pass after the last one could not be prepared and so
    // stopped the banner, in a sentence; empty after a Start that succeeded.
    const QString &startFailure() const { return m_startFailure; }
    // TextFileGone only at the end of a pass: a Start tells a file that is gone as one that cannot
    // be read, as it always did.
    enum class Failure { None, NoTextFile, TextFileUnreadable, TextNotPrepared, NoBlankGlyph, TextFileGone };
    // The same, as a kind, for those who tell it in their own words.
    Failure startFailureKind() const { return m_failure; }
    // Whether that failure stopped a running banner, at the end of a pass, rather than a Start.
    bool failedAtPassEnd() const { return m_failedAtPassEnd; }

    // The characters of the prepared text that the picture folder has no picture for (each once),
    // as found when the pass began or the folder changed.
    const QString &missingGlyphs() const { return m_missing.characters(); }

    // The timer that steps the banner, for those who watch its ticks or hold it to tick by hand.
    TickTimer *timer() const { return m_timer; }
    void setClock(Clock clock) { m_clock = std::move(clock); }

    // Runs command with the banner stopped, and starts it again afterwards if it was running.
    // False when that new Start failed.
    bool whileStopped(const std::function<void()> &command);

public Q_SLOTS:
    // The source: while running, the banner stops, switches and starts again. Announced even when
    // it is the source already chosen, as a selection is.
    bool setSource(Source source);
    // Shows from the next pass while running, as the engine reads it at each.
    void setTypedText(const QString &text);
    // The File source's file: while running, the banner stops, takes it and starts again.
    bool setTextFile(const QString &path);
    // Read at every load: each cell changes when it is next drawn.
    void setPictureFolder(const QString &folder);
    // An entry of SpeedIntervals; while running the next ticks follow it. Announced even when it
    // is the speed already chosen.
    void setSpeed(int index);
    // How /d and /t are written, from the next pass on.
    void setStampFormats(const StampFormats &formats);
    // From 1 to 1,000 cells; 20 unless told.
    void setCellCount(int cells);
    // From 1 to MaxZoom; 1 unless told.
    void setZoom(int zoom);
    void setMotion(Motion motion);
    void setPixelsPerSecond(int pixels);
    // A frame of smooth motion is due.
    void frame();

    // Start: the first frame comes one interval later. Nothing changes while running.
    bool start();
    // Stop, paused or not; the row keeps its last frame. Idempotent.
    void stop();
    // A paused banner keeps its frame and position and goes on from there. False when stopped.
    bool pause();
    bool resume();
    // One frame; the timer's tick. Nothing while stopped or paused.
    void tick();
    // Blanks the row, as at start-up; false when the blank glyph could not be loaded.
    bool blankRow();

    // What a script asks for, as the user would do it: a typed text with the Text source selected
    // (as switching to Text does), a text file with the File source (as browsing for it does).
    // False when the banner was running and could not start again.
    bool useTypedText(const QString &text);
    bool useTextFile(const QString &path);

    // A text for the next pass, as a feeder hands it over: while running it is taken, with the
    // Text source, when the next pass is prepared, so the pass under way is neither cut nor
    // changed; a later hand-over before then replaces it. A banner running from a file switches
    // source as between runs: at the end of the pass under way it stops, switches and starts
    // again. While stopped (or when the run stops first) it is taken at once. handOverTaken says
    // when.
    void handOver(const QString &text, bool literal);
    bool hasPendingHandOver() const { return m_handOver.has_value(); }

Q_SIGNALS:
    void started();
    // A running banner stopped, whatever stopped it.
    void stopped();
    // Start failed and the banner is stopped (it may have been running before).
    void startFailed(const QString &reason);
    void paused();
    void resumed();
    // Each pass as it begins (its prepared text and frame count) and ends (on the frame that
    // restarts the cycle; before stopped when the next pass cannot be prepared).
    void passStarted(int pass, const QString &text, int frames);
    void passEnded(int pass);
    // A hand-over was taken: pass is the first that shows it, 0 when the banner is stopped.
    void handOverTaken(int pass);
    // After each frame of a running banner, the last of a pass included.
    void frameShown();

    void sourceChanged(Source source);
    void typedTextChanged(const QString &text);
    void textFileChanged(const QString &path);
    void pictureFolderChanged(const QString &folder);
    void speedChanged(int index);
    void stampFormatsChanged(const StampFormats &formats);
    void missingGlyphsChanged(const QString &characters);
    void cellCountChanged(int cells);
    // The zoom the row is to be shown at from now on.
    void zoomChanged(int zoom);
    void motionChanged(RunController::Motion motion);
    void pixelsPerSecondChanged(int pixels);
    // A frame of smooth motion: the row's travel in device pixels since its pass began, and where
    // the clock said it stands.
    void smoothFrameShown(qint64 travel, double ideal);

private:
    bool prepareText();
    Failure failureOf(Banner::StartResult result) const;
    QString describe(Failure failure) const;
    void assignSource(Source source);
    void assignTextFile(const QString &path);
    void assignTypedText(const QString &text, bool literal);
    void takeHandOver();
    void findMissingGlyphs();

    CellRow &m_row;
    int m_cellCount;
    int m_zoom = 1;
    std::optional<int> m_pendingZoom;
    void takeZoom();
    Motion m_motion = Motion::Step;
    std::optional<Motion> m_pendingMotion;
    void takeMotion();
    int m_pixelsPerSecond = 0;
    SmoothMotion m_smooth;
    std::function<void()> m_requestFrame;
    std::function<qint64()> m_monotonic;
    QTimer *m_frameTimer = nullptr;
    bool m_frameAsked = false;
    // The cells the engine runs over: in smooth motion one more than shown, the one coming in.
    int engineCells(Motion motion) const { return m_cellCount + (motion == Motion::Smooth ? 1 : 0); }
    void runSmoothly();
    void askForFrame();
    void updateRate();
    BannerState m_state;
    Banner m_banner;
    TickTimer *m_timer;
    Clock m_clock = &QDateTime::currentDateTime;
    Source m_source = Source::Text;
    QString m_typedText;
    QString m_typedWithCrLf; // the typed text as the engine takes it
    bool m_typedLiteral = false;
    struct HandOver
    {
        QString text;
        bool literal = false;
    };
    std::optional<HandOver> m_handOver;
    bool m_handOverPrepared = false; // the pass being prepared took it
    QString m_textFile;
    QString m_pictureFolder;
    int m_speedIndex = DefaultSpeed;
    StampFormats m_stamps;
    bool m_paused = false;
    QString m_startFailure;
    Failure m_failure = Failure::None;
    bool m_failedAtPassEnd = false;
    MissingGlyphs m_missing;
};
