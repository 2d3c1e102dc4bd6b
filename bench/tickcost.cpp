// SPDX-License-Identifier: MIT
#include "tickcost.h"

#include "banner/banner.h"
#include "common.h"
#include "ui/classic/classicfont.h"
#include "ui/main/form1.h"
#include "ui/main/glyphrow.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QPaintEvent>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <unistd.h>
#include <vector>

namespace bench {
namespace {

constexpr double GoalRatio = 2.0;
constexpr int WarmUpTicks = 100;
constexpr int BatchTicks = 100;
constexpr int Rounds = 21;

struct StepCase
{
    const char *key;
    const char *label;
    QString (*text)();
    BannerState::Mode mode;
};

const std::vector<StepCase> &stepCases()
{
    static const std::vector<StepCase> cases = {
        {"enter-long", "entering, long text", longText, BannerState::Entering},
        {"enter-long-accented", "entering, long accented", accentedLongText, BannerState::Entering},
        {"cross-long", "crossing, long text", longText, BannerState::Crossing},
        {"cross-long-accented", "crossing, long accented", accentedLongText, BannerState::Crossing},
        {"leave-long", "leaving, long text", longText, BannerState::Leaving},
        {"leave-long-accented", "leaving, long accented", accentedLongText, BannerState::Leaving},
        {"enter-short", "entering, short text", shortText, BannerState::Entering},
        {"enter-short-accented", "entering, short accented", accentedShortText, BannerState::Entering},
        {"cross-short", "crossing, short text", shortText, BannerState::Crossing},
        {"cross-short-accented", "crossing, short accented", accentedShortText, BannerState::Crossing},
        {"leave-short", "leaving, short text", shortText, BannerState::Leaving},
        {"leave-short-accented", "leaving, short accented", accentedShortText, BannerState::Leaving},
    };
    return cases;
}

// Runs the banner pass after pass, as the window does, and hands out the ticks of one step: the
// ticks of the other phases run in between, untimed, so every tick measured is a tick of this step
// and the step's positions come round in their own order.
class StepDriver
{
public:
    StepDriver(const StepCase &c, CellRow &row, const QString &folder, std::function<void()> between = {})
        : m_case(c)
        , m_folder(folder)
        , m_text(c.text())
        , m_between(std::move(between))
        , m_banner(
              m_state, row, [this] { return m_folder; },
              [this] {
                  m_state.vantreltext = m_text;
                  return true;
              })
    {
        if (m_banner.Start() != Banner::StartResult::Started)
            std::abort();
    }

    // Runs the other phases' ticks until the next tick is one of this step.
    void skipToStep()
    {
        while (m_state.mode != m_case.mode) {
            m_banner.Tick();
            if (m_between)
                m_between();
        }
    }

