// SPDX-License-Identifier: MIT
// The smallest Qt widget program, an empty widget shown: what vantrel-bench holds the main
// window's start-up and memory against. Options, once the widget is shown:
//   --label            put one line of text in the widget, for the cost of text alone
//   --empty-timer      run a 1 ms precise timer that does nothing, counting its ticks
//   --label-timer MS   a label that shows the count of ticks of an MS precise timer: a program
//                      that wakes at the banner's rate and paints a line of text each time
//   --exit-after MS    report and quit MS milliseconds after that
// Reports on stdout: "mark QApplication <steady ns>", "shown <steady ns>", "started" (the timer),
// "ticks <count> <ns>", "late <most ns> <ticks over 1 ms>", "rss <kB>".

#include "probe.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    probe::mark("QApplication");
    const QStringList args = QCoreApplication::arguments();

    QWidget window;
    const int labelTimer = probe::option(args, QStringLiteral("--label-timer"), QStringLiteral("0")).toInt();
    QLabel *label = nullptr;
    if (args.contains(QStringLiteral("--label")) || labelTimer > 0)
        label = new QLabel(QStringLiteral("Vantrel"), &window);
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(labelTimer > 0 ? labelTimer : 1);
    probe::TickCounter counter;
    QObject::connect(&timer, &QTimer::timeout, &timer, [&counter, label] {
        counter.tick();
        if (label)
            label->setText(QString::number(counter.ticks));
    });
    const bool emptyTimer = args.contains(QStringLiteral("--empty-timer")) || labelTimer > 0;

    probe::ShownWatcher watcher(&window, [&] {
        probe::report("shown " + std::to_string(probe::steadyNowNs()));
        if (emptyTimer) {
            counter = {};
            counter.periodNs = timer.interval() * 1'000'000LL;
            timer.start();
            probe::report("started");
        }
        probe::exitAfter(probe::option(args, QStringLiteral("--exit-after"), QStringLiteral("-1")).toInt(),
                         emptyTimer ? &counter : nullptr);
    });
    window.show();
    return app.exec();
}
