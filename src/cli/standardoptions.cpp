// SPDX-License-Identifier: MIT
#include "cli/standardoptions.h"

#include "cli/parsermistake.h"
#include "remote/instance.h"

#include <QCommandLineParser>

#include <cstdio>

namespace Cli {

namespace {

// Registers and answers the options that the programs share. The StandardOptions constructor adds
// help and version to the caller's parser, parse() turns a mistake, a call for help or a call for
// the version into an Answer, and give() prints that Answer and hands back its exit status.
// Building an Answer prints nothing. The parser is held by reference, so it must outlive the
// StandardOptions.
QCommandLineOption helpOption(QCommandLineParser &parser, StandardOptions::Help help)
{
    if (help == StandardOptions::Help::Qt)
        return parser.addHelpOption();
    QCommandLineOption own({QStringLiteral("h"), QStringLiteral("help")},
                           QStringLiteral("Displays this help."));
    parser.addOption(own);
    return own;
}

} // namespace

Answer usageError(const QString &program, const QString &message)
{
    return {Usage, {}, program + QStringLiteral(": ") + message};
}

QString versionText(const QString &program)
{
    return program + QStringLiteral(" " VANTREL_VERSION "\n");
}

void printError(const QString &line)
{
    std::fputs(line.toLocal8Bit().constData(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

int give(const Answer &answer)
{
    if (!answer.output.isEmpty()) {
        std::fputs(answer.output.toLocal8Bit().constData(), stdout);
        std::fflush(stdout);
    }
    if (!answer.error.isEmpty())
        printError(answer.error);
    return answer.exitCode;
}

// Members are initialised in the order the class declares them, so help is registered before
// version.
StandardOptions::StandardOptions(QCommandLineParser &parser, QString program, Help help)
    : m_parser(parser)
    , m_program(std::move(program))
    , m_help(help)
    , m_helpOption(helpOption(parser, help))
    , m_versionOption(parser.addVersionOption())
{}

std::optional<Answer> StandardOptions::parse(const QStringList &arguments, const QString &epilogue,
                                             const QString &helpAllAdds) const
{
    // A mistake comes before everything else: --help beside an unknown option gives the usage
    // error, not the help.
    if (!m_parser.parse(arguments))
        return usageError(parserMistake(m_parser, m_program));
    // Qt's --help-all is an option of its own, which a parser without it must not be asked about.
    const bool helpAll = m_help == Help::Qt && m_parser.isSet(QStringLiteral("help-all"));
    if (helpAll || m_parser.isSet(m_helpOption))
        return Answer{Done, m_parser.helpText() + (helpAll ? helpAllAdds : QString()) + epilogue, {}};
    // Reached only without a call for help, so help wins when both are given.
    if (m_parser.isSet(m_versionOption))
        return Answer{Done, versionText(m_program), {}};
    return std::nullopt;
}

QCommandLineOption instanceOption(const QString &description)
{
    // With the default set here, value() gives a name even when the option is absent.
    return QCommandLineOption(QStringLiteral("instance"), description, QStringLiteral("NAME"),
                              QString::fromUtf16(Remote::DefaultInstance));
}

// Writes *mistake only when it returns nothing; mistake must not be null.
std::optional<QString> instanceName(const QCommandLineParser &parser, const QCommandLineOption &option,
                                    QString *mistake)
{
    const QString name = parser.value(option);
    if (const QString problem = Remote::instanceNameProblem(name); !problem.isEmpty()) {
        *mistake = QStringLiteral("--instance: ") + problem;
        return std::nullopt;
    }
    return name;
}

} // namespace Cli
