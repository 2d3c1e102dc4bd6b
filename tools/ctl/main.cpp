// SPDX-License-Identifier: MIT
// vantrel-ctl: sends one command to a running banner and reports its answer, for scripts.

#include "ctl/ctlcommand.h"
#include "led/led.h"
#include "led/sendonce.h"
#include "remote/client.h"
#include "remote/commands.h"
#include "remote/localaccess.h"
#include "text/filenames.h"

#include <QCoreApplication>
#include <QJsonDocument>

#include <cstdio>

namespace {

// Turns the parsed arguments into one exchange with a banner and turns the outcome into an exit
// code. Help, version and usage errors end the run before any connection is made, and a listing
// goes off to its own function, so the rest of main handles a single request on a single
// connection. JSON goes to standard output as one compact object a line, while failures pass
// through fail() to standard error. Flushing after each line lets a reader on a pipe see watch
// events as they come.
void printLine(FILE *stream, const QByteArray &line)
{
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

int fail(const QString &message, int code)
{
    printLine(stderr, QStringLiteral("vantrel-ctl: %1").arg(message).toLocal8Bit());
    return code;
}

// One line for each of this user's banners that answers: who it is and what it does, without the
// texts, which may be long.
int listBanners()
{
    const QStringList fields = {
        QStringLiteral("instance"), QStringLiteral("pid"),     QStringLiteral("running"),
        QStringLiteral("paused"),   QStringLiteral("source"),  QStringLiteral("file"),
        QStringLiteral("speed"),    QStringLiteral("compact"), QStringLiteral("pass")};
    // No folder to look in is no empty list: the same refusal as a command to one banner.
    if (const QString problem = Remote::runtimeFolder().problem; !problem.isEmpty())
        return fail(problem, Failed);
    for (const QString &instance : Remote::instancesWithLocks()) {
        const std::optional<QJsonObject> reply =
            Remote::call(instance, {.command = Remote::Command::Status}, 2000);
        const auto status =
            reply ? Remote::parseStatus(*reply) : std::variant<Remote::Status, Remote::Failure>();
        if (!reply || !std::holds_alternative<Remote::Status>(status))
            continue;
        const QJsonObject all = Remote::encodeStatus(std::get<Remote::Status>(status));
        QJsonObject line;
        for (const QString &field : fields)
            line.insert(field, all.value(field));
        printLine(stdout, QJsonDocument(line).toJson(QJsonDocument::Compact));
    }
    return Done;
}

// Sends the test pattern straight to a sign, no banner needed: to check its wiring and colour order.
int testSign(const QString &url)
{
    const std::variant<Led::Target, QString> parsed = Led::parseTarget(url);
    if (const QString *problem = std::get_if<QString>(&parsed))
        return fail(*problem, Usage);
    const Led::Target &target = std::get<Led::Target>(parsed);
    const QString problem = Led::sendOnce(target, Led::testPattern(target.width, target.height));
    return problem.isEmpty() ? Done : fail(problem, Failed);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vantrel-ctl"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VANTREL_VERSION));
    const CtlCommand command = parseCtlCommand(ArgumentsAsGiven(argc, argv));
    if (!command.send)
        return Cli::give(command);

    if (command.list)
        return listBanners();
    if (command.ledTest)
        return testSign(command.ledTestUrl);

    Remote::Connection connection;
    switch (connection.open(command.instance)) {
    case Remote::Connection::Open::Connected:
        break;
    case Remote::Connection::Open::NotRunning:
        return fail(QStringLiteral("no banner named \"%1\" is running").arg(command.instance), NotRunning);
    case Remote::Connection::Open::Refused:
        return fail(connection.errorString(), Failed);
    }
    if (!connection.send(command.request))
        return fail(connection.errorString(), Failed);

    const std::optional<QJsonObject> reply = connection.readLine();
    if (!reply)
        return fail(connection.errorString(), Failed);
    if (const std::optional<Remote::Failure> failure = Remote::answerFailure(command.request.command, *reply))
        return fail(failure->message, Failed);
    switch (Remote::rowOf(command.request.command).prints) {
    case Remote::Prints::Reply:
        printLine(stdout, QJsonDocument(*reply).toJson(QJsonDocument::Compact));
        break;
    case Remote::Prints::Events:
        // Until the banner closes; an interrupted watch simply ends.
        while (const std::optional<QJsonObject> event = connection.readLine())
            printLine(stdout, QJsonDocument(*event).toJson(QJsonDocument::Compact));
        break;
    case Remote::Prints::Leds:
        if (command.request.ledAction == Remote::LedList) {
            const auto status = Remote::parseStatus(*reply);
            for (const Remote::LedOutput &led : std::get<Remote::Status>(status).leds)
                printLine(stdout, QJsonDocument(Remote::encodeLedOutput(led)).toJson(QJsonDocument::Compact));
        }
        break;
    case Remote::Prints::Nothing:
        break;
    }
    return Done;
}
