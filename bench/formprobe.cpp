// SPDX-License-Identifier: MIT
// The main window, started as the program starts it (through the same start-up functions), for
// vantrel-bench to time and measure from outside. The picture folder comes from the settings store,
// as in the program; the options but the last say what to do once the window is shown:
//   --start --text TEXT [--speed INDEX]  type TEXT, pick the speed entry, press Start
//   --count-ticks                        count the ticks of the banner's timer from Start on, and
//                                        how late each came against start + n intervals
//   --exit-after MS                      report and quit MS milliseconds after that
//   --shared-memory                      let the X11 platform send frames through shared memory,
//                                        Qt's default, instead of the program's choice
//   --smooth PIXELS [--fill-dock]        move the row pixel by pixel at PIXELS a second (docked
//                                        across the top edge, as many cells as it holds), and
//                                        count its frames from Start on
// Reports on stdout: "mark <stage> <steady ns>" as start-up goes on, "shown <steady ns>",
// "started", "ticks <count> <ns>", "late <most ns> <ticks over 1 ms>", "rss <kB>"; with --smooth,
// "frames <count> <within a pixel of the clock> <99th percentile between frames, ns>" before them.

#include "app/startup.h"
#include "probe.h"
#include "settings/settings.h"
#include "ui/main/form1.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <vector>

int main(int argc, char *argv[])
{
    preferPositionableWindows(argc, argv);
    if (!std::any_of(argv + 1, argv + argc,
                     [](const char *arg) { return std::strcmp(arg, "--shared-memory") == 0; }))
        preferFramesOverTheConnection();
    QApplication app(argc, argv);
    probe::mark("QApplication");
    setUpApplication();
    const QStringList args = QCoreApplication::arguments();

    Settings settings;
    Form1 form(settings);
    probe::mark("Form1");
    if (!form.Load())
        return 1;
    probe::mark("Load");

    probe::TickCounter counter;
    const bool countTicks = args.contains(QStringLiteral("--count-ticks"));
    const int smooth = probe::option(args, QStringLiteral("--smooth"), QStringLiteral("0")).toInt();
    std::vector<long long> frameTimes;
    long long within = 0;
    if (smooth > 0) {
        form.setMotion(RunController::Motion::Smooth);
        form.setPixelsPerSecond(smooth);
        if (args.contains(QStringLiteral("--fill-dock"))) {
            form.setPlacement(
                Form1::Placement::docked(WindowGeometry::Edge::Top, WindowGeometry::Place::Centre, nullptr));
            form.fillRowCells();
        }
        QObject::connect(&form.run(), &RunController::smoothFrameShown, &form,
                         [&](qint64 travel, double ideal) {
                             frameTimes.push_back(probe::steadyNowNs());
                             within += ideal - double(travel) < 1.0 && double(travel) <= ideal;
                             counter.tick();
                         });
    }
    // A docked strip is its row alone: the window itself has nothing of its own left to paint.
    QObject *painted =
        args.contains(QStringLiteral("--fill-dock")) ? static_cast<QObject *>(form.picVantrel) : &form;
    probe::ShownWatcher watcher(painted, [&] {
        probe::report("shown " + std::to_string(probe::steadyNowNs()));
        if (args.contains(QStringLiteral("--start"))) {
            form.txtVantrel->setPlainText(probe::option(args, QStringLiteral("--text")));
            form.selectSpeed(probe::option(args, QStringLiteral("--speed"), QStringLiteral("3")).toInt());
            if (countTicks)
                QObject::connect(form.Timer1, &QTimer::timeout, &form, [&counter] { counter.tick(); });
            form.cmdStart_Click();
            // Deadlines count from the timer's start, at the end of Start.
            counter = {};
            counter.periodNs = form.run().state().speed * 1'000'000LL;
            probe::report("started");
        }
        const int exitAfter =
            probe::option(args, QStringLiteral("--exit-after"), QStringLiteral("-1")).toInt();
        if (smooth > 0 && exitAfter >= 0) {
            // Reported just before the ticks are, at the same moment.
            QTimer::singleShot(exitAfter - 1, Qt::PreciseTimer, &form, [&] {
                std::vector<long long> gaps;
                for (std::size_t i = 1; i < frameTimes.size(); ++i)
                    gaps.push_back(frameTimes[i] - frameTimes[i - 1]);
                std::sort(gaps.begin(), gaps.end());
                const long long p99 = gaps.empty() ? 0 : gaps[gaps.size() * 99 / 100];
                probe::report("frames " + std::to_string(frameTimes.size()) + ' ' + std::to_string(within) +
                              ' ' + std::to_string(p99));
            });
        }
        probe::exitAfter(exitAfter, countTicks || smooth > 0 ? &counter : nullptr);
    });
    form.show();
    return app.exec();
}
