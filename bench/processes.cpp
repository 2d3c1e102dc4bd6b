// SPDX-License-Identifier: MIT
#include "processes.h"

#include "common.h"
#include "probe.h"
#include "ui/main/form1.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>
#include <unistd.h>

namespace bench {
namespace {

// The goals below are shares of this window: over 10 s of wall time, 0.3 % allows 30 ms of CPU
// time and 0.05 % allows 5 ms.
constexpr int IdleMs = 10'000;
constexpr int SettleMs = 1500;
constexpr double RunningGoal = 0.3; // per cent of one core
constexpr double StoppedGoal = 0.05;

constexpr int StartUpRuns = 7;
// Passed to the probe as --exit-after, which counts from the moment it reports "shown", so the
// peak memory it reads takes in half a second of work after the first frame.
constexpr int RunAfterShownMs = 500;
constexpr double StartUpGoal = 1.3;
constexpr double MemoryGoal = 1.2;

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

// speedIndex is a position in the form's list of speeds, not a period in milliseconds. The probe
// takes the argument right after each option name as its value, so each pair has to stay together.
std::vector<std::string> runningArgs(int speedIndex)
{
    return {"--start", "--text", longText().toStdString(), "--speed", std::to_string(speedIndex)};
}

namespace {

// Turns a CPU time into a percentage of one core: 15 ms over 10 s gives "0.150 %". A negative
// cpuNs is how runIdleCost passes on a failed reading, and it must not be printed as a number.
std::string share(long long cpuNs, long long wallNs)
{
    if (cpuNs < 0 || wallNs <= 0)
        return "(failed)";
    return format("%.3f %%", 100.0 * double(cpuNs) / double(wallNs));
}

} // namespace

// Needs at least one run, since the first one decides how many stages there are and what they are
// called. Stages are matched by position, not by name, so the runs should come from the same
// probe.
std::string stageMedians(const std::vector<StartUpRun> &runs)
{
    std::string text;
    for (std::size_t i = 0; i < runs.front().stages.size(); ++i) {
        std::vector<double> took;
        for (const StartUpRun &run : runs) {
            // A run that marked fewer stages than the first is left out of the medians it has no
            // value for.
            if (i < run.stages.size())
                took.push_back(run.stages[i].second);
        }
        text += format("%s%s %.1f ms", i ? ", " : "", runs.front().stages[i].first.c_str(), median(took));
    }
    return text;
}

// Follows one probe from start to exit by reading its lines until the "rss" one, and gives a
// result only when both the first frame and a usable memory figure were reported. args is a copy
// because the exit option is appended to it.
std::optional<StartUpRun> startOnce(const std::string &program, std::vector<std::string> args,
                                    const Child::Environment &env)
{
    args.push_back("--exit-after");
    args.push_back(std::to_string(RunAfterShownMs));
    Child child;
    if (!child.start(program, args, env))
        return std::nullopt;
    StartUpRun run;
    // Each stage is the time since the previous mark, and the first counts from process start.
    // With a start at 100 ms and marks at 111 and 125 ms, the stages are 11 and 14 ms. This relies
    // on parent and child reading the same steady clock.
    long long last = child.startedNs();
    bool shown = false;
    // Also ends when no line comes within 20 s, in which case the check after the loop rejects the
    // run. Lines that match none of the patterns, such as "started", are passed over.
    while (const std::optional<std::string> line = child.readLine(20'000)) {
        // The %63s below leaves the last byte for the terminator; the two sizes have to change
        // together.
        char name[64];
        long long value = 0;
        if (std::sscanf(line->c_str(), "mark %63s %lld", name, &value) == 2) {
            run.stages.emplace_back(name, double(value - last) / 1e6);
            last = value;
        } else if (std::sscanf(line->c_str(), "shown %lld", &value) == 1) {
            // The total counts from process start, while the stage added next covers only the time
            // since the last mark.
            run.shownMs = double(value - child.startedNs()) / 1e6;
            run.stages.emplace_back("first frame", double(value - last) / 1e6);
            shown = true;
        } else if (std::sscanf(line->c_str(), "rss %lld", &value) == 1) {
            // The probe reports kilobytes. This is the last line it writes before quitting, so
            // there is nothing more to read.
            run.rssMb = double(value) / 1024.0;
            break;
        }
    }
    child.finish(5000);
    // The probe reports -1 when it cannot read its peak memory, so zero and negative values count
    // as a failed run.
    if (!shown || run.rssMb <= 0)
        return std::nullopt;
    return run;
}

// Runs the three children side by side and reads their CPU times at the two ends of one shared
// window, so that they meet the same load on the machine.
bool runIdleCost(const Probes &probes)
{
    std::printf("3. Idle cost: CPU time (all threads) over %d s as a share of one core, read from outside.\n",
                IdleMs / 1000);
    std::fflush(stdout);
    Child stopped, running, reference;
    const bool started = stopped.start(probes.program, {}, probes.env) &&
                         running.start(probes.form, runningArgs(Form1::DefaultSpeedIndex), probes.env) &&
                         reference.start(probes.minimal, {}, probes.env);
    // The form probe is awaited until Start has been pressed, because its running cost is what
    // counts. The program itself is not awaited here; the settling pause below gives it time to
    // come up.
    const bool ready = started && running.waitFor("started", 20'000) && reference.waitFor("shown ", 20'000);
    if (!ready) {
        std::printf("   The probes did not start.\n\n");
        return false;
    }
    sleepMs(SettleMs);
    // The clock is read before the first CPU reading and again after the last, so the wall time is
    // no shorter than the span between any child's two readings.
    const long long t0 = probe::steadyNowNs();
    const long long stopped0 = stopped.cpuNs(), running0 = running.cpuNs(), reference0 = reference.cpuNs();
    sleepMs(IdleMs);
    const long long stopped1 = stopped.cpuNs(), running1 = running.cpuNs(), reference1 = reference.cpuNs();
    const long long wall = probe::steadyNowNs() - t0;
    // The reference is left out: if it cannot be read, its own line says "(failed)" but the
    // verdict still rests on the two processes that have goals.
    const bool alive = stopped0 >= 0 && stopped1 >= 0 && running0 >= 0 && running1 >= 0;
    const long long stoppedCpu = alive ? stopped1 - stopped0 : -1;
    const long long runningCpu = alive ? running1 - running0 : -1;
    const long long referenceCpu = reference0 >= 0 && reference1 >= 0 ? reference1 - reference0 : -1;

    const double stoppedShare = 100.0 * double(stoppedCpu) / double(wall);
    const double runningShare = 100.0 * double(runningCpu) / double(wall);
    std::printf("   %-58s %9s  (%.1f ms)   goal <= %.2f %%\n", "vantrel itself, stopped (only the watchdog)",
                share(stoppedCpu, wall).c_str(), double(stoppedCpu) / 1e6, StoppedGoal);
    std::printf("   %-58s %9s  (%.1f ms)   goal <= %.2f %%\n",
                "Form1 running at 300 ms, long text (20 loads a tick)", share(runningCpu, wall).c_str(),
                double(runningCpu) / 1e6, RunningGoal);
    std::printf("   %-58s %9s  (%.1f ms)\n", "reference: empty QWidget program, idle",
                share(referenceCpu, wall).c_str(), double(referenceCpu) / 1e6);
    // alive has to be part of the test, because a failed reading leaves a CPU time of -1 and so a
    // share below zero, which would pass both limits.
    const bool met = alive && stoppedShare <= StoppedGoal && runningShare <= RunningGoal;
    std::printf("   Verdict: %s. Goals: at most %.1f %% of a core running, %.2f %% stopped.\n\n",
                verdict(met), RunningGoal, StoppedGoal);
    std::fflush(stdout);
    return met;
}

bool runStartUp(const Probes &probes)
{
    std::printf(
        "4. Start-up and memory: process start to the window's first frame painted, and peak RSS after\n"
        "   %d ms more (the main window running a long text at 1 ms); median of %d runs each as child\n"
        "   processes, taken in turns, after one warm-up run each.\n",
        RunAfterShownMs, StartUpRuns);
    std::fflush(stdout);
    const std::vector<std::string> formArgs = runningArgs(int(Form1::Speeds.size()) - 1);
    // The results of these two runs are dropped. They bring the programs and their libraries into
    // the file cache, so that the first measured run does not pay for reading them from disk.
    startOnce(probes.minimal, {}, probes.env);
    startOnce(probes.form, formArgs, probes.env);
    std::vector<StartUpRun> formRuns, minimalRuns;
    std::vector<double> formShown, formRss, minimalShown, minimalRss;
    for (int i = 0; i < StartUpRuns; ++i) {
        if (const auto run = startOnce(probes.minimal, {}, probes.env)) {
            minimalRuns.push_back(*run);
            minimalShown.push_back(run->shownMs);
            minimalRss.push_back(run->rssMb);
        }
        if (const auto run = startOnce(probes.form, formArgs, probes.env)) {
            formRuns.push_back(*run);
            formShown.push_back(run->shownMs);
            formRss.push_back(run->rssMb);
        }
    }
    // One failed run ends the comparison, so the medians and ranges below rest on the full number
    // of runs for both programs.
    if (formShown.size() != StartUpRuns || minimalShown.size() != StartUpRuns) {
        std::printf("   Some runs failed (%zu and %zu of %d).\n\n", formShown.size(), minimalShown.size(),
                    StartUpRuns);
        return false;
    }

    // For scale: the same empty widget with one line of text, which alone loads the fonts.
    std::vector<double> labelShown, labelRss;
    // These runs have no part in the verdict, and one that fails is simply not counted.
    for (int i = 0; i < StartUpRuns; ++i) {
        if (const auto run = startOnce(probes.minimal, {"--label"}, probes.env)) {
            labelShown.push_back(run->shownMs);
            labelRss.push_back(run->rssMb);
        }
    }

    // The program itself, for comparison: it cannot say when it is shown, but its memory can be read.
    double programRss = -1;
    {
        // The block limits the child's life to this one reading, so the program is not held
        // through the rest of the report.
        Child program;
        if (program.start(probes.program, {}, probes.env)) {
            sleepMs(SettleMs);
            programRss = double(program.peakRssKb()) / 1024.0;
        }
    }

    // Compares the two medians rather than taking the median of paired ratios: 120 ms against 100
    // ms is 1.20x, within the 1.3x goal.
    const double startUpRatio = median(formShown) / median(minimalShown);
    const double memoryRatio = median(formRss) / median(minimalRss);
    std::printf("   %-24s %12s %16s %8s   %s\n", "", "main window", "empty QWidget", "ratio", "goal");
    std::printf("   %-24s %9.1f ms %13.1f ms %7.2fx   <= %.1fx  %s\n", "start-up", median(formShown),
                median(minimalShown), startUpRatio, StartUpGoal, verdict(startUpRatio <= StartUpGoal));
    std::printf("   %-24s %9.1f MB %13.1f MB %7.2fx   <= %.1fx  %s\n", "peak RSS", median(formRss),
                median(minimalRss), memoryRatio, MemoryGoal, verdict(memoryRatio <= MemoryGoal));
    std::printf("   (start-up ranges: main window %.1f-%.1f ms, empty QWidget %.1f-%.1f ms; vantrel itself, "
                "stopped, %.1f s after start: peak RSS %.1f MB)\n",
                *std::min_element(formShown.begin(), formShown.end()),
                *std::max_element(formShown.begin(), formShown.end()),
                *std::min_element(minimalShown.begin(), minimalShown.end()),
                *std::max_element(minimalShown.begin(), minimalShown.end()), SettleMs / 1000.0, programRss);
    std::printf("   %-24s %9.1f ms %13.1f MB   (an empty QWidget with one QLabel, for scale)\n",
                "with one line of text", median(labelShown), median(labelRss));
    std::printf("   where the start-up goes, from process start (medians):\n     main window:   %s\n"
                "     empty QWidget: %s\n",
                stageMedians(formRuns).c_str(), stageMedians(minimalRuns).c_str());
    const bool met = startUpRatio <= StartUpGoal && memoryRatio <= MemoryGoal;
    std::printf("   Verdict: %s. Goals: start-up at most %.1fx, peak RSS at most %.1fx the empty widget "
                "program's.\n\n",
                verdict(met), StartUpGoal, MemoryGoal);
    std::fflush(stdout);
    return met;
}

} // namespace bench
