// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QCommandLineParser;

namespace Cli {

// What QCommandLineParser found wrong, in the words of the program's own messages: the option
// first, then what is wrong with it ("--speed: needs a value").
QString parserMistake(const QCommandLineParser &parser, const QString &program);

} // namespace Cli
