// SPDX-License-Identifier: MIT
#pragma once

// What the probes that vantrel-bench starts as child processes share: one line on stdout for
// each thing they report, flushed at once so the parent reads it as it happens.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

namespace probe {

inline long long steadyNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

inline void report(const std::string &line)
{
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Marks a stage of start-up: "mark <name> <steady ns>".
inline void mark(const char *name)
{
    report(std::string("mark ") + name + ' ' + std::to_string(steadyNowNs()));
}

// The peak resident set of this process so far, in kilobytes.
inline long peakRssKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return -1;
}

// Calls shown once the window's first frame has been painted: the first paint event arrives while
// the platform exposes the window, and a zero timer fires once that exposure has been handled.
class ShownWatcher : public QObject
{
public:
    ShownWatcher(QObject *window, std::function<void()> shown)
        : m_shown(std::move(shown))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_shown) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                auto shown = std::move(m_shown);
                m_shown = nullptr;
                shown();
            });
        }
        return false;
    }

private:
    std::function<void()> m_shown;
};

// Reads "--name value" from the command line; fallback when it is absent.
inline QString option(const QStringList &args, const QString &name, const QString &fallback = {})
{
    const qsizetype i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : fallback;
}

// Counts the timeouts of a timer from now on, and how late each came against its deadline: the
// n-th is due n periods after the start.
struct TickCounter
{
    long long startNs = steadyNowNs();
    long long periodNs = 0;
    long long ticks = 0;
    long long latestNs = 0;   // the most any tick came after its deadline
    long long latestTick = 0; // which tick that was
    long long lateTicks = 0;  // ticks more than a millisecond after theirs
    void tick()
    {
        ++ticks;
        const long long late = steadyNowNs() - (startNs + ticks * periodNs);
        if (late > latestNs) {
            latestNs = late;
            latestTick = ticks;
        }
        lateTicks += late > 1'000'000;
    }
    void reportRate() const
    {
        report("ticks " + std::to_string(ticks) + ' ' + std::to_string(steadyNowNs() - startNs));
        report("late " + std::to_string(latestNs) + ' ' + std::to_string(lateTicks) + ' ' +
               std::to_string(latestTick));
    }
};

// After ms, reports the ticks counted (when counting) and the peak resident set, then quits.
inline void exitAfter(int ms, const TickCounter *counter)
{
    if (ms < 0)
        return;
    QTimer::singleShot(ms, Qt::PreciseTimer, [counter] {
        if (counter)
            counter->reportRate();
        report("rss " + std::to_string(peakRssKb()));
        QCoreApplication::quit();
    });
}

} // namespace probe
