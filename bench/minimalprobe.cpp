// The smallest Qt widget program, an empty widget shown: what vantrel-bench holds the main
// window's start-up and memory against. Options, once the widget is shown:
//   --label            put one line of text in the widget, for the cost of text alone
//   --empty-timer      run a 1 ms precise timer that does nothing, counting its ticks
//   --exit-after MS    report and quit MS milliseconds after that
// Reports on stdout: "mark QApplication <steady ns>", "shown <steady ns>", "ticks <count> <ns>",
// "rss <kB>".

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
    if (args.contains(QStringLiteral("--label")))
        new QLabel(QStringLiteral("Vantrel"), &window);
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(1);
    probe::TickCounter counter;
    QObject::connect(&timer, &QTimer::timeout, &timer, [&counter] { ++counter.ticks; });
    const bool emptyTimer = args.contains(QStringLiteral("--empty-timer"));

    probe::ShownWatcher watcher(&window, [&] {
        probe::report("shown " + std::to_string(probe::steadyNowNs()));
        if (emptyTimer) {
            counter = {};
            timer.start();
        }
        probe::exitAfter(probe::option(args, QStringLiteral("--exit-after"), QStringLiteral("-1")).toInt(),
                         emptyTimer ? &counter : nullptr);
    });
    window.show();
    return app.exec();
}
