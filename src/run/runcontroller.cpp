// SPDX-License-Identifier: MIT
#include "run/runcontroller.h"

#include "text/filenames.h"

#include <QDir>
#include <QElapsedTimer>

#include <algorithm>
#include <utility>

// Steps a banner through its passes and decides whether a requested change applies at once,
// between two runs or at a pass boundary. In step motion the timer calls tick(); in smooth motion
// frame() calls it for the cells the clock says the row has crossed, then asks for another frame.
// tick() compares pass numbers around the banner's own step to notice a boundary, and takes a
// waiting zoom, motion or hand-over there. The banner reaches back through the prepareText
// callback, which writes the text into the m_state they share. A change of source or file during a
// run goes through whileStopped.
RunController::RunController(CellRow &row, QObject *parent)
    : QObject(parent)
    , m_row(row)
    , m_cellCount(row.cellCount())
    , m_banner(
          m_state, row, [this] { return m_pictureFolder; }, [this] { return prepareText(); })
    , m_timer(new TickTimer(this))
{
    m_state.speed = SpeedIntervals[DefaultSpeed];
    m_timer->setObjectName(QStringLiteral("Timer1"));
    connect(m_timer, &QTimer::timeout, this, &RunController::tick);
    m_monotonic = [] {
        static QElapsedTimer clock;
        // The clock is static, so controllers share it, and it starts at the first reading; just
        // the differences between readings matter.
        if (!clock.isValid())
            clock.start();
        return clock.nsecsElapsed();
    };
}

RunController::~RunController() = default;

bool RunController::prepareText()
{
    // A waiting hand-over is swapped in just before the text is read, so the pass being prepared
    // shows it. The flag leaves the announcement to tick(), which knows the new pass number. With
    // the File source the hand-over stays waiting and tick() restarts the banner for it.
    if (m_handOver && m_source == Source::Text) {
        takeHandOver();
        m_handOverPrepared = true;
    }
    return PrepareText({m_source, m_typedWithCrLf, m_textFile, m_typedLiteral, m_stamps, m_banner.cells()},
                       m_clock, m_state.vantreltext);
}

RunController::Failure RunController::failureOf(Banner::StartResult result) const
{
    // Meant for a result other than Started: whatever is not a missing blank glyph counts as a
    // text failure, and the source and file path then tell which kind.
    if (result == Banner::StartResult::NoBlankGlyph)
        return Failure::NoBlankGlyph;
    if (m_source == Source::Text)
        return Failure::TextNotPrepared;
    return m_textFile.isEmpty() ? Failure::NoTextFile : Failure::TextFileUnreadable;
}

QString RunController::describe(Failure failure) const
{
    switch (failure) {
    case Failure::None:
        break;
    case Failure::NoTextFile:
        return QStringLiteral("no text file is chosen");
    case Failure::TextFileUnreadable:
        return QStringLiteral("the text file cannot be read: %1").arg(m_textFile);
    case Failure::TextFileGone:
        return QStringLiteral("the text file is gone: %1").arg(m_textFile);
    case Failure::TextNotPrepared:
        return QStringLiteral("the text could not be prepared");
    case Failure::NoBlankGlyph:
        return QStringLiteral("the picture folder has no readable space.bmp: %1").arg(m_pictureFolder);
    }
    return {};
}

bool RunController::start()
{
    if (isRunning())
        return true;
    // Waiting values are taken before the banner starts, because the choice between timer and
    // frames below reads m_motion.
    takeZoom();
    takeMotion();
    const Banner::StartResult result = m_banner.Start();
    if (result != Banner::StartResult::Started) {
        // Nothing of the failed start remains but a row that may have been blanked.
        m_banner.Stop();
        m_failure = failureOf(result);
        m_startFailure = describe(m_failure);
        m_failedAtPassEnd = false;
        Q_EMIT startFailed(m_startFailure);
        return false;
    }
    m_startFailure.clear();
    m_failure = Failure::None;
    m_failedAtPassEnd = false;
    // Smooth motion leaves the tick timer stopped, since frame() calls tick() itself and both
    // together would step the row twice.
    if (m_motion == Motion::Smooth) {
        runSmoothly();
    } else {
        m_timer->setInterval(m_state.speed);
        m_timer->start();
    }
    Q_EMIT started();
    Q_EMIT passStarted(m_banner.pass(), m_state.vantreltext, m_banner.passFrames());
    findMissingGlyphs();
    return true;
}