    void tick() { m_banner.Tick(); }

private:
    const StepCase &m_case;
    QString m_folder;
    QString m_text;
    std::function<void()> m_between;
    BannerState m_state;
    Banner m_banner;
};

// A file a tick opens, and whether it read.
struct Load
{
    QByteArray path;
    bool reads;
};

// Records the files each tick of the step opens, as the system opens them. It answers as the real
// row would, so that a missing code-point file is recorded as opened and the named glyph after it.
class PathRecorder : public CellRow
{
public:
    bool setCellPicture(int, const QString &path) override
    {
        const QFileInfo file(path);
        const bool reads = file.isFile() && file.size() > 0;
        if (recording)
            ticks.back().push_back({QFile::encodeName(path), reads});
        return reads;
    }
    std::vector<std::vector<Load>> ticks;
    bool recording = false;
};

// The banner row as the main window lays it out, shown, with the cells it paints counted.
class RowWindow : public QWidget
{
public:
    RowWindow()
        : row(new GlyphRow(this))
    {
        row->setGeometry(0, 0, Twips(Form1::CellWidth * CellRow::CellCount), Twips(Form1::RowHeight));
        setFixedSize(Twips(Form1::ClientWidth), Twips(Form1::RowHeight));
        row->installEventFilter(this);
        show();
        for (int i = 0; i < 50 && paints == 0; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    // Paints what the last tick changed, as the event loop would right after the tick.
    void paintNow() { QCoreApplication::sendPostedEvents(this, QEvent::UpdateRequest); }
    // Everything else the ticks posted too, as the event loop would between ticks.
    void settle() { QCoreApplication::sendPostedEvents(); }

    GlyphRow *row;
    long long paints = 0; // cells painted

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            const QRegion &painted = static_cast<QPaintEvent *>(event)->region();
            for (int i = 0; i < CellRow::CellCount; ++i)
                paints += painted.intersects(row->cellRect(i));
        }
        return false;
    }
};

// The floor: open, read whole and close each file, nothing else. Returns how many files did not
// go as they went for the tick (read, or failed to open).
int readFiles(const std::vector<Load> &loads)
{
    static char buffer[64 * 1024];
    int failures = 0;
    for (const Load &load : loads) {
        const int fd = ::open(load.path.constData(), O_RDONLY | O_CLOEXEC);
        const bool reads = fd >= 0 && ::read(fd, buffer, sizeof buffer) > 0;
        if (reads != load.reads)
            ++failures;
        if (fd >= 0)
            ::close(fd);
    }
    return failures;
}

struct CaseResult
{
    double loadsPerTick = 0;
    double paintsPerTick = 0;
    double tickUs = 0;
    double floorUs = 0;
    int failures = 0;
};

CaseResult measure(const StepCase &c, const GlyphSet &glyphs)
{
    const int totalTicks = WarmUpTicks + Rounds * BatchTicks;
    PathRecorder recorder;
    StepDriver recording(c, recorder, glyphs.path());
    for (int i = 0; i < totalTicks; ++i) {
        recording.skipToStep();
        recorder.ticks.emplace_back();
        recorder.recording = true;
        recording.tick();
        recorder.recording = false;
    }

    RowWindow window;
    StepDriver driver(c, *window.row, glyphs.path(), [&window] { window.settle(); });
    window.paintNow();
    CaseResult result;
    for (int i = 0; i < WarmUpTicks; ++i) {
        driver.skipToStep();
        driver.tick();
        window.paintNow();
        result.failures += readFiles(recorder.ticks[std::size_t(i)]);
    }
    long long paints = 0;
    std::size_t loads = 0;
    std::vector<double> tickUs, floorUs;
    for (int round = 0; round < Rounds; ++round) {
        const int first = WarmUpTicks + round * BatchTicks;
        long long spentNs = 0;
        for (int i = 0; i < BatchTicks; ++i) {
            driver.skipToStep();
            window.settle();
            const long long paintsBefore = window.paints;
            const long long t0 = nowNs();
            driver.tick();
            window.paintNow();
            spentNs += nowNs() - t0;
            paints += window.paints - paintsBefore;
        }
        tickUs.push_back(double(spentNs) / 1000.0 / BatchTicks);
        long long t0 = nowNs();
        for (int i = first; i < first + BatchTicks; ++i)
            result.failures += readFiles(recorder.ticks[std::size_t(i)]);
        floorUs.push_back(double(nowNs() - t0) / 1000.0 / BatchTicks);
        for (int i = first; i < first + BatchTicks; ++i)
            loads += recorder.ticks[std::size_t(i)].size();
    }
    const double measured = double(Rounds * BatchTicks);
    result.loadsPerTick = double(loads) / measured;
    result.paintsPerTick = double(paints) / measured;
    result.tickUs = median(tickUs);
    result.floorUs = median(floorUs);
    return result;
}

} // namespace

bool runTickCost(const GlyphSet &glyphs)
{
    std::printf(
        "1. Tick cost: one tick of each step through the window's cell row (files read, changed cells\n"
        "   painted) vs the floor, a bare open/read/close of the same files (failed opens included). The\n"
        "   accented texts draw their other characters from code-point files. The row reads each file\n"
        "   it shows once a frame, as it always does. Median of %d rounds of %d ticks.\n",
        Rounds, BatchTicks);
    std::printf("   %-24s %7s %9s %10s %10s %7s\n", "step", "loads", "repaints", "tick (us)", "floor (us)",
                "ratio");
    double worst = 0;
    const char *worstLabel = "";
    bool failed = false;
    for (const StepCase &c : stepCases()) {
        const CaseResult r = measure(c, glyphs);
        const double ratio = r.floorUs > 0 ? r.tickUs / r.floorUs : 0;
        if (ratio > worst) {
            worst = ratio;
            worstLabel = c.label;
        }
        failed = failed || r.failures > 0;
        std::printf("   %-24s %7.1f %9.1f %10.1f %10.1f %6.2fx\n", c.label, r.loadsPerTick, r.paintsPerTick,
                    r.tickUs, r.floorUs, ratio);
    }
    const bool met = worst <= GoalRatio && !failed;
    std::printf("   Verdict: %s. Goal: every tick at most %.1fx its floor; worst %s at %.2fx.%s\n\n",
                verdict(met), GoalRatio, worstLabel, worst,
                failed ? " (some floor reads went otherwise than the tick's)" : "");
    std::fflush(stdout);
    return met;
}

std::vector<FolderTicks> compareFolderTicks(const QString &first, const QString &second)
{
    const auto batch = [](StepDriver &driver, RowWindow &window, int ticks) {
        long long spentNs = 0;
        for (int i = 0; i < ticks; ++i) {
            driver.skipToStep();
            window.settle();
            const long long t0 = nowNs();
            driver.tick();
            window.paintNow();
            spentNs += nowNs() - t0;
        }
        return double(spentNs) / 1000.0 / ticks;
    };
    std::vector<FolderTicks> results;
    for (const StepCase &c : stepCases()) {
        // Two rows side by side, each folder on each of them in turn: the row made first, or ticked
        // first, can be a little faster, and that falls on both folders alike.
        std::vector<double> onFirst, onSecond;
        for (const bool swapped : {false, true}) {
            RowWindow windowA, windowB;
            StepDriver a(c, *windowA.row, swapped ? second : first, [&windowA] { windowA.settle(); });
            StepDriver b(c, *windowB.row, swapped ? first : second, [&windowB] { windowB.settle(); });
            batch(a, windowA, WarmUpTicks);
            batch(b, windowB, WarmUpTicks);
            for (int round = 0; round < Rounds; ++round) {
                const bool aFirst = round % 2 == 0;
                const double one = aFirst ? batch(a, windowA, BatchTicks) : batch(b, windowB, BatchTicks);
                const double other = aFirst ? batch(b, windowB, BatchTicks) : batch(a, windowA, BatchTicks);
                const double onA = aFirst ? one : other;
                const double onB = aFirst ? other : one;
                (swapped ? onSecond : onFirst).push_back(onA);
                (swapped ? onFirst : onSecond).push_back(onB);
            }
        }
        results.push_back({c.label, median(onFirst), median(onSecond)});
    }
    return results;
}

bool isStep(const QString &key)
{
    for (const StepCase &c : stepCases()) {
        if (QString::fromLatin1(c.key) == key)
            return true;
    }
    return false;
}

void listSteps()
{
    for (const StepCase &c : stepCases())
        std::printf("%-20s %s\n", c.key, c.label);
}

// One tick of the step and its painting, kept out of line and named so that a profiler can collect
// just this:
// valgrind --tool=callgrind --toggle-collect='*profiledTicks*' vantrel-bench --profile cross-long
__attribute__((noinline)) void profiledTicks(StepDriver &driver, RowWindow &window)
{
    driver.tick();
    window.paintNow();
}

bool profileStep(const GlyphSet &glyphs, const QString &key, int ticks)
{
    for (const StepCase &c : stepCases()) {
        if (QString::fromLatin1(c.key) != key)
            continue;
        RowWindow window;
        StepDriver driver(c, *window.row, glyphs.path(), [&window] { window.settle(); });
        window.paintNow();
        for (int i = 0; i < WarmUpTicks; ++i) {
            driver.skipToStep();
            driver.tick();
            window.paintNow();
        }
        long long paints = 0;
        long long spentNs = 0;
        for (int i = 0; i < ticks; ++i) {
            driver.skipToStep();
            window.settle();
            const long long paintsBefore = window.paints;
            const long long t0 = nowNs();
            profiledTicks(driver, window);
            spentNs += nowNs() - t0;
            paints += window.paints - paintsBefore;
        }
        std::printf("%s: %d ticks, %.1f us a tick, %.1f repaints a tick\n", c.label, ticks,
                    double(spentNs) / 1000.0 / ticks, double(paints) / ticks);
        return true;
    }
    return false;
}

} // namespace bench
