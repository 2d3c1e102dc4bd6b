// SPDX-License-Identifier: MIT
#include "child.h"

#include "probe.h"

#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

// Spawns a program with its stdout on a pipe and hands the output back line by line, while its
// times and memory are read from the system. start sets m_pid and m_out, on which the other
// methods depend: m_pid goes back to -1 once the process has been collected, and m_out once the
// pipe is closed. A caller starts the program, reads what it needs, then calls finish for the exit
// status or kill to drop it.
extern char **environ;

Child::~Child()
{
    kill();
}

bool Child::start(const std::string &program, const std::vector<std::string> &args, const Environment &env)
{
    // Keyed by name, so that an entry of env replaces the inherited one instead of standing beside
    // it. The split is at the first equals sign: A=b=c gives the value b=c.
    Environment merged;
    for (char **e = environ; *e; ++e) {
        const std::string entry = *e;
        const auto eq = entry.find('=');
        if (eq != std::string::npos)
            merged[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto &[key, value] : env)
        merged[key] = value;
    std::vector<std::string> envStrings;
    for (const auto &[key, value] : merged)
        envStrings.push_back(key + '=' + value);
    // These point into envStrings, which must not grow or go away before the spawn.
    std::vector<char *> envp;
    for (std::string &s : envStrings)
        envp.push_back(s.data());
    envp.push_back(nullptr);

    std::vector<std::string> argStrings{program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &s : argStrings)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    m_startedNs = probe::steadyNowNs();
    const int rc = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // Without this the parent would hold a write end itself, and readLine would never see the end
    // of the output.
    close(pipeFds[1]);
    if (rc != 0) {
        close(pipeFds[0]);
        m_pid = -1;
        return false;
    }
    m_out = pipeFds[0];
    return true;
}

std::optional<std::string> Child::readLine(int timeoutMs)
{
    const long long deadline = probe::steadyNowNs() + timeoutMs * 1'000'000LL;
    for (;;) {
        // Looked at before the clock and the pipe, so lines already received are returned even
        // with no time left or after the pipe has closed.
        if (const auto nl = m_buffer.find('\n'); nl != std::string::npos) {
            std::string line = m_buffer.substr(0, nl);
            m_buffer.erase(0, nl + 1);
            return line;
        }
        if (m_out < 0)
            return std::nullopt;
        const long long left = (deadline - probe::steadyNowNs()) / 1'000'000;
        if (left <= 0)
            return std::nullopt;
        pollfd p{m_out, POLLIN, 0};
        if (poll(&p, 1, int(left)) <= 0)
            continue;
        char chunk[4096];
        const ssize_t n = read(m_out, chunk, sizeof chunk);
        if (n <= 0) {
            close(m_out);
            m_out = -1;
            continue;
        }
        m_buffer.append(chunk, std::size_t(n));
    }
}

std::optional<std::string> Child::waitFor(const std::string &prefix, int timeoutMs)
{
    const long long deadline = probe::steadyNowNs() + timeoutMs * 1'000'000LL;
    for (;;) {
        const long long left = (deadline - probe::steadyNowNs()) / 1'000'000;
        // Lines that do not match are dropped for good, and all of them share the one deadline.
        const std::optional<std::string> line = readLine(int(std::max(left, 0LL)));
        if (!line)
            return std::nullopt;
        if (line->rfind(prefix, 0) == 0)
            return line->substr(prefix.size());
    }
}

long long Child::cpuNs() const
{
    clockid_t clock;
    timespec ts;
    if (m_pid <= 0 || clock_getcpuclockid(m_pid, &clock) != 0 || clock_gettime(clock, &ts) != 0)
        return -1;
    return ts.tv_sec * 1'000'000'000LL + ts.tv_nsec;
}

long Child::peakRssKb() const
{
    std::ifstream status("/proc/" + std::to_string(m_pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // atol skips the blanks after the 6 characters of the label and stops at the unit.
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return -1;
}

int Child::finish(int timeoutMs)
{
    if (m_pid <= 0)
        return -1;
    const long long deadline = probe::steadyNowNs() + timeoutMs * 1'000'000LL;
    int status = 0;
    while (waitpid(m_pid, &status, WNOHANG) == 0) {
        if (probe::steadyNowNs() > deadline) {
            ::kill(m_pid, SIGKILL);
            waitpid(m_pid, &status, 0);
            m_pid = -1;
            return -1;
        }
        usleep(2000);
    }
    m_pid = -1;
    if (m_out >= 0) {
        close(m_out);
        m_out = -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Child::terminate()
{
    // This only asks: m_pid stays set, so finish or kill still has to collect the process.
    if (m_pid > 0)
        ::kill(m_pid, SIGTERM);
}

void Child::kill()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    if (m_out >= 0) {
        close(m_out);
        m_out = -1;
    }
}
