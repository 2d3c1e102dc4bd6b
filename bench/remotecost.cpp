// SPDX-License-Identifier: MIT
#include "remotecost.h"

#include "probe.h"
#include "remote/client.h"
#include "ui/main/form1.h"

#include <QEventLoop>
#include <QJsonObject>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

namespace bench {
namespace {

// Keep this a multiple of Batch: the loop runs RoundTrips / Batch batches, and the server's CPU
// time is divided by RoundTrips. With 200 and 20 there are ten batches a server, five in either
// order.
constexpr int RoundTrips = 200;
constexpr int Batch = 20; // round trips to one server before turning to the other
constexpr int WarmUp = 20;
// The most the banner's median may be, as a multiple of the echo's.
constexpr double RoundTripGoal = 2.0;

constexpr int WindowMs = 5000;
constexpr int Rounds = 3;
// Asks for 100 polls a second; the rate reached is measured, since a slow reply holds up the next
// poll.
constexpr int PollMs = 10;
constexpr double TickGoal = 0.98;

constexpr int CtlRuns = 10;

constexpr int ReadyMs = 20'000;
// Time at full speed before the first window opens, so that starting up is not counted.
constexpr int SettleMs = 1500;

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

double us(long long ns)
{
    return double(ns) / 1000.0;
}

// The instance name is what later requests address, so two banners need different ones. With
// --start the banner begins its run unaided, which waitRunning depends on.
std::vector<std::string> bannerArgs(const GlyphSet &glyphs, const QString &instance, int speedIndex)
{
    return {"--picture-folder", glyphs.path().toStdString(), "--text",     longText().toStdString(),
            "--speed",          std::to_string(speedIndex),  "--instance", instance.toStdString(),
            "--start"};
}

struct RoundTrip
{
    long long connectNs = 0; // from nothing to a connected socket
    long long replyNs = 0;   // from there to the reply line read and parsed
    long long totalNs = 0;   // the lot, closing the connection included
};

// One status request on a connection of its own, as vantrel-ctl sends it. The echo answers with
// the request line itself, which is JSON too, so the same client reads both; only the banner's
// reply is checked for ok.
std::optional<RoundTrip> roundTrip(const QString &instance, bool banner)
{
    RoundTrip trip;
    const long long t0 = probe::steadyNowNs();
    {
        // The inner block ends the connection's life before the last clock reading. Without it
        // totalNs would leave out the closing and merely equal connectNs plus replyNs.
        Remote::Connection connection;
        if (connection.open(instance) != Remote::Connection::Open::Connected)
            return std::nullopt;
        const long long t1 = probe::steadyNowNs();
        if (!connection.send(Remote::Request{}))
            return std::nullopt;
        const std::optional<QJsonObject> reply = connection.readLine(10'000);
        const long long t2 = probe::steadyNowNs();
        // No reply within ten seconds fails the trip, and so does a banner's reply that reports a
        // failure. A failed trip returns no times at all, so partial ones can't reach the medians.
        if (!reply || (banner && Remote::failureOf(*reply)))
            return std::nullopt;
        trip.connectNs = t1 - t0;
        trip.replyNs = t2 - t1;
    }
    trip.totalNs = probe::steadyNowNs() - t0;
    return trip;
}

// Where a running banner is in its run, from one status request.
struct Frames
{
    int pass = 0;
    int frames = 0; // of each pass; the same for every pass of one text
    int shown = 0;
    // Read right after the reply, on this process's steady clock; the difference between two of
    // these is the length of a window.
    long long atNs = 0;
};

// A result means that the banner answered and is running; no answer, a failure and a stopped
// banner all come back empty.
std::optional<Frames> frames(const QString &instance)
{
    const std::optional<QJsonObject> reply = Remote::call(instance, Remote::Request{});
    const long long at = probe::steadyNowNs();
    // Without a reply this variant holds a default Status, not a Failure, so the test below must
    // look at reply as well as at status.
    const auto parsed = reply ? Remote::parseStatus(*reply) : std::variant<Remote::Status, Remote::Failure>();
    const Remote::Status *status = std::get_if<Remote::Status>(&parsed);
    if (!reply || !status || !status->running)
        return std::nullopt;
    return Frames{status->pass, status->frames, status->shown, at};
}

// Waits until the banner answers and runs.
bool waitRunning(const QString &instance)
{
    // The LL suffix matters: 20,000 ms are 20,000,000,000 ns, too many for a 32-bit int. The
    // deadline is checked between attempts, so one already under way can run past it.
    const long long deadline = probe::steadyNowNs() + ReadyMs * 1'000'000LL;
    while (probe::steadyNowNs() < deadline) {
        if (frames(instance))
            return true;
        sleepMs(20);
    }
    return false;
}

// The three lists grow together, so one index is the same trip in each. A failed trip is counted
// and adds no time.
struct Trips
{
    std::vector<double> connectUs, replyUs, totalUs;
    long long serverCpuNs = 0;
    int failed = 0;

    void add(const std::optional<RoundTrip> &trip)
    {
        if (!trip) {
            ++failed;
            return;
        }
        connectUs.push_back(us(trip->connectNs));
        replyUs.push_back(us(trip->replyNs));
        totalUs.push_back(us(trip->totalNs));
    }
};

// Round trips to one server, adding up the CPU time its process spent meanwhile.
void runTrips(Trips &trips, const QString &instance, bool banner, const Child &server, int count)
{
    // Read outside the loop, so whatever else the server does meanwhile is included, such as the
    // banner's own ticks. Repeated calls add to the same total, and the warm-up keeps its own
    // Trips to stay out of it.
    const long long cpu0 = server.cpuNs();
    for (int i = 0; i < count; ++i)
        trips.add(roundTrip(instance, banner));
    trips.serverCpuNs += server.cpuNs() - cpu0;
}

struct Window
{
    double ticksPerSecond = 0;
    double pollsPerSecond = 0;
    // Kept apart from the rate, because one failed poll is enough to miss the goal.
    int failedPolls = 0;
    double cpuShare = 0; // of one core, the banner's process over the window
    double cpuUsPerTick = 0;
};

// Ticks per second over one window, counted from the banner's own frame count read at its two
// ends; while polling, a client asks for the status every PollMs in between.
std::optional<Window> tickWindow(const QString &instance, const Child &banner, bool polling)
{
    int polls = 0, failed = 0;
    QTimer poller;
    poller.setTimerType(Qt::PreciseTimer);
    poller.setInterval(PollMs);
    // The request is answered or given up before the handler returns, so polls never overlap here.
    // This runs inside the event loop below.
    QObject::connect(&poller, &QTimer::timeout, &poller, [&] {
        if (roundTrip(instance, true))
            ++polls;
        else
            ++failed;
    });
    QEventLoop loop;
    QTimer::singleShot(WindowMs, Qt::PreciseTimer, &loop, &QEventLoop::quit);

    const std::optional<Frames> first = frames(instance);
    // Taken after the opening status request and before the closing one, with the banner's CPU
    // time read again the same way, to keep those two requests out of the polled and quiet figures
    // alike.
    const long long cpu0 = banner.cpuNs();
    if (polling)
        poller.start();
    loop.exec();
    poller.stop();
    const long long cpu1 = banner.cpuNs();
    const std::optional<Frames> last = frames(instance);
    // Frame counts from two passes can only be joined if the passes are equally long, so a changed
    // length voids the window. So do a missing status at either end and a negative CPU reading.
    if (!first || !last || first->frames != last->frames || first->frames <= 0 || cpu0 < 0 || cpu1 < 0)
        return std::nullopt;

    // Whole passes between the two readings, corrected by the position within each. From pass 2,
    // frame 900 to pass 7, frame 100, at 1000 frames a pass, that is 5 * 1000 + 100 - 900 = 4200
    // ticks. The cast comes before the multiplication, so a large product can't overflow an int.
    const long long ticks =
        static_cast<long long>(last->pass - first->pass) * first->frames + last->shown - first->shown;
    // From the two status readings, not WindowMs, since the ticks were counted between exactly
    // those moments.
    const double seconds = double(last->atNs - first->atNs) / 1e9;
    Window window;
    window.ticksPerSecond = double(ticks) / seconds;
    window.pollsPerSecond = double(polls) / seconds;
    window.failedPolls = failed;
    window.cpuShare = double(cpu1 - cpu0) / 1e9 / seconds;
    // A banner that stood still gives 0 here instead of a division by zero.
    window.cpuUsPerTick = ticks > 0 ? us(cpu1 - cpu0) / double(ticks) : 0;
    return window;
}

// The whole command a script runs, for scale: vantrel-ctl started, answered and ended; negative
// when it failed.
double ctlStatusMs(const Probes &probes, const QString &instance)
{
    std::vector<double> took;
    for (int i = 0; i < CtlRuns; ++i) {
        Child ctl;
        if (!ctl.start(probes.ctl, {"--instance", instance.toStdString(), "status"}, probes.env))
            return -1;
        // Set by an output line that opens with a brace, the start of a JSON object. An exit code
        // of 0 alone doesn't count as an answer.
        bool answered = false;
        // Its output ends when it exits.
        while (const std::optional<std::string> line = ctl.readLine(10'000))
            answered = answered || line->rfind("{", 0) == 0;
        // Read before finish, so waiting for the exit code is not part of the time. A single
        // failed run gives up the whole figure.
        const long long ended = probe::steadyNowNs();
        if (ctl.finish(5000) != 0 || !answered)
            return -1;
        took.push_back(double(ended - ctl.startedNs()) / 1e6);
    }
    return median(took);
}

// Smallest and largest with a hyphen between: 2.5, 1.8 and 3.2 under "%.1f" give 1.8-3.2. The list
// must not be empty, because both iterators are dereferenced.
std::string range(const std::vector<double> &values, const char *fmt)
{
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return format(fmt, *low) + '-' + format(fmt, *high);
}

bool roundTripPart(const Probes &probes, const GlyphSet &glyphs)
{
    const QString echoName = QStringLiteral("bench-echo");
    const QString bannerName = QStringLiteral("bench-status");
    Child echo, banner;
    // The chain stops at the first failure, so the banner is only started once the echo listens.
    // Both must answer before the first trip, or their start-up would count as failed trips.
    const bool started =
        echo.start(probes.echo, {"--socket", Remote::socketPath(echoName).toStdString()}, probes.env) &&
        echo.waitFor("listening", ReadyMs) &&
        banner.start(probes.program, bannerArgs(glyphs, bannerName, Form1::DefaultSpeedIndex), probes.env) &&
        waitRunning(bannerName);
    if (!started) {
        std::printf("   The echo or the banner did not start.\n");
        return false;
    }

    // The warm-up's times are thrown away, but its failures still end the part.
    Trips echoTrips, bannerTrips, warmUp;
    runTrips(warmUp, echoName, false, echo, WarmUp);
    runTrips(warmUp, bannerName, true, banner, WarmUp);
    // In turns, each batch starting with the other server, so that drift falls on both alike.
    for (int i = 0; i < RoundTrips / Batch; ++i) {
        // Even batches run echo then banner, odd ones banner then echo, which gives E B, B E, E B
        // and so on.
        if (i % 2 == 0)
            runTrips(echoTrips, echoName, false, echo, Batch);
        runTrips(bannerTrips, bannerName, true, banner, Batch);
        if (i % 2 == 1)
            runTrips(echoTrips, echoName, false, echo, Batch);
    }
    // Past this point each measured list holds all 200 trips, which the medians, the ranges and
    // the CPU time a trip rely on.
    if (echoTrips.failed || bannerTrips.failed || warmUp.failed) {
        std::printf("   Some round trips failed (echo %d, banner %d, warming up %d).\n", echoTrips.failed,
                    bannerTrips.failed, warmUp.failed);
        return false;
    }

    const double bannerUs = median(bannerTrips.totalUs), echoUs = median(echoTrips.totalUs);
    // A banner at 90 us beside an echo at 50 us gives 1.8 and meets the goal; at 110 us it gives
    // 2.2 and misses.
    const double ratio = bannerUs / echoUs;
    const bool met = ratio <= RoundTripGoal;
    std::printf("   %-34s %12s %12s %8s   %s\n", "", "vantrel", "echo", "ratio", "goal");
    std::printf("   %-34s %9.1f us %9.1f us %7.2fx   <= %.1fx  %s\n", "status round trip, fresh connection",
                bannerUs, echoUs, ratio, RoundTripGoal, verdict(met));
    std::printf("   %-34s %9.1f us %9.1f us\n", "  of which connecting", median(bannerTrips.connectUs),
                median(echoTrips.connectUs));
    std::printf("   %-34s %9.1f us %9.1f us\n", "  of which request to reply read",
                median(bannerTrips.replyUs), median(echoTrips.replyUs));
    // A total over the batches shared out evenly, so this is a mean, unlike the medians above it.
    std::printf("   %-34s %9.1f us %9.1f us   (the server's whole process, over the batches)\n",
                "server CPU a round trip", us(bannerTrips.serverCpuNs) / RoundTrips,
                us(echoTrips.serverCpuNs) / RoundTrips);
    std::printf(
        "   (ranges: vantrel %s us, echo %s us; the banner closes a status connection after its reply,\n"
        "   so a persistent connection is no option for status and vantrel-ctl opens one a request)\n",
        range(bannerTrips.totalUs, "%.0f").c_str(), range(echoTrips.totalUs, "%.0f").c_str());
    // For information only: a negative result drops the line and leaves the verdict as it was.
    if (const double ctlMs = ctlStatusMs(probes, bannerName); ctlMs >= 0)
        std::printf(
            "   (for scale: vantrel-ctl status as a command, start to exit, takes %.1f ms, median of %d)\n",
            ctlMs, CtlRuns);
    std::fflush(stdout);
    return met;
}

bool tickPart(const Probes &probes, const GlyphSet &glyphs)
{
    const QString name = QStringLiteral("bench-ticks");
    Child banner;
    // The last speed is the 1 ms one. This banner has its own instance name, apart from the one
    // the round trips used.
    if (!banner.start(probes.program, bannerArgs(glyphs, name, int(Form1::Speeds.size()) - 1), probes.env) ||
        !waitRunning(name)) {
        std::printf("   The banner did not start at 1 ms.\n");
        return false;
    }
    sleepMs(SettleMs);

    // One value a round, so the medians are taken over three windows of a kind.
    std::vector<double> quiet, polled, quietCpu, polledCpu, pollRate, pollCpuUs;
    int failedPolls = 0;
    for (int round = 0; round < Rounds; ++round) {
        std::optional<Window> quietWindow, polledWindow;
        // Alternated, and in the other order every other round.
        for (int turn = 0; turn < 2; ++turn) {
            // In rounds 0 and 2 the quiet window comes first, in round 1 the polled one. Either
            // way the two turns of a round cover both kinds.
            const bool polling = (turn == 0) == (round % 2 == 1);
            // A reference, so the result lands in the slot of its own kind whatever the order.
            std::optional<Window> &window = polling ? polledWindow : quietWindow;
            window = tickWindow(name, banner, polling);
            if (!window) {
                std::printf("   The banner stopped answering or changed its pass length.\n");
                return false;
            }
        }
        // Both slots are filled by now, since a failed window has already returned. To trace the
        // price of a request below: a share of 0.06 is 60,000 us of CPU a second; 990 ticks at the
        // quiet 50 us take 49,500, and the other 10,500 over 100 polls make 105 us each.
        const Window &q = *quietWindow, &p = *polledWindow;
        quiet.push_back(q.ticksPerSecond);
        quietCpu.push_back(q.cpuShare);
        polled.push_back(p.ticksPerSecond);
        polledCpu.push_back(p.cpuShare);
        pollRate.push_back(p.pollsPerSecond);
        failedPolls += p.failedPolls;
        // What the polled window's ticks would have cost at the quiet one's price is the ticks';
        // the rest is the requests'.
        if (p.pollsPerSecond > 0)
            pollCpuUs.push_back((p.cpuShare * 1e6 - p.ticksPerSecond * q.cpuUsPerTick) / p.pollsPerSecond);
    }

    // Polled over quiet, so 985 against 1000 ticks a second is 0.985 and passes.
    const double share = median(polled) / median(quiet);
    // Failed polls miss the goal whatever the tick rate, because a client that got no answers put
    // less load on the banner.
    const bool met = share >= TickGoal && failedPolls == 0;
    std::printf("   %-34s %12s %12s %8s   %s\n", "", "polled", "no client", "share", "goal");
    std::printf("   %-34s %9.1f /s %9.1f /s %7.1f %%   >= %.0f %%  %s\n", "ticks at the 1 ms speed",
                median(polled), median(quiet), share * 100, TickGoal * 100, verdict(met));
    std::printf("   %-34s %10.1f %% %10.1f %%   (%.1f us more a status request)\n",
                "the banner's CPU, of one core", median(polledCpu) * 100, median(quietCpu) * 100,
                median(pollCpuUs));
    std::printf("   (ranges: polled %s /s at %s polls/s, %d failed; no client %s /s)\n",
                range(polled, "%.1f").c_str(), range(pollRate, "%.1f").c_str(), failedPolls,
                range(quiet, "%.1f").c_str());
    std::fflush(stdout);
    return met;
}

} // namespace

bool runRemoteCost(const Probes &probes, const GlyphSet &glyphs)
{
    std::printf(
        "5. Remote control. A status request on a fresh connection each time, as vantrel-ctl sends it, to\n"
        "   vantrel running a long text at 300 ms, beside a local-socket echo in a child process; medians\n"
        "   of %d each, taken in turns of %d. Then vantrel's ticks per second at 1 ms over %d s windows\n"
        "   with a client asking for its status %d times a second and with none, %d rounds in turns; the\n"
        "   ticks counted from the banner's own frame count, read only at each window's two ends.\n",
        RoundTrips, Batch, WindowMs / 1000, 1000 / PollMs, Rounds);
    // Flushed because the measurements take a while, and the heading should be readable before
    // them.
    std::fflush(stdout);
    // Both results are stored before they are combined, so the tick part still runs and prints
    // when the round trips miss their goal. The parts run one after the other, and the children of
    // the first are local to it.
    const bool roundTripMet = roundTripPart(probes, glyphs);
    const bool ticksMet = tickPart(probes, glyphs);
    const bool met = roundTripMet && ticksMet;
    std::printf(
        "   Verdict: %s. Goals: a status round trip at most %.0fx the echo's; with a client polling, at\n"
        "   least %.0f %% of the ticks a second run with none.\n\n",
        verdict(met), RoundTripGoal, TickGoal * 100);
    std::fflush(stdout);
    return met;
}

} // namespace bench
