// SPDX-License-Identifier: MIT
#include "cli/parsermistake.h"

#include <QCommandLineParser>
#include <QRegularExpression>

namespace Cli {

// Puts what a failed parse left in the parser into one line: an unknown option is worded here, and
// two of Qt's sentences are matched and turned round.
QString parserMistake(const QCommandLineParser &parser, const QString &program)
{
    if (!parser.unknownOptionNames().isEmpty()) {
        const QString name = parser.unknownOptionNames().constFirst();
        // Only the first unknown name is reported; "x" is shown as -x, "sped" as --sped.
        return QStringLiteral("%1%2: no such option; %3 --help lists them")
            .arg(name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--"), name, program);
    }
    // Qt says the rest in sentences of its own, which name the option in quotes.
    static const QRegularExpression missing(QStringLiteral("^Missing value after '(.+)'\\.$"));
    static const QRegularExpression unexpected(QStringLiteral("^Unexpected value after '(.+)'\\.$"));
    const QString text = parser.errorText();
    if (const QRegularExpressionMatch m = missing.match(text); m.hasMatch())
        return m.captured(1) + QStringLiteral(": needs a value");
    if (const QRegularExpressionMatch m = unexpected.match(text); m.hasMatch())
        return m.captured(1) + QStringLiteral(": takes no value");
    // A sentence neither pattern matches, such as a translated one, passes through as Qt wrote it.
    return text;
}

} // namespace Cli