void RunController::stop()
{
    // Read before the banner stops, as isRunning() asks the banner. A second stop() therefore
    // sends no stopped signal.
    const bool wasRunning = isRunning();
    m_timer->stop();
    m_timer->setInterval(0);
    m_banner.Stop();
    // Forgetting the outstanding request lets the next smooth run ask for its own first frame;
    // left set, it would make askForFrame return early.
    m_frameAsked = false;
    if (m_frameTimer)
        m_frameTimer->stop();
    m_paused = false;
    if (wasRunning)
        Q_EMIT stopped();
    // Nothing is under way any more: a text waiting for the next pass is the one a Start shows.
    if (m_handOver) {
        // Zero tells listeners that no pass shows the text yet.
        takeHandOver();
        Q_EMIT handOverTaken(0);
    }
}

bool RunController::pause()
{
    if (!isRunning())
        return false;
    if (!m_paused) {
        m_paused = true;
        m_timer->stop();
        // The motion gets the time of the pause, and resume() gives it the time of going on, so
        // the wait between them adds no travel.
        m_smooth.pause(m_monotonic());
        Q_EMIT paused();
    }
    return true;
}

bool RunController::resume()
{
    if (!isRunning())
        return false;
    if (m_paused) {
        m_paused = false;
        if (m_motion == Motion::Smooth) {
            // From the place it held, the clock counting again from now.
            m_smooth.resume(m_monotonic());
            askForFrame();
        } else {
            // The next frame one interval from now, as after Start.
            m_timer->setInterval(m_state.speed);
            m_timer->start();
        }
        Q_EMIT resumed();
    }
    return true;
}

void RunController::tick()
{
    if (m_paused)
        return;
    // Kept because Tick() may move on to the next pass: a different number afterwards means this
    // one has ended.
    const int pass = m_banner.pass();
    const bool ok = m_banner.Tick();
    // Only the frame that ends a pass can fail: preparing the next one did.
    if (!ok || m_banner.pass() != pass)
        Q_EMIT passEnded(pass);
    if (!ok) {
        // Known before the banner is seen to stop, so that whoever hears of the stop can say why.
        const bool gone = m_source == Source::File && !m_textFile.isEmpty() && !PathExists(m_textFile);
        m_failure = gone ? Failure::TextFileGone : failureOf(Banner::StartResult::TextFailed);
        m_startFailure = describe(m_failure);
        // Set before stop(), whose stopped signal may lead a listener to ask for the failure.
        m_failedAtPassEnd = true;
        stop();
        return;
    }
    // Asked again because a listener to passEnded may have stopped the banner.
    if (m_banner.pass() != pass && isRunning()) {
        if (m_handOver) {
            // From a file, the banner switches source as the window does it, between runs: the
            // pass just prepared from the file is never shown, so nothing is cut.
            const HandOver handOver = *std::exchange(m_handOver, std::nullopt);
            // The hand-over was moved out of m_handOver first; otherwise stop() would take it and
            // announce 0 instead of the pass that shows it.
            const bool started = whileStopped([this, &handOver] {
                assignTypedText(handOver.text, handOver.literal);
                assignSource(Source::Text);
            });
            Q_EMIT handOverTaken(started ? m_banner.pass() : 0);
            return;
        }
        // Reads and clears the flag in one step, so the hand-over prepareText took is announced
        // once, ahead of passStarted.
        if (std::exchange(m_handOverPrepared, false))
            Q_EMIT handOverTaken(m_banner.pass());
        takeZoom();
        if (m_pendingMotion) {
            takeMotion();
            if (m_motion == Motion::Smooth) {
                // From here frame() drives the ticks, so the timer must not go on beside it.
                m_timer->stop();
                runSmoothly();
            } else {
                m_row.setShift(0);
                m_timer->setInterval(m_state.speed);
                m_timer->start();
            }
        }
        Q_EMIT passStarted(m_banner.pass(), m_state.vantreltext, m_banner.passFrames());
        findMissingGlyphs();
    }
    if (isRunning())
        Q_EMIT frameShown();
}

bool RunController::blankRow()
{
    return m_banner.BlankRow();
}

bool RunController::whileStopped(const std::function<void()> &command)
{
    // The command runs either way. A stopped banner stays stopped and the result is true;
    // otherwise the result is that of the new Start.
    const bool wasRunning = isRunning();
    if (wasRunning)
        stop();
    command();
    return !wasRunning || start();
}

void RunController::assignSource(Source source)
{
    m_source = source;
    Q_EMIT sourceChanged(source);
}

bool RunController::setSource(Source source)
{
    if (!isRunning()) {
        assignSource(source);
        return true;
    }
    return whileStopped([this, source] { assignSource(source); });
}

void RunController::setTypedText(const QString &text)
{
    assignTypedText(text, false);
}

