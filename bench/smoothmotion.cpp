// SPDX-License-Identifier: MIT
#include "smoothmotion.h"

#include "common.h"
#include "display.h"
#include "settings/settings.h"
#include "ui/main/form1.h"

#include <QEventLoop>
#include <QPlainTextEdit>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <time.h>
#include <vector>

namespace bench {
namespace {

// Drives the real main window through timed smooth-motion runs inside this process and judges
// where each frame stood. One run counts frames from the window's frame signal while a local event
// loop turns, then reduces the counts and times to shares and rates. The runs share one window, so
// it is loaded, given its text and shown before the first of them. The result passes only if both
// rates and the display part pass.
constexpr int RunSeconds = 60;
constexpr double GoalShare = 1.0;

struct Figures
{
    double withinPixel = 0; // share of frames
    double framesPerSecond = 0;
    double p99IntervalMs = 0;
    double cpuPercent = 0;
};

Figures measure(Form1 &form, int pixelsPerSecond)
{
    std::vector<long long> times;
    long long frames = 0;
    long long within = 0;
    const QMetaObject::Connection counted = QObject::connect(
        &form.run(), &RunController::smoothFrameShown, &form, [&](qint64 travel, double ideal) {
            ++frames;
            // The place must be the ideal rounded down: for an ideal of 12.7, a travel of 12
            // counts, while 11 lags too far and 13 runs ahead.
            if (ideal - double(travel) < 1.0 && double(travel) <= ideal)
                ++within;
            times.push_back(nowNs());
        });
    form.setPixelsPerSecond(pixelsPerSecond);
    QEventLoop loop;
    QTimer::singleShot(RunSeconds * 1000, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    const long long cpu0 = processCpuNs();
    const long long t0 = nowNs();
    form.cmdStart_Click();
    loop.exec();
    form.cmdStop_Click();
    const long long elapsed = nowNs() - t0;
    const long long cpu = processCpuNs() - cpu0;
    // The slot writes to this call's locals and the form outlives them, so it must go before the
    // return.
    QObject::disconnect(counted);

    Figures figures;
    figures.withinPixel = frames ? double(within) / double(frames) : 0;
    figures.framesPerSecond = double(frames) * 1e9 / double(elapsed);
    std::vector<long long> intervals;
    for (std::size_t i = 1; i < times.size(); ++i)
        intervals.push_back(times[i] - times[i - 1]);
    std::sort(intervals.begin(), intervals.end());
    // Fewer than two frames leave no interval, and the figure stays 0. With 200 intervals the
    // index is 198, the second longest.
    if (!intervals.empty())
        figures.p99IntervalMs = double(intervals[intervals.size() * 99 / 100]) / 1e6;
    figures.cpuPercent = double(cpu) * 100.0 / double(elapsed);
    return figures;
}

} // namespace

bool runSmoothMotion(const Probes &probes)
{
    std::printf("9. Smooth motion: the main window's row moved pixel by pixel over %d s at each rate, in\n"
                "   this process, every thread counted; each frame's place against the clock's.\n",
                RunSeconds);
    std::fflush(stdout);
    Settings settings;
    Form1 form(settings);
    if (!form.Load()) {
        std::printf("   The main window did not start (no picture folder).\n\n");
        return false;
    }
    form.setMotion(RunController::Motion::Smooth);
    form.txtVantrel->setPlainText(longText());
    form.show();
    // Lets the window's first showing finish, so its work stays out of the first run.
    QEventLoop settle;
    QTimer::singleShot(700, &settle, &QEventLoop::quit);
    settle.exec();

    bool met = true;
    for (const int rate : {200, 60}) {
        const Figures f = measure(form, rate);
        std::printf("   %4d px/s: %6.2f %% of frames within a pixel, %6.1f frames/s, p99 between frames "
                    "%.1f ms, CPU %.1f %%\n",
                    rate, f.withinPixel * 100, f.framesPerSecond, f.p99IntervalMs, f.cpuPercent);
        // No frames at all gives a share of 0, which misses the goal.
        met = met && f.withinPixel >= GoalShare;
    }
    std::fflush(stdout);
    // The call stands before the && so that the display part runs even when a rate above has
    // missed.
    met = runSmoothOnDisplay(probes) && met;
    std::printf("   Verdict: %s. Goal: every frame within a device pixel of the clock's place.\n\n",
                verdict(met));
    std::fflush(stdout);
    return met;
}

} // namespace bench
