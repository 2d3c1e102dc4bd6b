// SPDX-License-Identifier: MIT
#include "display.h"

#include "common.h"
#include "probe.h"
#include "ui/main/form1.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#ifdef __linux__
#include <sys/timerfd.h>
#endif

namespace bench {
namespace {

constexpr int FastRunMs = 10'000;
constexpr int SlowRunMs = 10'000;
// One per cent under the 1000 a perfect 1 ms timer gives: a 10 s run may fall 100 ticks short.
constexpr double RateGoal = 990;       // ticks a second at the 1 ms speed
constexpr double LatenessGoalMs = 1.0; // the n-th tick within this of start + n ms
constexpr double FastCpuGoalUs = 150;  // CPU per tick at 1 ms, all threads of the program
// Also the number of successful runs a row needs before its median is taken; with fewer, the row
// is left out or its goal counts as missed.
constexpr int Rounds = 3;              // runs of each, taken in turns; the medians count
constexpr int StartUpRuns = 5;
constexpr double StartUpGoal = 1.1;
constexpr double MemoryGoal = 1.1;
// How long a child may take to report that it is up, and the slack added to a run's length when
// waiting for its results.
constexpr int ReadyMs = 20'000;

// An executable on PATH, or "".
std::string findProgram(const char *name)
{
    const char *path = std::getenv("PATH");
    // Folders are tried in PATH order and the first match wins; with PATH unset, /usr/bin alone is
    // searched.
    for (const QString &dir : QString::fromLocal8Bit(path ? path : "/usr/bin").split(u':')) {
        const std::string candidate = QDir(dir).filePath(QString::fromLatin1(name)).toStdString();
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

// The X server the children use: the one DISPLAY names, or an Xvfb of this run's own, which picks
// a free display itself and is asked to end (and clean up its lock) when the run is over.
class XServer
{
public:
    // An Xvfb of this run's own has a screen of that size.
    bool open(const std::string &screen = "1280x1024")
    {
        // A DISPLAY that is set but empty counts as unset. A server found this way leaves m_own
        // false, so the destructor does not stop it and cpuNs() reports -1.
        if (const char *given = std::getenv("DISPLAY"); given && *given) {
            m_name = given;
            m_origin = "the X server DISPLAY names";
            return true;
        }
        const std::string xvfb = findProgram("Xvfb");
        if (xvfb.empty())
            return false;
        // With -displayfd 1 the server writes the display number it chose to its standard output,
        // which is the stream Child reads.
        if (!m_server.start(xvfb, {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", screen + "x24"},
                            {}))
            return false;
        // Waiting for the number is also the wait for the server to be up, so clients started
        // after open() returns have something to connect to.
        const std::optional<std::string> number = m_server.readLine(ReadyMs);
        if (!number || number->empty())
            return false;
        // The server prints the bare number: "99" becomes ":99", the form DISPLAY takes.
        m_name = ':' + *number;
        m_origin = "an Xvfb started for this run";
        m_own = true;
        return true;
    }
    ~XServer()
    {
        if (m_own) {
            // SIGTERM goes first because a killed server could not remove its lock file; finish()
            // then allows five seconds before it kills.
            m_server.terminate();
            m_server.finish(5000);
        }
    }
    const std::string &name() const { return m_name; }
    const std::string &origin() const { return m_origin; }
    // The server's CPU time so far, when it is ours to read; -1 otherwise.
    long long cpuNs() const { return m_own ? m_server.cpuNs() : -1; }

private:
    Child m_server;
    std::string m_name;
    std::string m_origin;
    bool m_own = false;
};

// One measured run, or the medians of several. A negative CPU figure means it could not be read,
// and the per-tick and share methods pass that on as -1 instead of a false zero.
struct Running
{
    long long ticks = 0;
    double seconds = 0;
    long long cpuNs = -1;    // the process, all threads
    long long serverNs = -1; // the X server meanwhile
    double latestMs = 0;
    long long lateTicks = 0;

    double perSecond() const { return seconds > 0 ? double(ticks) / seconds : 0; }
    // In microseconds: 1.2e9 ns over 10,000 ticks is 120 us a tick.
    double cpuUsPerTick() const
    {
        return ticks > 0 && cpuNs >= 0 ? double(cpuNs) / 1000.0 / double(ticks) : -1;
    }
    double serverUsPerTick() const
    {
        return ticks > 0 && serverNs >= 0 ? double(serverNs) / 1000.0 / double(ticks) : -1;
    }
    // Per cent of one core, so several busy threads can take it over 100: 1.2e9 ns of CPU in 10 s
    // is 12 %.
    double share() const { return seconds > 0 && cpuNs >= 0 ? 100.0 * double(cpuNs) / 1e9 / seconds : -1; }
};

// Runs a probe that reports "started", then "ticks" and "late" after --exit-after, and measures it
// from outside between the two.
std::optional<Running> runProbe(const std::string &program, std::vector<std::string> args,
                                const Child::Environment &env, const XServer &server, int runMs)
{
    args.push_back("--exit-after");
    args.push_back(std::to_string(runMs));
    Child child;
    // Waiting for "started" keeps the process's start-up out of the CPU figures, whose baseline is
    // read straight afterwards.
    if (!child.start(program, args, env) || !child.waitFor("started", ReadyMs))
        return std::nullopt;
    const long long cpu0 = child.cpuNs(), server0 = server.cpuNs();
    Running run;
    bool counted = false;
    // The loop also ends when the output closes or a line takes longer than the run plus ReadyMs,
    // so a hung probe cannot block the benchmark for good.
    while (const std::optional<std::string> line = child.readLine(runMs + ReadyMs)) {
        long long a = 0, b = 0;
        if (std::sscanf(line->c_str(), "ticks %lld %lld", &a, &b) == 2) {
            // CPU is read as soon as this line arrives, while the child still exists and before
            // more of its shutdown is added to the bill.
            const long long cpu1 = child.cpuNs(), server1 = server.cpuNs();
            run.ticks = a;
            run.seconds = double(b) / 1e9;
            // Both readings must have worked; subtracting a failed -1 would give a plausible but
            // wrong figure.
            run.cpuNs = cpu0 >= 0 && cpu1 >= 0 ? cpu1 - cpu0 : -1;
            run.serverNs = server0 >= 0 && server1 >= 0 ? server1 - server0 : -1;
            counted = true;
        } else if (std::sscanf(line->c_str(), "late %lld %lld", &a, &b) == 2) {
            run.latestMs = double(a) / 1e6;
            run.lateTicks = b;
            break;
        }
    }
    child.finish(5000);
    // Without a "ticks" line there is no result, and the caller's count of runs falls short. A
    // missing "late" line is tolerated and leaves the lateness at zero.
    if (!counted)
        return std::nullopt;
    return run;
}

// conky, when installed, as a black box: a 20-character scroll of the same text at the same
// interval, its CPU read from outside; its steps are taken to be one an interval.
std::optional<Running> runConky(const std::string &conky, int intervalMs, const Child::Environment &env,
                                const XServer &server, int runMs)
{
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("conky.conf"));
    QFile file(config);
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly))
        return std::nullopt;
    QString text = longText();
    // In conky's text '$' starts a variable and a closing brace would end the ${scroll} object
    // early, while "]]" would end the Lua string that holds it all.
    text.remove(u'$').remove(u'{').remove(u'}').remove(u']');
    // The interval is given in seconds, so 300 ms becomes 0.3. The text is substituted last, so a
    // per cent sign in it cannot be taken for a placeholder.
    file.write(
        QStringLiteral("conky.config = { out_to_x = true, own_window = true, own_window_type = 'normal',\n"
                       "  double_buffer = true, background = false, use_xft = true, update_interval = %1 }\n"
                       "conky.text = [[${scroll 20 1 %2}]]\n")
            .arg(intervalMs / 1000.0)
            .arg(text)
            .toUtf8());
    // Closing flushes the file, so conky finds the whole configuration when it starts.
    file.close();
    Child child;
    if (!child.start(conky, {"-c", config.toStdString()}, env))
        return std::nullopt;
    // conky gives no "started" line, so a fixed wait keeps its start-up out of the measurement.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const long long t0 = probe::steadyNowNs();
    const long long cpu0 = child.cpuNs(), server0 = server.cpuNs();
    std::this_thread::sleep_for(std::chrono::milliseconds(runMs));
    const long long cpu1 = child.cpuNs(), server1 = server.cpuNs();
    Running run;
    run.seconds = double(probe::steadyNowNs() - t0) / 1e9;
    // Derived from elapsed time, not counted: 10 s at 300 ms gives 33. The per-tick figures of
    // this row rest on that assumption, its share of a core does not.
    run.ticks = (long long)(run.seconds * 1000.0 / intervalMs);
    run.cpuNs = cpu0 >= 0 && cpu1 >= 0 ? cpu1 - cpu0 : -1;
    run.serverNs = server0 >= 0 && server1 >= 0 ? server1 - server0 : -1;
    // It was given no time limit, so it has to be stopped from here.
    child.kill();
    // CPU time is the one thing this run is for; without it the run is dropped and the row goes
    // missing.
    if (run.cpuNs < 0)
        return std::nullopt;
    return run;
}

// Each figure's median over the runs.
Running medianOf(const std::vector<Running> &runs)
{
    // Each figure gets its own median, so the result can combine figures from different runs.
    auto mid = [&runs](auto field) {
        std::vector<double> values;
        for (const Running &r : runs)
            values.push_back(double(field(r)));
        return median(values);
    };
    Running m;
    m.ticks = (long long)mid([](const Running &r) { return r.ticks; });
    m.seconds = mid([](const Running &r) { return r.seconds; });
    // Per tick as the median of the runs' own figures, scaled back to the median run's ticks.
    m.cpuNs = (long long)(mid([](const Running &r) { return r.cpuUsPerTick(); }) * 1000.0 * double(m.ticks));
    // The first run decides for all of them, since a row's runs share one server whose CPU time is
    // either ours to read or not.
    m.serverNs = runs.front().serverNs < 0
                     ? -1
                     : (long long)(mid([](const Running &r) { return r.serverUsPerTick(); }) * 1000.0 *
                                   double(m.ticks));
    m.latestMs = mid([](const Running &r) { return r.latestMs; });
    m.lateTicks = (long long)mid([](const Running &r) { return r.lateTicks; });
    return m;
}

std::string usOrNa(double us)
{
    return us < 0 ? std::string("n/a") : format("%.1f us", us);
}

void printRun(const char *label, const Running &r)
{
    // The widths match the heading that runOnDisplay() prints above the rows; change them
    // together.
    std::printf("   %-40s %8.1f /s %10s %12s %9.3f %%\n", label, r.perSecond(),
                usOrNa(r.cpuUsPerTick()).c_str(), usOrNa(r.serverUsPerTick()).c_str(), r.share());
}

// How late a bare 1 ms kernel timer's ticks come on this machine, with no Qt and no work at all:
// what any program's lateness is held against. Linux only; elsewhere nullopt.
std::optional<Running> bareTimerLateness(int runMs)
{
#ifdef __linux__
    const int fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    // The first pair is the repeat interval and the second the first expiry. Both are 1 ms; a zero
    // first expiry would leave the timer disarmed.
    const itimerspec period{{0, 1'000'000}, {0, 1'000'000}};
    Running run;
    // Read before the timer is armed, so the time spent arming it counts as lateness and is not
    // hidden.
    const long long start = probe::steadyNowNs();
    if (::timerfd_settime(fd, 0, &period, nullptr) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    // One tick is due each millisecond, so the tick count doubles as the run's length: 10,000 ms
    // ends after 10,000 ticks.
    while (run.ticks < runMs) {
        uint64_t expirations = 0;
        // The read blocks until the timer has expired at least once, then returns how many
        // expiries have gone by since the last read.
        if (::read(fd, &expirations, sizeof expirations) != ssize_t(sizeof expirations))
            break;
        // Expiries that piled up are judged one by one, each against its own due time. If ticks 3,
        // 4 and 5 are all read 5.2 ms after the start, they are 2.2, 1.2 and 0.2 ms late, and two
        // of them count as over 1 ms.
        for (uint64_t i = 0; i < expirations; ++i) {
            ++run.ticks;
            const long long late = probe::steadyNowNs() - (start + run.ticks * 1'000'000LL);
            run.latestMs = std::max(run.latestMs, double(late) / 1e6);
            run.lateTicks += late > 1'000'000;
        }
    }
    ::close(fd);
    run.seconds = double(probe::steadyNowNs() - start) / 1e9;
    return run;
#else
    (void)runMs;
    return std::nullopt;
#endif
}

// The program sends its frames over the X connection; this row shows what Qt's own way, through
// shared memory, would cost it in the same run.
constexpr const char *SharedMemoryRow = "the same, frames through shared memory";
// The same window of the build --previous names, for a change's cost measured in the same run.
constexpr const char *PreviousRow = "the same, previous build (--previous)";

std::vector<std::string> withSharedMemory(std::vector<std::string> args)
{
    // The list is a copy, so the caller's arguments stay as they were for the next run without
    // this option.
    args.push_back("--shared-memory");
    return args;
}

} // namespace

// Rows are printed as they are measured and most verdicts at the end. cannotRun is written just
// when there is no X server, so the caller must set it to false beforehand.
bool runOnDisplay(const Probes &probes, bool *cannotRun)
{
    std::printf(
        "6. On a real display: the program's window under xcb, every thread counted, and the X\n"
        "   server's CPU where this run started it; medians of %d runs of %d s each, taken in turns.\n",
        Rounds, SlowRunMs / 1000);
    std::fflush(stdout);
    XServer server;
    if (!server.open()) {
        std::printf("   No X server: DISPLAY is unset and Xvfb is not installed.\n\n");
        *cannotRun = true;
        return false;
    }
    Child::Environment env = probes.env;
    // These replace the offscreen platform in probes.env, in a copy, so the parts that run later
    // are not affected.
    env["QT_QPA_PLATFORM"] = "xcb";
    env["DISPLAY"] = server.name();
    std::printf("   display %s, %s\n", server.name().c_str(), server.origin().c_str());
    std::printf("   %-40s %10s %10s %12s %11s\n", "", "ticks", "CPU/tick", "X server/tick", "of a core");

    bool met = true;
    // The fastest speed.
    std::vector<std::string> fastArgs = runningArgs(int(Form1::Speeds.size()) - 1);
    fastArgs.push_back("--count-ticks");
    std::vector<Running> fastRuns, fastShmRuns, fastLabelRuns, fastPreviousRuns;
    // Each round runs every program once, so a machine that slows down or warms up over the
    // minutes affects all rows alike instead of the last one.
    for (int round = 0; round < Rounds; ++round) {
        if (const std::optional<Running> run = runProbe(probes.form, fastArgs, env, server, FastRunMs))
            fastRuns.push_back(*run);
        if (!probes.previous.empty()) {
            if (const auto run = runProbe(probes.previous, fastArgs, env, server, FastRunMs))
                fastPreviousRuns.push_back(*run);
        }
        if (const auto run = runProbe(probes.form, withSharedMemory(fastArgs), env, server, FastRunMs))
            fastShmRuns.push_back(*run);
        // What the least Qt window that repaints text every tick costs a tick, beside it.
        if (const auto run = runProbe(probes.minimal, {"--label-timer", "1"}, env, server, FastRunMs))
            fastLabelRuns.push_back(*run);
    }
    // The program's own window is what the goals judge, so one lost run ends this part as missed.
    // The comparison rows below are merely left out when theirs are incomplete.
    if (fastRuns.size() != Rounds) {
        std::printf("   The main window did not run at 1 ms.\n\n");
        return false;
    }
    const std::optional<Running> fast = medianOf(fastRuns);
    printRun("Form1 at 1 ms, long text", *fast);
    if (fastPreviousRuns.size() == Rounds)
        printRun(PreviousRow, medianOf(fastPreviousRuns));
    if (fastShmRuns.size() == Rounds)
        printRun(SharedMemoryRow, medianOf(fastShmRuns));
    if (fastLabelRuns.size() == Rounds)
        printRun("reference: a label repainted every 1 ms", medianOf(fastLabelRuns));
    // latestMs is the median of each run's worst tick: runs with 0.4, 0.6 and 7.0 ms give 0.6 and
    // meet the goal, so one hiccup in three runs is forgiven.
    const bool rateMet = fast->perSecond() >= RateGoal && fast->latestMs <= LatenessGoalMs;
    // Measured after the probes have ended, so it does not compete with them; it gives scale to
    // the lateness and has no part in the verdict.
    const std::optional<Running> bare = bareTimerLateness(FastRunMs);
    // The lower bound matters: an unreadable CPU time comes back as -1 and would otherwise pass as
    // under the limit.
    const bool fastCpuMet = fast->cpuUsPerTick() >= 0 && fast->cpuUsPerTick() <= FastCpuGoalUs;
    met = met && rateMet && fastCpuMet;

    // The slow speeds beside what they are held against.
    const std::string conky = findProgram("conky");
    // Both members must describe the same speed: the main window is started by index, while the
    // label program and conky get the milliseconds.
    struct Slow
    {
        int speedIndex;
        int ms;
    };
    // Collected while the table is printed and written out below it, so the rows stay together.
    std::vector<std::string> verdicts;
    for (const Slow slow : {Slow{3, 300}, Slow{5, 100}}) {
        std::vector<std::string> args = runningArgs(slow.speedIndex);
        args.push_back("--count-ticks");
        std::vector<Running> mineRuns, previousRuns, shmRuns, labelRuns, peerRuns;
        for (int round = 0; round < Rounds; ++round) {
            if (const auto run = runProbe(probes.form, args, env, server, SlowRunMs))
                mineRuns.push_back(*run);
            if (!probes.previous.empty()) {
                if (const auto run = runProbe(probes.previous, args, env, server, SlowRunMs))
                    previousRuns.push_back(*run);
            }
            if (const auto run = runProbe(probes.form, withSharedMemory(args), env, server, SlowRunMs))
                shmRuns.push_back(*run);
            if (const auto run = runProbe(probes.minimal, {"--label-timer", std::to_string(slow.ms)}, env,
                                          server, SlowRunMs))
                labelRuns.push_back(*run);
            if (!conky.empty()) {
                if (const auto run = runConky(conky, slow.ms, env, server, SlowRunMs))
                    peerRuns.push_back(*run);
            }
        }
        const std::optional<Running> mine =
            mineRuns.size() == Rounds ? std::optional<Running>(medianOf(mineRuns)) : std::nullopt;
        const std::optional<Running> label =
            labelRuns.size() == Rounds ? std::optional<Running>(medianOf(labelRuns)) : std::nullopt;
        // conky may be absent or have failed a run; the comparison then falls back to the label
        // program, so this is no failure.
        const std::optional<Running> peer =
            peerRuns.size() == Rounds ? std::optional<Running>(medianOf(peerRuns)) : std::nullopt;
        if (!mine || !label) {
            std::printf("   The %d ms runs failed.\n", slow.ms);
            met = false;
            // The speed gets no verdict line, but met is already false, so the whole part still
            // counts as missed.
            continue;
        }
        printRun(format("Form1 at %d ms, long text", slow.ms).c_str(), *mine);
        if (previousRuns.size() == Rounds)
            printRun(PreviousRow, medianOf(previousRuns));
        if (shmRuns.size() == Rounds)
            printRun(SharedMemoryRow, medianOf(shmRuns));
        printRun(format("reference: a label repainted every %d ms", slow.ms).c_str(), *label);
        if (peer)
            printRun(format("conky, ${scroll} at %.1f s", slow.ms / 1000.0).c_str(), *peer);
        // Held against the best peer measured in this run; without one, against the label program,
        // the least a Qt window that paints text at this rate costs.
        const Running &against = peer ? *peer : *label;
        // Shares of a core are compared, not CPU per tick, because conky's ticks are an estimate.
        // A window at 0.4 % against 0.5 % meets the goal and is reported as 0.80x.
        const bool slowMet = mine->share() >= 0 && mine->share() <= against.share();
        met = met && slowMet;
        verdicts.push_back(format("%s at %d ms: %.3f %% of a core against %s's %.3f %% (%.2fx)",
                                  verdict(slowMet), slow.ms, mine->share(),
                                  peer ? "conky" : "the label program", against.share(),
                                  mine->share() / against.share()));
    }

    // Start-up and memory against a window holding one label.
    const std::vector<std::string> formArgs = runningArgs(int(Form1::Speeds.size()) - 1);
    // One unmeasured start of each program, its result dropped, so that loading files from disk
    // for the first time does not fall on a measured run.
    startOnce(probes.minimal, {"--label"}, env);
    startOnce(probes.form, formArgs, env);
    std::vector<double> formShown, formRss, labelShown, labelRss;
    for (int i = 0; i < StartUpRuns; ++i) {
        // The two programs alternate so that changes in the machine's load touch both medians.
        if (const auto run = startOnce(probes.minimal, {"--label"}, env)) {
            labelShown.push_back(run->shownMs);
            labelRss.push_back(run->rssMb);
        }
        if (const auto run = startOnce(probes.form, formArgs, env)) {
            formShown.push_back(run->shownMs);
            formRss.push_back(run->rssMb);
        }
    }
    // Time and memory are stored together for each run, so counting the times covers the memory
    // lists too.
    const bool startUpRan = formShown.size() == StartUpRuns && labelShown.size() == StartUpRuns;
    // Zero stands for no result. It would pass as below the limit, so the verdicts further down
    // also ask for startUpRan.
    const double startUpRatio = startUpRan ? median(formShown) / median(labelShown) : 0;
    const double memoryRatio = startUpRan ? median(formRss) / median(labelRss) : 0;
    if (startUpRan) {
        std::printf("   %-40s %9.1f ms %9.1f MB   (median of %d)\n",
                    "Form1 start-up to first frame, peak RSS", median(formShown), median(formRss),
                    StartUpRuns);
        std::printf("   %-40s %9.1f ms %9.1f MB\n", "reference: a window holding one label",
                    median(labelShown), median(labelRss));
    } else {
        std::printf("   Some start-up runs failed.\n");
    }
    const bool startUpMet = startUpRan && startUpRatio <= StartUpGoal;
    const bool memoryMet = startUpRan && memoryRatio <= MemoryGoal;
    met = met && startUpMet && memoryMet;

    std::printf(
        "   Verdict: %s. Goal: at least %.0f ticks/s at 1 ms, each tick within %.0f ms of start + n ms: "
        "%.1f ticks/s, latest %.2f ms late (median of the runs; %lld ticks over 1 ms).\n",
        verdict(rateMet), RateGoal, LatenessGoalMs, fast->perSecond(), fast->latestMs, fast->lateTicks);
    if (bare)
        std::printf(
            "   (for scale: a bare 1 ms kernel timer in this process, no Qt and no work, %.2f ms late at\n"
            "   worst over %.0f s, %lld ticks over 1 ms: how much this machine holds any program up)\n",
            bare->latestMs, bare->seconds, bare->lateTicks);
    std::printf("   Verdict: %s. Goal: at most %.0f us of CPU a tick at 1 ms, all threads: %.1f us.\n",
                verdict(fastCpuMet), FastCpuGoalUs, fast->cpuUsPerTick());
    for (const std::string &line : verdicts)
        std::printf("   Verdict: %s.\n", line.c_str());
    std::printf("   Verdict: %s. Goal: start-up at most %.1fx the label window's: %.2fx.\n",
                verdict(startUpMet), StartUpGoal, startUpRatio);
    std::printf("   Verdict: %s. Goal: peak RSS at most %.1fx the label window's: %.2fx.\n\n",
                verdict(memoryMet), MemoryGoal, memoryRatio);
    std::fflush(stdout);
    return met;
}

bool runSmoothOnDisplay(const Probes &probes)
{
    XServer server;
    // A full-width strip of the common desktop's size.
    if (!server.open("1920x1080")) {
        std::printf("   Under xcb: no X server (DISPLAY is unset and Xvfb is not installed).\n\n");
        // Having no server is not a miss here, unlike in runOnDisplay(): the caller gets true and
        // this section simply has no figures.
        return true;
    }
    Child::Environment env = probes.env;
    env["QT_QPA_PLATFORM"] = "xcb";
    env["DISPLAY"] = server.name();
    constexpr int RunMs = 60'000;
    std::printf("   Under xcb on %s, %d s each:\n", server.origin().c_str(), RunMs / 1000);
    bool met = true;
    struct Case
    {
        const char *name;
        // Scrolling speed in pixels a second, passed on as --smooth.
        int pixels;
        bool dock;
    };
    for (const Case &c : {Case{"window, 200 px/s", 200, false}, Case{"window, 60 px/s", 60, false},
                          Case{"strip across the top edge, 200 px/s", 200, true}}) {
        std::vector<std::string> args = runningArgs(Form1::DefaultSpeedIndex);
        // The run length is added here because this loop reads the child's output itself and does
        // not go through runProbe().
        args.insert(args.end(),
                    {"--smooth", std::to_string(c.pixels), "--exit-after", std::to_string(RunMs)});
        if (c.dock)
            args.push_back("--fill-dock");
        Child child;
        if (!child.start(probes.form, args, env) || !child.waitFor("started", ReadyMs)) {
            std::printf("   %-38s did not start\n", c.name);
            met = false;
            // A case that does not start fails the goal, but the remaining cases still run.
            continue;
        }
        const long long cpu0 = child.cpuNs(), server0 = server.cpuNs();
        long long frames = 0, within = 0, p99 = 0, ticks = 0, ns = 0;
        long long cpu = -1, serverCpu = -1;
        // The loop stops at the "ticks" line, so the "frames" line has to come before it. If it is
        // missing, frames stays zero and the case fails below.
        while (const std::optional<std::string> line = child.readLine(RunMs + ReadyMs)) {
            if (std::sscanf(line->c_str(), "frames %lld %lld %lld", &frames, &within, &p99) == 3)
                continue;
            if (std::sscanf(line->c_str(), "ticks %lld %lld", &ticks, &ns) == 2) {
                // Read while the child is still there to be asked; finish() comes afterwards.
                const long long cpu1 = child.cpuNs(), server1 = server.cpuNs();
                cpu = cpu0 >= 0 && cpu1 >= 0 ? cpu1 - cpu0 : -1;
                serverCpu = server0 >= 0 && server1 >= 0 ? server1 - server0 : -1;
                break;
            }
        }
        child.finish(5000);
        const double seconds = double(ns) / 1e9;
        const double share = frames ? double(within) / double(frames) : 0;
        // Shares of one core; the X server's only where this run started it.
        const auto percent = [seconds](long long cpuNs) {
            // Dividing by 1e7 turns nanoseconds into seconds and a fraction into per cent in one
            // step: 3e9 ns over 60 s is 300 / 60 = 5 %. An unknown figure prints as -1.0.
            return cpuNs >= 0 && seconds > 0 ? double(cpuNs) / 1e7 / seconds : -1.0;
        };
        std::printf(
            "   %-38s %6.2f %% within a pixel, %6.1f frames/s, p99 %.1f ms, CPU %.1f %%, X server %.1f %%\n",
            c.name, share * 100, seconds > 0 ? double(frames) / seconds : 0, double(p99) / 1e6, percent(cpu),
            percent(serverCpu));
        // Every frame must be within a pixel: 11,999 of 12,000 prints as 99.99 % and still misses.
        // The frame count is checked as well, so the goal cannot be met by a run that drew
        // nothing.
        met = met && frames > 0 && share >= 1.0;
    }
    std::printf("\n");
    return met;
}

} // namespace bench
