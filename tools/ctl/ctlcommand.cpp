// SPDX-License-Identifier: MIT
#include "ctl/ctlcommand.h"

#include "cli/standardoptions.h"
#include "remote/commands.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace {

// The commands come from the table the banner reads them by; list is vantrel-ctl's own.
QString description()
{
    // The table's rows come first, in table order. The two entries after them are written by hand,
    // because parseCtlCommand handles "led test" and "list" before it looks in the table.
    QString text = QStringLiteral("Controls a running vantrel banner.\n\nCommands:\n");
    for (const Remote::CommandRow &command : Remote::commands())
        text += Remote::helpEntry(command.syntax, command.help) + u'\n';
    return text +
           Remote::helpEntry(u"led test URL", u"Send the test pattern (corners, colour bars, the origin\n"
                                              u"marked) straight to the LED sign at URL; no banner needed.") +
           u'\n' +
           Remote::helpEntry(u"list", u"Print one JSON line for each banner of this user that is running.");
}

// The raw string opens with a line break, so the text starts on a line of its own. The last line
// break is added where the text is passed to the parser.
const char Epilogue[] = R"(
Exit status: 0 done, 1 the command failed (the reason on standard error; wait-pass: the
banner stopped first), 2 usage error, 3 no banner of that name is running.)";

CtlCommand answer(const Cli::Answer &given)
{
    CtlCommand result;
    // Assigning through the base reference fills only the Cli::Answer part; the fields CtlCommand
    // adds keep their initial values.
    static_cast<Cli::Answer &>(result) = given;
    return result;
}

CtlCommand usage(const QString &message)
{
    return answer(Cli::usageError(QStringLiteral("vantrel-ctl"), message));
}

// A whole number within the argument's range, or its one word.
std::optional<int> wholeWord(const Remote::Argument &argument, const QString &word)
{
    // The word is tried before the number and skips the range check, so special may lie outside
    // low to high.
    if (argument.words && word == QStringView(argument.words))
        return argument.special;
    bool ok = false;
    const int number = word.toInt(&ok);
    // Only Whole is held to low and high: with a range of 1 to 10, 11 is refused as a Whole but
    // accepted as a Coordinate. Text that is no int, or overflows one, fails for both.
    if (!ok || (argument.value == Remote::Value::Whole && (number < argument.low || number > argument.high)))
        return std::nullopt;
    return number;
}

// Puts one word into the request as the argument's value; false when it is none.
bool readWord(const Remote::Argument &argument, const QString &word, Remote::Request &request)
{
    using Remote::Value;
    // The table row holds pointers to members of Request, so the row itself says which field is
    // written.
    switch (argument.value) {
    case Value::Text:
    case Value::Name:
        request.*argument.string = word;
        return true;
    case Value::Path:
        if (word.isEmpty())
            return false;
        // A relative path is resolved against this process's working directory, which need not be
        // the banner's. The file does not have to exist.
        request.*argument.string = QFileInfo(word).absoluteFilePath();
        return true;
    case Value::Whole:
    case Value::Coordinate: {
        const std::optional<int> number = wholeWord(argument, word);
        if (!number)
            return false;
        // rx() and ry() give references into the point, so two arguments can fill one point, each
        // leaving the other's half alone.
        if (argument.point)
            (argument.y ? (request.*argument.point).ry() : (request.*argument.point).rx()) = *number;
        else
            request.*argument.number = *number;
        return true;
    }
    case Value::Choice: {
        const qsizetype index = Remote::words(argument).indexOf(word);
        if (index < 0)
            return false;
        // The word's position is what gets stored, so the third word gives 2 and the order of the
        // words matters.
        request.*argument.number = int(index);
        return true;
    }
    case Value::Switch:
        if (word != u"on" && word != u"off")
            return false;
        request.*argument.flag = word == u"on";
        return true;
    }
    return false;
}

