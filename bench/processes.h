// SPDX-License-Identifier: MIT
#pragma once

#include "child.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace bench {

struct Probes
{
    std::string form;       // vantrel-bench-form
    std::string previous;   // another build's vantrel-bench-form, to hold this one against; or ""
    std::string minimal;    // vantrel-bench-minimal
    std::string program;    // vantrel itself
    std::string echo;       // vantrel-bench-echo
    std::string ctl;        // vantrel-ctl
    std::string feed;       // vantrel-feed
    std::string netref;     // vantrel-bench-net, what the feeder is held against
    Child::Environment env; // the settings store, runtime folder and platform the children run with
};

struct StartUpRun
{
    double shownMs = 0;
    double rssMb = 0;
    // Milliseconds each stage of start-up took, in the order the probe marked them; the last is
    // from the last mark to the first frame.
    std::vector<std::pair<std::string, double>> stages;
};

// Starts a probe that reports "shown" and quits after --exit-after; its start-up and peak memory.
std::optional<StartUpRun> startOnce(const std::string &program, std::vector<std::string> args,
                                    const Child::Environment &env);

// "QApplication 11.2 ms, Form1 14.0 ms, ...": the median of each stage over the runs.
std::string stageMedians(const std::vector<StartUpRun> &runs);

// The options that make the form probe type the long text, pick the speed and press Start.
std::vector<std::string> runningArgs(int speedIndex);

// CPU time over 10 s of the program stopped and of the main window running at the default speed,
// each measured from outside as a share of one core, beside an idle empty widget program.
bool runIdleCost(const Probes &probes);

// Process start to main window painted, and peak resident set, against an empty widget program;
// medians of several runs as child processes.
bool runStartUp(const Probes &probes);

} // namespace bench
