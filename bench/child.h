// SPDX-License-Identifier: MIT
#pragma once

#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// A probe program run as a child process: its stdout is read line by line, its stderr dropped.
class Child
{
public:
    using Environment = std::map<std::string, std::string>;

    Child() = default;
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;
    ~Child();

    // Starts program with args; env entries are added to (or replace) this process's environment.
    bool start(const std::string &program, const std::vector<std::string> &args, const Environment &env);

    // The next line of output, waiting at most timeoutMs; nothing at the end or on a timeout.
    std::optional<std::string> readLine(int timeoutMs);
    // Reads lines until one starts with prefix; the rest of that line.
    std::optional<std::string> waitFor(const std::string &prefix, int timeoutMs);

    // Steady-clock nanoseconds taken just before the process was created.
    long long startedNs() const { return m_startedNs; }
    // CPU time the process has used so far (all threads, user and system), in nanoseconds.
    long long cpuNs() const;
    // The process's peak resident set so far, from /proc, in kilobytes.
    long peakRssKb() const;

    // Waits up to timeoutMs for the process to end, then kills it; its exit status, or -1.
    int finish(int timeoutMs);
    void kill();
    // Asks the process to end (SIGTERM), for one that cleans up after itself when asked.
    void terminate();
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    long long m_startedNs = 0;
    std::string m_buffer;
};
