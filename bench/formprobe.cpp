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
// Reports on stdout: "mark <stage> <steady ns>" as start-up goes on, "shown <steady ns>",
// "started", "ticks <count> <ns>", "late <most ns> <ticks over 1 ms>", "rss <kB>".

#include "app/startup.h"
#include "probe.h"
#include "settings/settings.h"
#include "ui/main/form1.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTimer>

#include <algorithm>
#include <cstring>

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
    probe::ShownWatcher watcher(&form, [&] {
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
        probe::exitAfter(probe::option(args, QStringLiteral("--exit-after"), QStringLiteral("-1")).toInt(),
                         countTicks ? &counter : nullptr);
    });
    form.show();
    return app.exec();
}
