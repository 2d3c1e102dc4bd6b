// SPDX-License-Identifier: MIT
#include "ledcost.h"

#include "banner/rowtap.h"
#include "common.h"
#include "led/ledoutputs.h"
#include "led/ledsender.h"
#include "settings/settings.h"
#include "ui/main/form1.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QHostAddress>
#include <QPlainTextEdit>
#include <QTimer>
#include <QUdpSocket>

#include <cstdio>
#include <memory>
#include <time.h>

namespace bench {
namespace {

constexpr int SlowRunMs = 10'000;
constexpr int FastRunMs = 5000;
constexpr int WarmUpMs = 1500;
constexpr double GoalCpuRatio = 1.1;
constexpr double GoalTickShare = 0.97;
constexpr int SlowSpeed = 5; // 100 ms
constexpr int FastSpeed = 6; // 1 ms
// TEST-NET-2: routed like any address, answered by nobody.
constexpr const char *Nowhere = "198.51.100.1";

long long threadCpuNs()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1'000'000'000LL + ts.tv_nsec;
}

struct Run
{
    double processShare = 0; // of one core, every thread
    double rowShare = 0;     // of one core, the row's thread alone
    double ticksPerSecond = 0;
    std::vector<double> signFps;
};

// Signs that take whatever comes and never read it: the system drops what overflows, at no cost to
// this process.
struct Signs
{
    std::vector<std::unique_ptr<QUdpSocket>> sockets;

    quint16 open()
    {
        sockets.push_back(std::make_unique<QUdpSocket>());
        sockets.back()->bind(QHostAddress::LocalHost, 0);
        return sockets.back()->localPort();
    }
};

QStringList signUrls(Signs &signs, int count, const QString &fps)
{
    const QString size = QStringLiteral("width=64&height=32") + fps;
    QStringList urls;
    if (count >= 1)
        urls << QStringLiteral("ddp://127.0.0.1:%1?%2").arg(signs.open()).arg(size);
    if (count >= 4) {
        urls << QStringLiteral("sacn://127.0.0.1:%1?universe=1&%2").arg(signs.open()).arg(size)
             << QStringLiteral("artnet://127.0.0.1:%1?universe=0&%2").arg(signs.open()).arg(size)
             << QStringLiteral("wled://%1?%2").arg(QLatin1String(Nowhere), size);
    }
    return urls;
}

Run measure(Form1 &form, int speed, int runMs, const QStringList &urls, const QString &glyphs)
{
    Led::Outputs leds(form.rowTap(), [&form] { return form.run().shownCellCount(); });
    for (const QString &url : urls)
        leds.add(url, glyphs);
    const auto runFor = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
    };
    // The steady state: the text through at the fastest speed a few times first, so that the row and
    // each sign have read every glyph of it, as a banner that has run a while has.
    form.selectSpeed(FastSpeed);
    form.cmdStart_Click();
    runFor(WarmUpMs);
    form.cmdStop_Click();
    long long ticks = 0;
    const QMetaObject::Connection counting =
        QObject::connect(form.Timer1, &QTimer::timeout, &form, [&ticks] { ++ticks; });
    form.selectSpeed(speed);
    form.cmdStart_Click();
    runFor(500);
    std::vector<quint64> sent0;
    for (const QString &url : urls)
        sent0.push_back(leds.counts(url).sent);
    ticks = 0;
    QEventLoop loop;
    QTimer::singleShot(runMs, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    const long long cpu0 = processCpuNs();
    const long long row0 = threadCpuNs();
    const long long t0 = nowNs();
    loop.exec();
    const double elapsed = double(nowNs() - t0);
    Run run;
    run.processShare = double(processCpuNs() - cpu0) / elapsed;
    run.rowShare = double(threadCpuNs() - row0) / elapsed;
    run.ticksPerSecond = double(ticks) * 1e9 / elapsed;
    for (qsizetype i = 0; i < urls.size(); ++i)
        run.signFps.push_back(double(leds.counts(urls[i]).sent - sent0[std::size_t(i)]) * 1e9 / elapsed);
    form.cmdStop_Click();
    QObject::disconnect(counting);
    return run;
}

// A frame's own cost to the sender, apart from its thread's wake-ups and the machine's noise at ten
// frames a second: the sender on this thread, handed changed rows one after another for one 64x32 DDP
// sign on 127.0.0.1, timed by this thread's CPU clock. Drawing, encoding and sending; 0 when the sign
// did not get every frame.
double senderFrameUs(Signs &signs, const QString &glyphs)
{
    constexpr int Frames = 20'000;
    constexpr int Cells = 4;
    const auto target =
        Led::parseTarget(QStringLiteral("ddp://127.0.0.1:%1?width=64&height=32").arg(signs.open()));
    const QStringList files = QDir(glyphs).entryList({QStringLiteral("*.bmp")}, QDir::Files, QDir::Name);
    if (!std::holds_alternative<Led::Target>(target) || files.size() < 2)
        return 0;
    Led::Sender sender;
    sender.addOutput(1, std::get<Led::Target>(target), QString());
    const quint64 sent0 = sender.counts(1).sent;
    const long long cpu0 = threadCpuNs();
    for (int frame = 0; frame < Frames; ++frame) {
        Led::RowFrame row;
        for (int cell = 0; cell < Cells; ++cell)
            row.paths.push_back(glyphs + u'/' + files[(frame + cell) % files.size()]);
        row.shown = Cells;
        row.serial = quint64(frame) + 1;
        sender.post(std::move(row));
        QCoreApplication::processEvents();
    }
    const long long cpu = threadCpuNs() - cpu0;
    return sender.counts(1).sent - sent0 == quint64(Frames) ? double(cpu) / 1000.0 / Frames : 0;
}

std::string fpsList(const std::vector<double> &fps)
{
    std::string text;
    for (const double each : fps)
        text += format("%s%.0f", text.empty() ? "" : ", ", each);
    return text.empty() ? "none" : text;
}

} // namespace

