// SPDX-License-Identifier: MIT
#include "realtime.h"

#include "banner/preciseclock.h"
#include "common.h"
#include "settings/settings.h"
#include "ui/main/form1.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <time.h>

namespace bench {
namespace {

constexpr int RunMs = 5000;
// Against the empty clock's own rate, not the ideal 1000: if the clock manages 980 ticks a second,
// the form needs 950.6.
constexpr double GoalShare = 0.97;

struct Rate
{
    double perSecond = 0;
    double cpuUsPerTick = 0;
};

// Runs the event loop for RunMs while start() has set something ticking into *ticks.
template<typename Start, typename Stop>
Rate runFor(long long *ticks, Start start, Stop stop)
{
    QEventLoop loop;
    // Armed before the clock is read and before start() runs, so the measured stretch is not
    // exactly RunMs. The rate therefore divides by the elapsed time.
    QTimer::singleShot(RunMs, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    *ticks = 0;
    const long long cpu0 = processCpuNs();
    const long long t0 = nowNs();
    start();
    loop.exec();
    // Stopped before the closing readings, so the count is final when the rate is worked out and
    // the next run starts with nothing else ticking.
    stop();
    const long long elapsed = nowNs() - t0;
    const long long cpu = processCpuNs() - cpu0;
    Rate rate;
    // For example, 4,900 ticks in 5,000,000,000 ns are 980 a second.
    rate.perSecond = double(*ticks) * 1e9 / double(elapsed);
    rate.cpuUsPerTick = *ticks ? double(cpu) / 1000.0 / double(*ticks) : 0;
    return rate;
}

} // namespace

// Three runs share one counter, which runFor sets to zero at the start of each. The form is loaded
// and shown before the first, so its mere presence weighs on the empty timers too.
bool runRealTime()
{
    std::printf(
        "2. Real time at the fastest speed: ticks run per second at 1 ms over %d s each, offscreen, in\n"
        "   this process, every thread counted; the main window crosses a long text (20 loads a tick).\n",
        RunMs / 1000);
    std::fflush(stdout);

    Settings settings;
    Form1 form(settings);
    if (!form.Load()) {
        std::printf("   The main window did not start (no picture folder).\n\n");
        return false;
    }
    form.show();
    // Lets the window's first events be handled now, so that they don't land in the first run.
    QEventLoop settle;
    QTimer::singleShot(700, &settle, &QEventLoop::quit);
    settle.exec();

    long long ticks = 0;
    QTimer empty;
    empty.setTimerType(Qt::PreciseTimer);
    empty.setInterval(1);
    QObject::connect(&empty, &QTimer::timeout, &empty, [&ticks] { ++ticks; });
    const Rate idle = runFor(
        &ticks, [&] { empty.start(); }, [&] { empty.stop(); });
    // The clock the banner's timer keeps its fastest speed with, ticking nothing.
    PreciseClock clock;
    QObject::connect(&clock, &PreciseClock::tick, &clock, [&ticks] { ++ticks; });
    const Rate clockIdle = runFor(
        &ticks, [&] { clock.start(1); }, [&] { clock.stop(); });

    // Connected only for the last run; the count comes on top of whatever the form does on a tick.
    QObject::connect(form.Timer1, &QTimer::timeout, &form, [&ticks] { ++ticks; });
    form.txtVantrel->setPlainText(longText());
    // The last speed is the 1 ms one. Text and speed are set before runFor, which keeps their cost
    // out of the figures; pressing Start falls inside them.
    form.selectSpeed(int(Form1::Speeds.size()) - 1);
    const Rate running = runFor(
        &ticks, [&] { form.cmdStart_Click(); }, [&] { form.cmdStop_Click(); });

    // A clock that never ticked gives 0, which misses the goal instead of dividing by zero.
    // Otherwise 960 ticks against 990 give 0.9697, just short.
    const double share = clockIdle.perSecond > 0 ? running.perSecond / clockIdle.perSecond : 0;
    std::printf("   %-44s %7.1f ticks/s\n", "ideal", 1000.0);
    std::printf("   %-44s %7.1f ticks/s  (%.1f us of CPU a tick)\n", "empty 1 ms precise QTimer",
                idle.perSecond, idle.cpuUsPerTick);
    std::printf("   %-44s %7.1f ticks/s  (%.1f us of CPU a tick, %s)\n", "empty 1 ms clock of Timer1",
                clockIdle.perSecond, clockIdle.cpuUsPerTick,
                clock.usesKernelTimer() ? "kernel timer" : "QTimer fallback");
    std::printf("   %-44s %7.1f ticks/s  (%.1f us of CPU a tick)\n", "Form1 at the 1 ms speed",
                running.perSecond, running.cpuUsPerTick);
    const bool met = share >= GoalShare;
    std::printf(
        "   Verdict: %s. Goal: at least %.0f %% of the empty clock; Form1 ran %.1f %% of it, %.1f %% of the "
        "ideal\n   (a QTimer waits for the next whole millisecond after each tick and runs about 10 %% "
        "slow).\n\n",
        verdict(met), GoalShare * 100, share * 100, running.perSecond / 10.0);
    std::fflush(stdout);
    return met;
}

} // namespace bench
