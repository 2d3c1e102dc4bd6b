#include "realtime.h"

#include "common.h"
#include "settings/settings.h"
#include "ui/main/form1.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

namespace bench {
namespace {

constexpr int RunMs = 5000;
constexpr double GoalShare = 0.97;

long long threadCpuNs()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1'000'000'000LL + ts.tv_nsec;
}

long long nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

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
    QTimer::singleShot(RunMs, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    *ticks = 0;
    const long long cpu0 = threadCpuNs();
    const long long t0 = nowNs();
    start();
    loop.exec();
    stop();
    const long long elapsed = nowNs() - t0;
    const long long cpu = threadCpuNs() - cpu0;
    Rate rate;
    rate.perSecond = double(*ticks) * 1e9 / double(elapsed);
    rate.cpuUsPerTick = *ticks ? double(cpu) / 1000.0 / double(*ticks) : 0;
    return rate;
}

// A 1 ms clock that the kernel keeps: a periodic timerfd, watched by the event loop. Expirations
// missed while a tick ran are dropped, as QTimer drops them.
class KernelClock
{
public:
    explicit KernelClock(std::function<void()> tick)
        : m_fd(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC))
        , m_notifier(m_fd, QSocketNotifier::Read)
    {
        const itimerspec period{{0, 1'000'000}, {0, 1'000'000}};
        timerfd_settime(m_fd, 0, &period, nullptr);
        QObject::connect(&m_notifier, &QSocketNotifier::activated, &m_notifier,
                         [this, tick = std::move(tick)] {
                             std::uint64_t expirations = 0;
                             if (::read(m_fd, &expirations, sizeof expirations) == sizeof expirations)
                                 tick();
                         });
    }
    KernelClock(const KernelClock &) = delete;
    KernelClock &operator=(const KernelClock &) = delete;
    ~KernelClock()
    {
        m_notifier.setEnabled(false);
        ::close(m_fd);
    }

private:
    int m_fd;
    QSocketNotifier m_notifier;
};

} // namespace

bool runRealTime()
{
    std::printf(
        "2. Real time at the fastest speed: ticks run per second at 1 ms over %d s each, offscreen, in\n"
        "   this process; the main window crosses a long text (20 loads a tick).\n",
        RunMs / 1000);
    std::fflush(stdout);

    Settings settings;
    Form1 form(settings);
    if (!form.Load()) {
        std::printf("   The main window did not start (no picture folder).\n\n");
        return false;
    }
    form.show();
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

    QObject::connect(form.Timer1, &QTimer::timeout, &form, [&ticks] { ++ticks; });
    form.txtVantrel->setPlainText(longText());
    form.selectSpeed(int(Form1::Speeds.size()) - 1);
    const Rate running = runFor(
        &ticks, [&] { form.cmdStart_Click(); }, [&] { form.cmdStop_Click(); });

    const double share = idle.perSecond > 0 ? running.perSecond / idle.perSecond : 0;
    std::printf("   %-44s %7.1f ticks/s\n", "ideal", 1000.0);
    std::printf("   %-44s %7.1f ticks/s  (%.1f us of CPU a tick)\n", "empty 1 ms precise timer",
                idle.perSecond, idle.cpuUsPerTick);
    std::printf("   %-44s %7.1f ticks/s  (%.1f us of CPU a tick)\n", "Form1 at the 1 ms speed",
                running.perSecond, running.cpuUsPerTick);
    const bool met = share >= GoalShare;
    std::printf(
        "   Verdict: %s. Goal: at least %.0f %% of the empty timer; Form1 ran %.1f %% of it, %.1f %% of "
        "the ideal.\n",
        verdict(met), GoalShare * 100, share * 100, running.perSecond / 10.0);
    std::fflush(stdout);

    // What is left to 1000/s is the timer's, not the drawing's: a clock that keeps its own deadlines
    // runs both the empty tick and the window's tick handler at the full rate.
    std::optional<KernelClock> clock;
    const Rate kernelIdle = runFor(
        &ticks, [&] { clock.emplace([&ticks] { ++ticks; }); }, [&] { clock.reset(); });
    const Rate kernelRunning = runFor(
        &ticks,
        [&] {
            form.cmdStart_Click();
            form.Timer1->stop(); // the kernel's clock ticks instead
            clock.emplace([&] {
                ++ticks;
                form.Timer1_Timer();
            });
        },
        [&] {
            clock.reset();
            form.cmdStop_Click();
        });
    std::printf(
        "   The rest of the way to 1000/s: QTimer rounds each wait up to a whole millisecond and the\n"
        "   kernel wakes the thread some tens of microseconds late, so every tick comes about 1.1 ms\n"
        "   after the one before. A periodic kernel timer (timerfd) keeps its own deadlines; driving\n"
        "   the same tick handlers from one in this process gives: empty %.1f ticks/s, Form1 %.1f "
        "ticks/s\n   (%.1f us of CPU a tick).\n\n",
        kernelIdle.perSecond, kernelRunning.perSecond, kernelRunning.cpuUsPerTick);
    std::fflush(stdout);
    return met;
}

} // namespace bench
