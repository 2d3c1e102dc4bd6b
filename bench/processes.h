#pragma once

#include "child.h"

#include <string>

namespace bench {

struct Probes
{
    std::string form;       // vantrel-bench-form
    std::string minimal;    // vantrel-bench-minimal
    std::string program;    // vantrel itself
    std::string echo;       // vantrel-bench-echo
    std::string ctl;        // vantrel-ctl
    Child::Environment env; // the settings store, runtime folder and platform the children run with
};

// CPU time over 10 s of the program stopped and of the main window running at the default speed,
// each measured from outside as a share of one core, beside an idle empty widget program.
bool runIdleCost(const Probes &probes);

// Process start to main window painted, and peak resident set, against an empty widget program;
// medians of several runs as child processes.
bool runStartUp(const Probes &probes);

} // namespace bench
