// SPDX-License-Identifier: MIT
// vantrel-feed: feeds a running banner from web feeds, files, commands and MQTT, through its
// control socket.

#include "feed/commandsource.h"
#include "feed/feeder.h"
#include "feed/feedinterrupt.h"
#include "feed/feedoptions.h"
#include "feed/log.h"

#include <QCoreApplication>
#include <QNetworkProxyFactory>
#include <QSocketNotifier>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};
int watchdogPipe[2] = {-1, -1};

// The longest a signal waits for the event loop to end the program.
constexpr auto SignalGraceMs = std::chrono::milliseconds(30);

void onSignal(int)
{
    Feed::requestInterrupt();
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    [[maybe_unused]] const ssize_t woken = ::write(watchdogPipe[1], &byte, 1);
}

// Parsers look at the interrupt between slices of their work, but one slice of a library's (a
// large JSON document) is not cut: should the event loop not have ended the program shortly after
// a signal, this ends it, and the commands' runs with it.
void watchdog()
{
    char byte = 0;
    while (::read(watchdogPipe[0], &byte, 1) < 0 && errno == EINTR) {
    }
    std::this_thread::sleep_for(SignalGraceMs);
    Feed::CommandSource::endAllRuns();
    ::_exit(Feed::Done);
}

// SIGINT and SIGTERM end the event loop, and so the program, at once and with success.
bool catchSignals(QCoreApplication &app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0 ||
        ::pipe2(watchdogPipe, O_CLOEXEC) != 0)
        return false;
    std::thread(watchdog).detach();
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::exit(Feed::Done); });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGINT, &action, nullptr) == 0 && ::sigaction(SIGTERM, &action, nullptr) == 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vantrel-feed"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VANTREL_VERSION));
    const Feed::ParsedCommandLine parsed = Feed::parseCommandLine(QCoreApplication::arguments());
    if (!parsed.run)
        return Cli::give(parsed);
    if (!catchSignals(app)) {
        std::fprintf(stderr, "vantrel-feed: cannot catch SIGINT and SIGTERM\n");
        return Feed::Failed;
    }
    Feed::Log::setVerbose(parsed.options.verbose);
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    int code = Feed::Done;
    {
        Feed::Feeder feeder(parsed.options);
        QMetaObject::invokeMethod(&feeder, &Feed::Feeder::start, Qt::QueuedConnection);
        code = app.exec();
    }
    return code;
}