void RunController::assignTypedText(const QString &text, bool literal)
{
    // Set before the comparison, because the same text may come again with its tokens to be
    // expanded instead of shown as given. That change sends no signal.
    m_typedLiteral = literal;
    if (text == m_typedText)
        return;
    m_typedText = text;
    m_typedWithCrLf = TypedTextWithCrLf(text);
    Q_EMIT typedTextChanged(m_typedText);
}

void RunController::handOver(const QString &text, bool literal)
{
    m_handOver = HandOver{text, literal};
    if (!isRunning()) {
        takeHandOver();
        Q_EMIT handOverTaken(0);
    }
}

void RunController::takeHandOver()
{
    // Needs a waiting hand-over, which the callers check. It is emptied before the signals below,
    // so a listener finds nothing still pending.
    const HandOver handOver = *std::exchange(m_handOver, std::nullopt);
    assignTypedText(handOver.text, handOver.literal);
    // Between passes the source changes without a Stop: nothing is under way to cut.
    if (m_source != Source::Text)
        assignSource(Source::Text);
}

void RunController::assignTextFile(const QString &path)
{
    if (path == m_textFile)
        return;
    m_textFile = path;
    Q_EMIT textFileChanged(m_textFile);
}

bool RunController::setTextFile(const QString &path)
{
    // Choosing the same file again returns before whileStopped and so does not cut a running pass.
    if (path == m_textFile)
        return true;
    if (!isRunning()) {
        assignTextFile(path);
        return true;
    }
    return whileStopped([this, &path] { assignTextFile(path); });
}

void RunController::setPictureFolder(const QString &folder)
{
    if (folder == m_pictureFolder)
        return;
    m_pictureFolder = folder;
    Q_EMIT pictureFolderChanged(m_pictureFolder);
    findMissingGlyphs();
}

void RunController::findMissingGlyphs()
{
    // The list from before the update, so that a pass missing the same characters sends no signal.
    const QString before = m_missing.characters();
    if (m_missing.update(m_state.vantreltext, m_pictureFolder) != before)
        Q_EMIT missingGlyphsChanged(m_missing.characters());
}

void RunController::setSpeed(int index)
{
    // An index outside 0 to 6 is ignored without a signal. Index 3, for example, gives 300 ms.
    if (index < 0 || index >= SpeedCount)
        return;
    m_speedIndex = index;
    m_state.speed = SpeedIntervals[std::size_t(index)];
    // Smooth motion does not use the timer; there the new speed arrives through updateRate().
    if (isRunning() && m_motion == Motion::Step)
        m_timer->setInterval(m_state.speed);
    updateRate();
    Q_EMIT speedChanged(index);
}

void RunController::setCellCount(int cells)
{
    cells = std::clamp(cells, 1, int(CellRow::MaxCellCount));
    if (cells == m_cellCount)
        return;
    // This is the width without the extra smooth cell. engineCells() adds it, going by motion(),
    // which includes a waiting motion because both are taken at the same pass: 20 cells with
    // Smooth waiting make 21.
    m_cellCount = cells;
    // A pass under way keeps its width to its end; a stopped row shows its new width at once.
    m_banner.setCellCount(engineCells(motion()));
    if (!isRunning())
        m_row.setCellCount(engineCells(motion()));
    Q_EMIT cellCountChanged(cells);
}

void RunController::setZoom(int zoom)
{
    zoom = std::clamp(zoom, 1, MaxZoom);
    // Compared with the last zoom asked for, not the one shown. If 1 is shown and 3 is waiting,
    // asking for 1 replaces the 3.
    if (zoom == this->zoom())
        return;
    m_pendingZoom = zoom;
    if (!isRunning())
        takeZoom();
}

void RunController::takeZoom()
{
    if (!m_pendingZoom)
        return;
    m_zoom = *std::exchange(m_pendingZoom, std::nullopt);
    Q_EMIT zoomChanged(m_zoom);
}

void RunController::setMotion(Motion motion)
{
    if (motion == this->motion())
        return;
    m_pendingMotion = motion;
    // Both the width and the motion are taken when the next pass begins.
    m_banner.setCellCount(engineCells(motion));
    if (!isRunning()) {
        // The row is widened before motionChanged goes out, so a listener reads a matching
        // shownCellCount(): 21 cells less the one coming in is 20.
        m_row.setCellCount(engineCells(motion));
        takeMotion();
    }
}

void RunController::takeMotion()
{
    if (!m_pendingMotion)
        return;
    m_motion = *std::exchange(m_pendingMotion, std::nullopt);
    // Without this the row would stay displaced by part of a cell, since step motion does not move
    // the shift.
    if (m_motion == Motion::Step)
        m_row.setShift(0);
    Q_EMIT motionChanged(m_motion);
}