bool runLedCost()
{
    std::printf(
        "11. LED signs: the banner's CPU at 100 ms over %d s with no sign, one 64x32 DDP sign and\n"
        "    four (DDP, E1.31, Art-Net, and WLED at %s, which drops everything), and its ticks a\n"
        "    second at 1 ms over %d s with the four capped at 60 fps; offscreen, in this process, each\n"
        "    after the text has gone through at 1 ms for %.1f s.\n",
        SlowRunMs / 1000, Nowhere, FastRunMs / 1000, WarmUpMs / 1000.0);
    std::fflush(stdout);
    Settings settings;
    Form1 form(settings);
    if (!form.Load()) {
        std::printf("    The main window did not start (no picture folder).\n\n");
        return false;
    }
    form.show();
    form.txtVantrel->setPlainText(longText());
    const QString glyphs = form.run().pictureFolder();

    Signs signs;
    const Run none = measure(form, SlowSpeed, SlowRunMs, {}, glyphs);
    const Run one = measure(form, SlowSpeed, SlowRunMs, signUrls(signs, 1, {}), glyphs);
    // The same sign off this machine: what a sign on the network costs, without the system's
    // delivery to a receiver in this process.
    const Run away =
        measure(form, SlowSpeed, SlowRunMs,
                {QStringLiteral("ddp://%1?width=64&height=32").arg(QLatin1String(Nowhere))}, glyphs);
    const Run four = measure(form, SlowSpeed, SlowRunMs, signUrls(signs, 4, {}), glyphs);
    const Run fastNone = measure(form, FastSpeed, FastRunMs, {}, glyphs);
    const Run fastFour =
        measure(form, FastSpeed, FastRunMs, signUrls(signs, 4, QStringLiteral("&fps=60")), glyphs);
    const double alone = senderFrameUs(signs, glyphs);

    const auto line = [](const char *what, const Run &run, const Run &against) {
        std::printf(
            "    %-34s %6.2f %% of a core (%.2fx), row's thread %6.2f %%, %7.1f ticks/s, sign fps %s\n", what,
            run.processShare * 100, against.processShare > 0 ? run.processShare / against.processShare : 0,
            run.rowShare * 100, run.ticksPerSecond, fpsList(run.signFps).c_str());
    };
    line("100 ms, no sign", none, none);
    line("100 ms, one 64x32 sign", one, none);
    line("100 ms, the sign off this machine", away, none);
    line("100 ms, four signs", four, none);
    line("1 ms, no sign", fastNone, fastNone);
    line("1 ms, four signs at 60 fps", fastFour, fastNone);
    // What each frame a sign is sent costs, beyond the banner's own: drawing, encoding, the sender's
    // wake-up and the datagrams, which on 127.0.0.1 the system also delivers within the send.
    const auto perFrame = [](const Run &run, const Run &against) {
        double fps = 0;
        for (const double each : run.signFps)
            fps += each;
        return fps > 0 ? (run.processShare - against.processShare) * 1e6 / fps : 0;
    };
    std::printf(
        "    Each frame sent to a sign: %.0f us of CPU with one sign (%.0f us off this machine), %.0f us\n"
        "    with four; at 1 ms, %.0f us.\n",
        perFrame(one, none), perFrame(away, none), perFrame(four, none), perFrame(fastFour, fastNone));
    std::printf(
        "    The sender alone on one thread, frame after frame to one 64x32 DDP sign: %.1f us of CPU a\n"
        "    frame (drawing, encoding, sending; no wake-ups).\n",
        alone);
    const double ratio = none.processShare > 0 ? one.processShare / none.processShare : 0;
    const double share = fastNone.ticksPerSecond > 0 ? fastFour.ticksPerSecond / fastNone.ticksPerSecond : 0;
    const bool cpuMet = ratio <= GoalCpuRatio;
    const bool ticksMet = share >= GoalTickShare;
    std::printf(
        "    Verdict: %s. Goal: one 64x32 sign at most %.1fx the banner's CPU at 100 ms; it took %.2fx.\n",
        verdict(cpuMet), GoalCpuRatio, ratio);
    std::printf(
        "    Verdict: %s. Goal: at 1 ms with four signs at 60 fps, at least %.0f %% of the ticks without;\n"
        "    it made %.1f %% of them.\n\n",
        verdict(ticksMet), GoalTickShare * 100, share * 100);
    std::fflush(stdout);
    return cpuMet && ticksMet;
}

} // namespace bench