// The command's words after its name into request, as the command table gives them; why they do
// not fit, or nothing.
QString readArguments(const Remote::CommandRow &command, QStringList rest, Remote::Request &request)
{
    using Remote::Form;
    const std::span<const Remote::Argument> arguments = command.given();
    // Also guards arguments.back() below: it is true only once an argument has been seen, so the
    // span is not empty then.
    bool flags = false;
    for (const Remote::Argument &argument : arguments) {
        if (argument.form != Form::Flag)
            continue;
        flags = true;
        // Flags count only at the front and in table order. With a before b in the table, "--b
        // --a" takes --b and leaves --a in rest for the later passes.
        if (!rest.isEmpty() && rest.constFirst() == QStringLiteral("--") + QString::fromUtf16(argument.key)) {
            request.*argument.flag = true;
            rest.removeFirst();
        }
    }
    for (const Remote::Argument &argument : arguments) {
        if (argument.form != Form::Option)
            continue;
        if (const qsizetype at = rest.indexOf(QStringLiteral("--") + QString::fromUtf16(argument.key));
            at >= 0) {
            // An option may stand anywhere in what the flags left, but needs a word after it. Both
            // are removed, so the positional pass sees neither; a second use of the same option
            // stays in rest.
            if (at + 1 >= rest.size() || !readWord(argument, rest.at(at + 1), request))
                return Remote::usageOf(command, argument);
            rest.remove(at, 2);
        }
    }
    // "--" lets a text begin like a flag.
    if (flags && arguments.back().value == Remote::Value::Text && rest.size() == 2 &&
        rest.constFirst() == u"--")
        rest.removeFirst();
    for (const Remote::Argument &argument : arguments) {
        // Such a word counts only when it is all that is left, and it returns before the
        // positional pass can ask for a required argument.
        if (argument.form == Form::Alone && rest.size() == 1 &&
            rest.constFirst() == QStringView(argument.key)) {
            request.*argument.flag = true;
            return {};
        }
    }
    for (const Remote::Argument &argument : arguments) {
        if (argument.form != Form::Positional)
            continue;
        if (rest.isEmpty()) {
            if (argument.optional)
                continue;
            return Remote::usageOf(command, argument);
        }
        // An optional name of a few words is there only where one of them is.
        if (argument.optional && argument.value == Remote::Value::Name && argument.words &&
            !Remote::words(argument).contains(rest.constFirst()))
            continue;
        if (!readWord(argument, rest.constFirst(), request))
            return Remote::usageOf(command, argument);
        rest.removeFirst();
    }
    // Words that no argument took are an error too.
    return rest.isEmpty() ? QString() : Remote::usageOf(command);
}

} // namespace

// Turns the command line into either an answer to give at once or something to send. Standard
// options come first, then the instance name, then the two commands outside the table, then the
// table's own.
CtlCommand parseCtlCommand(const QStringList &arguments)
{
    QCommandLineParser parser;
    // Everything after the command is its argument, even what looks like an option.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    parser.setApplicationDescription(description());
    const Cli::StandardOptions standard(parser, QStringLiteral("vantrel-ctl"));
    const QCommandLineOption instance =
        Cli::instanceOption(QStringLiteral("The banner started with --instance NAME (default \"default\")."));
    parser.addOption(instance);
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("One of the commands above."),
                                 QStringLiteral("command [argument]"));

    // All options must be added before this call, which does the parsing; a value here ends the
    // run early.
    if (const std::optional<Cli::Answer> early =
            standard.parse(arguments, QString::fromUtf8(Epilogue) + u'\n'))
        return answer(*early);
    CtlCommand result;
    QString mistake;
    const std::optional<QString> named = Cli::instanceName(parser, instance, &mistake);
    if (!named)
        return usage(mistake);
    result.instance = *named;

    const QStringList words = parser.positionalArguments();
    if (words.isEmpty())
        return usage(QStringLiteral("no command; see vantrel-ctl --help"));
    // Not a request to one banner, but one to each of them.
    if (words.constFirst() == u"list") {
        if (words.size() > 1)
            return usage(QStringLiteral("list takes no argument"));
        result.send = true;
        result.list = true;
        return result;
    }
    // Not a request to a banner: straight to the sign.
    if (words.constFirst() == u"led" && words.size() >= 2 && words.at(1) == u"test") {
        // The count includes "led" and "test", so three words means exactly one URL. "led" with
        // any other second word goes on to the table lookup.
        if (words.size() != 3)
            return usage(QStringLiteral("led test takes one argument, the sign's URL"));
        result.send = true;
        result.ledTest = true;
        result.ledTestUrl = words.at(2);
        return result;
    }
    const Remote::CommandRow *command = Remote::rowNamed(words.constFirst());
    if (!command)
        return usage(QStringLiteral("unknown command: ") + words.constFirst());
    result.request.command = command->command;
    // An empty string means the words fitted. On a problem the partly filled request is dropped,
    // since usage() builds a fresh result.
    if (const QString problem = readArguments(*command, words.mid(1), result.request); !problem.isEmpty())
        return usage(problem);
    // Set last, once every word has been read into the request.
    result.send = true;
    return result;
}
