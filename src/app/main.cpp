// SPDX-License-Identifier: MIT
#include "app/commandline.h"
#include "app/form1window.h"
#include "app/startup.h"
#include "remote/client.h"
#include "remote/protocol.h"
#include "remote/remotecontrol.h"
#include "settings/settings.h"
#include "text/filenames.h"
#include "ui/geometry/screens.h"
#include "ui/main/form1.h"

#include <QApplication>
#include <QCoreApplication>
#include <QJsonObject>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <optional>

namespace {

void printLine(FILE *stream, const QString &line)
{
    std::fputs(line.toLocal8Bit().constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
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
            printLine(stderr, QStringLiteral("vantrel: the running banner went away"));
            return 1;
        }
        if (!reply->value(QStringLiteral("ok")).toBool()) {
            printLine(stderr, QStringLiteral("vantrel: ") + reply->value(QStringLiteral("error")).toString());
            exitCode = 1;
        }
    }
    return exitCode;
}

void applyOptions(Form1 &form, const Options &options)
{
    RunController &run = form.run();
    if (options.text)
        run.useTypedText(*options.text);
    if (options.file)
        run.useTextFile(*options.file);
    if (options.speed)
        run.setSpeed(*options.speed);
    run.setStampFormats(options.stamps);
    if (options.shrink)
        form.Shrink();
}

// Where the windows of this user's other banners stand, as they say: a banner opened without a
// place of its own opens beside them.
QList<QRect> otherBannersWindows(const QString &instance)
{
    QList<QRect> frames;
    for (const QString &other : Remote::instancesWithLocks()) {
        if (other == instance)
            continue;
        const std::optional<QJsonObject> status = Remote::call(other, {Remote::Command::Status, {}, 0}, 1000);
        const QJsonObject window =
            status ? status->value(QStringLiteral("window")).toObject() : QJsonObject();
        if (!window.isEmpty())
            frames.append(QRect(window.value(QStringLiteral("x")).toInt(),
                                window.value(QStringLiteral("y")).toInt(),
                                window.value(QStringLiteral("width")).toInt(),
                                window.value(QStringLiteral("height")).toInt()));
    }
    return frames;
}

// The place the options ask for; centred beside the other banners when they ask for none.
std::optional<Form1::Placement> placementOf(const Options &options, QString *problem)
{
    QScreen *screen = nullptr;
    if (options.screen && !(screen = Screens::find(*options.screen, problem)))
        return std::nullopt;
    using WindowGeometry::Place;
    if (options.dock)
        return Form1::Placement::docked(*options.dock, options.at.value_or(Place::Centre), screen);
    if (options.position)
        return Form1::Placement::at(*options.position);
    if (options.at || screen)
        return Form1::Placement::at(options.at.value_or(Place::Centre), screen);
    return Form1::Placement{};
}

} // namespace

int main(int argc, char *argv[])
{
    // The command line first, with no window and no display: --help, --version and mistakes are
    // answered from here, and a banner of the same name that already runs takes the options.
    Options options;
    {
        QCoreApplication core(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("vantrel"));
        QCoreApplication::setApplicationVersion(QStringLiteral(VANTREL_VERSION));
        const CommandLine commandLine = parseCommandLine(ArgumentsAsGiven(argc, argv));
        if (!commandLine.run) {
            if (!commandLine.output.isEmpty())
                std::fputs(commandLine.output.toLocal8Bit().constData(), stdout);
            if (!commandLine.error.isEmpty())
                printLine(stderr, commandLine.error);
            return commandLine.exitCode;
        }
        options = commandLine.options;
        // A banner that could be neither reached nor told apart from another of its name is none to
        // start, nor is there one to hand over to.
        if (const QString problem = Remote::socketPathProblem(options.instance); !problem.isEmpty()) {
            printLine(stderr, QStringLiteral("vantrel: no control socket for this banner: ") + problem);
            return 1;
        }
        if (const std::optional<int> exitCode = handOver(options))
            return *exitCode;
    }

    preferPositionableWindows(argc, argv);
    preferFramesOverTheConnection();
    explainPlatformFailure("vantrel");
    QApplication app(argc, argv);
    platformOpened();
    setUpApplication();

    // A monitor asked for by name can be looked for only now, and before any window opens.
    QString problem;
    const std::optional<Form1::Placement> placement = placementOf(options, &problem);
    if (!placement) {
        printLine(stderr, QStringLiteral("vantrel: --screen: ") + problem);
        return 2;
    }

    Settings settings;
    Form1 form(settings);
    if (options.instance != QStringView(Remote::DefaultInstance))
        form.setInstanceName(options.instance);
    if (placement->kind == Form1::Placement::Kind::Centred)
        form.setOtherWindows(otherBannersWindows(options.instance));
    if (!form.Load(options.pictureFolder))
        return 0;
    applyOptions(form, options);
    form.setPlacement(*placement);
    if (options.onTop)
        form.setOnTop(true);

    Remote::Server server;
    QString error;
    switch (server.listen(options.instance, &error)) {
    case Remote::Server::Listen::Listening:
        break;
    case Remote::Server::Listen::AlreadyRunning:
        // Another launch of the same name got there first; or the name's lock is held by a program
        // that is no banner, and nothing would answer under it.
        if (const std::optional<int> exitCode = handOver(options))
            return *exitCode;
        printLine(stderr, QStringLiteral("vantrel: the instance \"%1\" is locked by another program, and no "
                                         "banner answers under it: %2")
                              .arg(options.instance, Remote::lockPath(options.instance)));
        return 1;
    case Remote::Server::Listen::Failed:
        printLine(stderr, QStringLiteral("vantrel: no control socket for this banner: ") + error);
        return 1;
    }
    QObject::connect(&server, &Remote::Server::nameLost, &form, [&options] {
        printLine(stderr,
                  QStringLiteral("vantrel: the lock of the instance \"%1\" was deleted and another banner "
                                 "took the name; this one no longer answers under it")
                      .arg(options.instance));
    });
    Form1Window window(form);
    Remote::Control remote(form.run(), &window, options.instance);
    remote.serve(server);

    form.show();
    if (options.start) {
        QTimer::singleShot(0, &form, [&form] {
            if (!form.run().start())
                printLine(stderr, QStringLiteral("vantrel: Start failed: ") + form.run().startFailure());
        });
    }
    return app.exec();
}