void RunController::setPixelsPerSecond(int pixels)
{
    pixels = std::clamp(pixels, 0, MaxPixelsPerSecond);
    if (pixels == m_pixelsPerSecond)
        return;
    m_pixelsPerSecond = pixels;
    updateRate();
    Q_EMIT pixelsPerSecondChanged(pixels);
}

void RunController::updateRate()
{
    const qint64 now = m_monotonic();
    // At least 1, so that the pitch and the rate stay above zero.
    const int pitch = std::max(1, m_row.devicePitch());
    m_smooth.setPitch(pitch, now);
    // A cell a tick's interval, as in step motion; or the pixels asked for, as the row shows them
    // (zoomed), in the device's pixels.
    const double devicePerShown = double(pitch) / (double(m_zoom) * CellRow::DesignPitch);
    // Without a pixel rate, a pitch of 96 at 300 ms gives 96 * 1000 / 300 = 320 device pixels a
    // second. With one, 100 shown pixels at two device pixels each give 200.
    m_smooth.setRate(m_pixelsPerSecond > 0 ? m_pixelsPerSecond * devicePerShown
                                           : pitch * 1000.0 / std::max<int>(1, m_state.speed),
                     now);
}

double RunController::frameIntervalMs() const
{
    // The rate check also keeps the division below from dividing by zero.
    if (m_motion != Motion::Smooth || m_smooth.rate() <= 0)
        return m_state.speed;
    // The reverse of updateRate(): 96 device pixels at 320 a second take 300 ms.
    return m_smooth.pitch() * 1000.0 / m_smooth.rate();
}

void RunController::runSmoothly()
{
    m_row.setShift(0);
    // The rate is set before the motion starts, so the first frame already moves at the right
    // speed.
    updateRate();
    m_smooth.start(m_monotonic());
    askForFrame();
}

void RunController::askForFrame()
{
    // At most one frame is outstanding, so several callers cannot start parallel chains of frames.
    if (m_frameAsked || !isRunning() || m_paused || m_motion != Motion::Smooth)
        return;
    // Set before the request: a requester that calls frame() directly has the flag cleared there,
    // and setting it afterwards would block later requests.
    m_frameAsked = true;
    if (m_requestFrame) {
        m_requestFrame();
        return;
    }
    if (!m_frameTimer) {
        m_frameTimer = new QTimer(this);
        // Single shot, because frame() asks for its successor itself.
        m_frameTimer->setSingleShot(true);
        m_frameTimer->setTimerType(Qt::PreciseTimer);
        m_frameTimer->setInterval(8);
        connect(m_frameTimer, &QTimer::timeout, this, &RunController::frame);
    }
    m_frameTimer->start();
}

void RunController::frame()
{
    // Cleared even when the frame comes too late to be used, so that a later resume or start can
    // ask again.
    m_frameAsked = false;
    if (!isRunning() || m_paused || m_motion != Motion::Smooth)
        return;
    // Repeated at each frame, so a new device pitch or zoom is followed without a signal.
    updateRate();
    const qint64 now = m_monotonic();
    const SmoothMotion::Step step = m_smooth.advance(now);
    Q_EMIT smoothFrameShown(m_smooth.travel(), m_smooth.ideal(now));
    {
        // The cell the row moved on and its new place are one picture.
        const CellRow::Frame frame(m_row);
        // A late frame may owe several cells, and each gets a full tick so that pass ends are not
        // skipped. A tick can stop the banner or take step motion, which ends the loop early.
        for (int i = 0; i < step.cells && isRunning() && m_motion == Motion::Smooth; ++i)
            tick();
        // Skipped if a tick has just taken step motion, whose shift of 0 must stand.
        if (m_motion == Motion::Smooth)
            m_row.setShift(step.offset);
    }
    askForFrame();
}

void RunController::setStampFormats(const StampFormats &formats)
{
    if (formats == m_stamps)
        return;
    m_stamps = formats;
    Q_EMIT stampFormatsChanged(m_stamps);
}

bool RunController::useTypedText(const QString &text)
{
    // The text goes in before the source, because switching restarts a running banner and that
    // Start prepares the text.
    setTypedText(text);
    return m_source == Source::File ? setSource(Source::Text) : true;
}

bool RunController::useTextFile(const QString &path)
{
    // Converted first, so that the comparison in assignTextFile sees one spelling of the path.
    const QString file = QDir::toNativeSeparators(path);
    return whileStopped([this, &file] {
        // Checked inside the command, since stop() may have taken a waiting hand-over and switched
        // to Text. Source and file change within one stop, so the banner restarts once.
        if (m_source != Source::File)
            assignSource(Source::File);
        assignTextFile(file);
    });
}
