// SPDX-License-Identifier: MIT
#include "app/commandline.h"
#include "app/form1window.h"
#include "app/startup.h"
#include "led/ledoutputs.h"
#include "remote/client.h"
#include "remote/commands.h"
#include "remote/localaccess.h"
#include "remote/messages.h"
#include "remote/protocol.h"
#include "remote/remotecontrol.h"
#include "run/missingglyphs.h"
#include "run/runcontroller.h"
#include "settings/settings.h"
#include "text/filenames.h"
#include "ui/geometry/screens.h"
#include "ui/main/form1.h"
#include "web/terminalqr.h"
#include "web/webswitch.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <optional>
#include <unistd.h>
#include <utility>

namespace {

void printLine(FILE *stream, const QString &line)
{
    std::fputs(line.toLocal8Bit().constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

// On a terminal, characters the banner shows as blanks for want of a glyph are named, each once, with
// the command that adds them to the set.
void tellMissingGlyphs(const RunController &run)
{
    if (::isatty(STDERR_FILENO) != 1)
        return;
    QObject::connect(
        &run, &RunController::missingGlyphsChanged, &run,
        [&run, told = QSet<char32_t>(), toldFolder = QString()](const QString &characters) mutable {
            const QString &folder = run.pictureFolder();
            if (folder != std::exchange(toldFolder, folder))
                told.clear();
            bool news = false;
            for (const char32_t c : characters.toUcs4()) {
                if (!told.contains(c)) {
                    told.insert(c);
                    news = true;
                }
            }
            if (!news)
                return;
            printLine(stderr,
                      QStringLiteral("vantrel: no glyphs for %1 in %2, shown as blanks; to add them: %3")
                          .arg(characters, folder, MissingGlyphs::addingCommand(characters, folder)));
        });
}

// Hands the options to a banner of the same instance that is already running. The program's exit
// code when there was one: 0, or 1 when one of its commands failed or what answered was refused;
// nothing when there is none.
std::optional<int> handOver(const Options &options)
{
    int exitCode = 0;
    bool first = true;
    for (const Remote::Request &request : handOverRequests(options)) {
        Remote::Connection connection;
        const Remote::Connection::Open opened = connection.open(options.instance);
        if (opened == Remote::Connection::Open::NotRunning && first)
            return std::nullopt;
        first = false;
        if (opened == Remote::Connection::Open::Refused) {
            printLine(stderr, QStringLiteral("vantrel: ") + connection.errorString());
            return 1;
        }
        if (opened != Remote::Connection::Open::Connected) {
            printLine(stderr, QStringLiteral("vantrel: the running banner went away"));
            return 1;
        }
        if (!connection.send(request)) {
            printLine(stderr, QStringLiteral("vantrel: ") + connection.errorString());
            return 1;
        }
        const std::optional<QJsonObject> reply = connection.readLine(10'000);
        if (!reply) {
            // Late, or closed on it: not necessarily gone.
            printLine(stderr, QStringLiteral("vantrel: ") + connection.errorString());
            return 1;
        }
        if (const std::optional<Remote::Failure> failure = Remote::answerFailure(request.command, *reply)) {
            printLine(stderr, QStringLiteral("vantrel: ") + failure->message);
            exitCode = 1;
        }
    }
    return exitCode;
}

// How long a launch waits for the holder of its name's lock to listen, unless the holder says it is
// still starting: a banner that was handed its options a moment ago, or that is making its socket
// again, answers well within it.
constexpr int HolderListensMs = 5000;
constexpr int LookAgainMs = 50;
// A wait this long is worth a line.
constexpr int SayWaitingMs = 500;

QString lockedByAnotherProgram(const Options &options)
{
    return QStringLiteral("vantrel: the instance \"%1\" is locked by another program, and no banner answers "
                          "under it: %2")
        .arg(options.instance, Remote::lockPath(options.instance));
}

// Hands the options over to the banner of the same name, or takes the name's lock for a banner of
// this launch's own, marked as starting. A launch that finds the lock held waits for its holder to
// listen, as long as the holder says it is starting (its picture folder being chosen, say): so no
// two launches of a name both open a chooser, and none of a crowd loses its options to the one
// that got there first. The program's exit code when it is done; nothing when it is to start.
std::optional<int> handOverOrClaim(const Options &options, Remote::InstanceLock &lock)
{
    const QString path = Remote::lockPath(options.instance);
    QElapsedTimer waiting;
    waiting.start();
    QDeadlineTimer patience(HolderListensMs);
    bool saidWaiting = false;
    for (;;) {
        if (const std::optional<int> exitCode = handOver(options))
            return exitCode;
        QString problem;
        switch (lock.lock(path, &problem)) {
        case Remote::InstanceLock::Result::Locked:
            lock.setStarting(true);
            return std::nullopt;
        case Remote::InstanceLock::Result::Failed:
            printLine(stderr, QStringLiteral("vantrel: no control socket for this banner: ") + problem);
            return 1;
        case Remote::InstanceLock::Result::Held:
            break;
        }
        if (Remote::InstanceLock::holderIsStarting(path)) {
            patience.setRemainingTime(HolderListensMs);
            if (!saidWaiting && waiting.elapsed() >= SayWaitingMs) {
                printLine(stderr,
                          QStringLiteral("vantrel: the banner \"%1\" is still starting; its options follow "
                                         "once it is up")
                              .arg(options.instance));
                saidWaiting = true;
            }
        } else if (patience.hasExpired()) {
            printLine(stderr, lockedByAnotherProgram(options));
            return 1;
        }
        QThread::msleep(LookAgainMs);
    }
}

// Runs a request of the command line as the banner runs one handed over by a second launch, and
// says what it refused as a second launch says it.
void runOption(Remote::Control &remote, const Remote::Request &request)
{
    if (const std::optional<Remote::Failure> failure = Remote::failureOf(remote.run(request)))
        printLine(stderr, QStringLiteral("vantrel: ") + failure->message);
}

// Where the windows of this user's other banners stand, as they say: a banner opened without a
// place of its own opens beside them.
QList<QRect> otherBannersWindows(const QString &instance)
{
    QList<QRect> frames;
    for (const QString &other : Remote::instancesWithLocks()) {
        if (other == instance)
            continue;
        const std::optional<QJsonObject> reply =
            Remote::call(other, {.command = Remote::Command::Status}, 1000);
        const auto status =
            reply ? Remote::parseStatus(*reply) : std::variant<Remote::Status, Remote::Failure>();
        const Remote::Status *answer = std::get_if<Remote::Status>(&status);
        const std::optional<Remote::WindowPlace> window = answer ? answer->window : std::nullopt;
        // A banner on Wayland knows its size only.
        if (window && window->x && window->y)
            frames.append(QRect(*window->x, *window->y, window->width, window->height));
    }
    return frames;
}

// The option that asks where the window stands, of those given; empty when none does.
QString placingOption(const Options &options)
{
    const std::pair<bool, const char *> asked[] = {
        {options.dock.has_value(), "--dock"}, {options.position.has_value(), "--position"},
        {options.at.has_value(), "--at"},     {options.screen.has_value(), "--screen"},
        {options.onTop, "--on-top"},
    };
    for (const auto &[given, name] : asked) {
        if (given)
            return QString::fromLatin1(name);
    }
    return {};
}

} // namespace

int main(int argc, char *argv[])
{
    // The command line first, with no window and no display: --help, --version and mistakes are
    // answered from here, and a banner of the same name that already runs takes the options.
    Options options;
    Remote::InstanceLock lock;
    {
        QCoreApplication core(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("vantrel"));
        QCoreApplication::setApplicationVersion(QStringLiteral(VANTREL_VERSION));
        const CommandLine commandLine = parseCommandLine(ArgumentsAsGiven(argc, argv));
        if (!commandLine.run)
            return Cli::give(commandLine);
        options = commandLine.options;
        // A banner that could be neither reached nor told apart from another of its name is none to
        // start, nor is there one to hand over to.
        if (const QString problem = Remote::socketPathProblem(options.instance); !problem.isEmpty()) {
            printLine(stderr, QStringLiteral("vantrel: no control socket for this banner: ") + problem);
            return Cli::Failed;
        }
        if (const std::optional<int> exitCode = handOverOrClaim(options, lock))
            return *exitCode;
    }

    const QString placing = placingOption(options);
    preferPositionableWindows(argc, argv);
    if (!placing.isEmpty())
        placeThroughXWayland(argc, argv);
    preferFramesOverTheConnection();
    explainPlatformFailure("vantrel");
    QApplication app(argc, argv);
    platformOpened();
    setUpApplication();
    // Once: a window asked to stand somewhere is placed, or refused, before it opens.
    if (QString line; !placing.isEmpty()) {
        const bool holds = placementHolds(placing, &line);
        if (!line.isEmpty())
            printLine(stderr, QStringLiteral("vantrel: ") + line);
        if (!holds)
            return Cli::Failed;
    }

    // A monitor asked for by name can be looked for only now, and before any window opens.
    if (QString problem; options.screen && !Screens::find(*options.screen, &problem)) {
        printLine(stderr, QStringLiteral("vantrel: --screen: ") + problem);
        return Cli::Usage;
    }

    // The options are the requests a second launch would hand over, run here by the banner itself.
    const FirstLaunch launch = firstLaunch(handOverRequests(options));
    Settings settings;
    Form1 form(settings);
    if (options.instance != QStringView(Remote::DefaultInstance))
        form.setInstanceName(options.instance);
    if (!launch.placed)
        form.setOtherWindows(otherBannersWindows(options.instance));
    if (!form.Load(launch.pictureFolder))
        return Cli::Done;
    Form1Window window(form);
    Remote::Control remote(form.run(), &window, options.instance);
    Led::Outputs leds(form.rowTap(), [&form] { return form.run().shownCellCount(); });
    leds.setVerbose(options.verbose);
    QObject::connect(&leds, &Led::Outputs::told, &leds,
                     [](const QString &line) { printLine(stderr, QStringLiteral("vantrel: ") + line); });
    remote.setLeds(&leds);
    Web::Switch web(remote, form.run(), form.rowTap(), options.instance);
    web.setAllowPaths(options.webAllowPaths);
    if (options.webNewToken)
        web.renewToken();
    QObject::connect(&web, &Web::Switch::serving, &web, [](const QString &url, const QString &note) {
        if (!note.isEmpty())
            printLine(stderr, QStringLiteral("vantrel: ") + note);
        // The address alone on its line, for a script to read; a phone reads the code.
        printLine(stdout, url);
        if (::isatty(STDOUT_FILENO) == 1) {
            for (const QString &line : Web::terminalQr(url))
                printLine(stdout, line);
        }
    });
    for (const Remote::Request &request : launch.beforeShow)
        runOption(remote, request);
    // Centred again at the size the options gave it: Load centred it at its first.
    if (!launch.placed)
        form.setPlacement({});

    Remote::Server server;
    QString error;
    switch (server.listen(options.instance, std::move(lock), &error)) {
    case Remote::Server::Listen::Listening:
        break;
    case Remote::Server::Listen::AlreadyRunning:
        printLine(stderr, lockedByAnotherProgram(options));
        return Cli::Failed;
    case Remote::Server::Listen::Failed:
        printLine(stderr, QStringLiteral("vantrel: no control socket for this banner: ") + error);
        return Cli::Failed;
    }
    QObject::connect(&server, &Remote::Server::nameLost, &form, [&options] {
        printLine(stderr,
                  QStringLiteral("vantrel: the lock of the instance \"%1\" was deleted and another banner "
                                 "took the name; this one no longer answers under it")
                      .arg(options.instance));
    });
    remote.serve(server);
    tellMissingGlyphs(form.run());

    form.show();
    if (!launch.afterShow.isEmpty()) {
        QTimer::singleShot(0, &form, [&remote, &launch] {
            for (const Remote::Request &request : launch.afterShow)
                runOption(remote, request);
        });
    }
    return app.exec();
}
