// SPDX-License-Identifier: MIT
// vantrel-feed: feeds a running banner from web feeds, files, commands and MQTT, through its
// control socket.

#include "feed/feeder.h"
#include "feed/feedoptions.h"
#include "feed/log.h"

#include <QCoreApplication>
#include <QNetworkProxyFactory>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Parses the command line, then runs one feeder inside Qt's event loop until something ends that
// loop; the loop's exit code becomes the program's. A signal handler may do very little, so this
// one only writes a byte to one end of a socket pair, and a notifier on the other end ends the
// loop from ordinary code. The pair has to exist before the handlers are installed, since they
// write to it.
int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    // write() may be called in a signal handler, where Qt and stdio calls may not.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

// SIGINT and SIGTERM end the event loop, and so the program, at once and with success.
bool catchSignals(QCoreApplication &app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return false;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::exit(Feed::Done); });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // System calls that a signal interrupts are resumed where the system allows it, instead of
    // failing with EINTR.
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
    if (!parsed.run) {
        if (!parsed.output.isEmpty())
            std::fputs(parsed.output.toLocal8Bit().constData(), stdout);
        if (!parsed.error.isEmpty())
            std::fprintf(stderr, "%s\n", parsed.error.toLocal8Bit().constData());
        return parsed.exitCode;
    }
    if (!catchSignals(app)) {
        std::fprintf(stderr, "vantrel-feed: cannot catch SIGINT and SIGTERM\n");
        return Feed::Failed;
    }
    Feed::Log::setVerbose(parsed.options.verbose);
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    int code = Feed::Done;
    {
        Feed::Feeder feeder(parsed.options);
        // Queued, so that start() runs once exec() is turning: an exit() called before the loop
        // runs would have no effect.
        QMetaObject::invokeMethod(&feeder, &Feed::Feeder::start, Qt::QueuedConnection);
        code = app.exec();
    }
    return code;
}
