// SPDX-License-Identifier: MIT
#pragma once

#include <QCommandLineOption>
#include <QString>
#include <QStringList>

#include <optional>

class QCommandLineParser;

// What the package's programs (vantrel, vantrel-ctl, vantrel-feed, vantrel-glyphs) have alike on
// their command lines: how they end, their help and version, the words of their mistakes, and
// --instance for those that are or talk to a banner.
namespace Cli {

// Exit statuses, for scripts.
enum Exit : int {
    Done = 0,     // done as asked
    Failed = 1,   // it could not be done; the reason is on standard error
    Usage = 2,    // the command line is wrong
    NoBanner = 3, // no banner of the name asked is running (the programs that talk to one)
};

// What a program answers at once instead of running: its help, its version, or what is wrong with
// its command line.
struct Answer
{
    int exitCode = Done;
    QString output; // for standard output, as it is
    QString error;  // one line for standard error, without its line break
};

// A mistake of the command line, in the program's name: "vantrel-ctl: no command; ...", Usage.
Answer usageError(const QString &program, const QString &message);
// What --version prints.
QString versionText(const QString &program);
// Prints the answer; its exit status.
int give(const Answer &answer);
// One line on standard error, in the system's encoding.
void printError(const QString &line);

// The options every program lists first: -h/--help and -v/--version.
class StandardOptions
{
public:
    enum class Help {
        Qt,  // Qt's own: -h, --help and --help-all (and -? on Windows)
        Own, // -h and --help alone
    };
    StandardOptions(QCommandLineParser &parser, QString program, Help help = Help::Qt);

    // Parses the arguments (the first is the program itself). The answer when the program is to give
    // one rather than run: a mistake, its version, or its help: the parser's, then what --help-all
    // adds, then the epilogue, both as they are printed.
    std::optional<Answer> parse(const QStringList &arguments, const QString &epilogue = {},
                                const QString &helpAllAdds = {}) const;
    Answer usageError(const QString &message) const { return Cli::usageError(m_program, message); }

private:
    QCommandLineParser &m_parser;
    QString m_program;
    Help m_help;
    QCommandLineOption m_helpOption;
    QCommandLineOption m_versionOption;
};

// --instance NAME, described as the program says; the default instance unless given.
QCommandLineOption instanceOption(const QString &description);
// The name given with option; nothing when it can name no banner, and the line that says why in
// mistake ("--instance: ...").
std::optional<QString> instanceName(const QCommandLineParser &parser, const QCommandLineOption &option,
                                    QString *mistake);

} // namespace Cli
