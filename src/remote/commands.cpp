// SPDX-License-Identifier: MIT
#include "remote/commands.h"

#include <algorithm>

namespace Remote {

namespace {

using A = Argument;

// Where along its edge a docked strip stands, centre in either spelling.
constexpr const char16_t *AlongWords = u"left|centre|center|right";

// Holds what is known of each command: its spelling, its help, its arguments, and the Request
// field each argument fills, named by a pointer to member. The functions below look rows up here
// and phrase messages from them, so a new command needs a row rather than new code in them. Fields
// left out carry meaning: an argument without a key ends the list, and a row without usage takes
// no argument. Where words hold %1, a Whole argument's high is filled in, so that the limit in the
// message is the limit in the row.
const std::array<CommandRow, CommandCount> Table = {{
    {.command = Command::Status,
     .name = u"status",
     .syntax = u"status",
     .help = u"Print the banner's state as one line of JSON.",
     .prints = Prints::Reply},
    {.command = Command::Start,
     .name = u"start",
     .syntax = u"start",
     .help = u"Start the banner, as its Start button does."},
    {.command = Command::Stop, .name = u"stop", .syntax = u"stop", .help = u"Stop it."},
    {.command = Command::Text,
     .name = u"text",
     .syntax = u"text TEXT",
     .help = u"Show TEXT (the Text source). While the banner runs, the next pass shows it.",
     .arguments = {A{.key = u"text", .value = Value::Text, .string = &Request::text}},
     .mistake = u"text needs a \"text\" string",
     .usage = u"text takes one argument, the text"},
    {.command = Command::NextText,
     .name = u"next-text",
     .syntax = u"next-text [--literal] TEXT",
     .help = u"Hand TEXT over for the next pass without stopping the run, and return\n"
             u"once the banner has taken it; --literal shows /n, /d and /t as they are.",
     .arguments = {A{.key = u"literal",
                     .value = Value::Switch,
                     .form = Form::Flag,
                     .optional = true,
                     .flag = &Request::literal,
                     .mistake = u"next-text's \"literal\" is true or false"},
                   A{.key = u"text", .value = Value::Text, .string = &Request::text}},
     .mistake = u"next-text needs a \"text\" string",
     .usage = u"next-text takes one argument, the text, after --literal if given",
     .answer = Answer::Reached},
    {.command = Command::File,
     .name = u"file",
     .syntax = u"file PATH",
     .help = u"Show the text file PATH (the File source); a running banner starts again.",
     .arguments = {A{.key = u"path", .value = Value::Path, .string = &Request::path}},
     .mistake = u"file needs an absolute \"path\"",
     .usage = u"file takes one argument, a path"},
    {.command = Command::PictureFolder,
     .name = u"picture-folder",
     .syntax = u"picture-folder [--force] DIR",
     .help = u"Draw from the glyphs in DIR for this run only. A folder without\n"
             u"space.bmp, from which the banner could not start, only with --force.",
     .arguments = {A{.key = u"force",
                     .value = Value::Switch,
                     .form = Form::Flag,
                     .optional = true,
                     .flag = &Request::force,
                     .mistake = u"\"force\" is true or false"},
                   A{.key = u"path", .value = Value::Path, .string = &Request::path}},
     .mistake = u"picture-folder needs an absolute \"path\"",
     .usage = u"picture-folder takes one argument, a path"},
    {.command = Command::Speed,
     .name = u"speed",
     .syntax = u"speed 0-6",
     .help = u"Select a speed, 0 the slowest (1000 ms a frame) to 6 the fastest (1 ms).",
     .arguments = {A{.key = u"speed",
                     .value = Value::Whole,
                     .low = 0,
                     .high = SpeedCount - 1,
                     .number = &Request::speed}},
     .mistake = u"speed needs a \"speed\" from 0 to %1",
     .usage = u"speed takes one argument, 0 to %1"},
    {.command = Command::Cells,
     .name = u"cells",
     .syntax = u"cells N|fill",
     .help = u"Make the row N cells wide (1 to 1000), or as wide as its monitor (a docked\n"
             u"strip: its edge); a running banner takes it when its next pass begins.",
     .arguments = {A{.key = u"cells",
                     .value = Value::Whole,
                     .low = 1,
                     .high = MaxCells,
                     .words = u"fill",
                     .special = FillCells,
                     .number = &Request::cells}},
     .mistake = u"cells needs \"cells\" from 1 to %1, or \"fill\"",
     .usage = u"cells takes a number of cells, 1 to %1, or fill"},
    {.command = Command::Zoom,
     .name = u"zoom",
     .syntax = u"zoom 1-8",
     .help = u"Show the row 1 to 8 times its natural size, sharp; from the next pass.",
     .arguments = {A{
         .key = u"zoom", .value = Value::Whole, .low = 1, .high = MaxZoom, .number = &Request::zoom}},
     .mistake = u"zoom needs a \"zoom\" from 1 to %1",
     .usage = u"zoom takes one argument, 1 to %1"},
    {.command = Command::Motion,
     .name = u"motion",
     .syntax = u"motion step|smooth",
     .help = u"Move the row a cell a frame, or pixel by pixel as the display shows\n"
             u"frames, at the same apparent speed; from the next pass.",
     // In the order of StepMotion and SmoothMotion.
     .arguments = {A{
         .key = u"motion", .value = Value::Choice, .words = u"step|smooth", .number = &Request::motion}},
     .mistake = u"motion needs \"motion\": \"step\" or \"smooth\"",
     .usage = u"motion takes step or smooth"},
    {.command = Command::PixelsPerSecond,
     .name = u"pixels-per-second",
     .syntax = u"pixels-per-second N",
     .help = u"Smooth motion's rate, 1 to 2000 pixels a second; 0 as the speed says.",
     .arguments = {A{.key = u"pixels",
                     .value = Value::Whole,
                     .low = 0,
                     .high = MaxPixelsPerSecond,
                     .number = &Request::pixelsPerSecond}},
     .mistake = u"pixels-per-second needs \"pixels\" from 0 (as the speed says) to %1",
     .usage = u"pixels-per-second takes one argument, 0 to %1"},
    {.command = Command::Web,
     .name = u"web",
     .syntax = u"web on [[ADDRESS:]PORT] | web off",
     .help = u"Serve the banner's web page and API, at 127.0.0.1 unless ADDRESS is\n"
             u"given (where it served last, or port 8765, unless PORT is), or stop.",
     .arguments = {A{.key = u"on", .value = Value::Switch, .flag = &Request::webOn},
                   A{.key = u"listen", .value = Value::Name, .optional = true, .string = &Request::listen}},
     .mistake = u"web needs \"on\", true or false, and may give \"listen\", [ADDRESS:]PORT",
     .usage = u"web takes on or off, and after on an [ADDRESS:]PORT where given"},
    {.command = Command::Shrink, .name = u"shrink", .syntax = u"shrink", .help = u"Show the compact strip."},
    {.command = Command::Restore,
     .name = u"restore",
     .syntax = u"restore",
     .help = u"Show the whole window."},
    {.command = Command::Show, .name = u"show", .syntax = u"show", .help = u"Bring the window up."},
    {.command = Command::Move,
     .name = u"move",
     .syntax = u"move X Y",
     .help = u"Put the window's top-left corner at X,Y on the desktop.",
     .arguments = {A{.key = u"x", .value = Value::Coordinate, .point = &Request::point},
                   A{.key = u"y", .value = Value::Coordinate, .point = &Request::point, .y = true}},
     .mistake = u"move needs whole numbers \"x\" and \"y\"",
     .usage = u"move takes two whole numbers, X and Y"},
    {.command = Command::At,
     .name = u"at",
     .syntax = u"at PLACE [SCREEN]",
     .help = u"Put the window at PLACE of a monitor's work area (top-left, top,\n"
             u"top-right, left, centre, right, bottom-left, bottom, bottom-right);\n"
             u"SCREEN is a monitor's number (1 is the primary) or name.",
     .arguments = {A{.key = u"place", .value = Value::Name, .string = &Request::place},
                   A{.key = u"screen", .value = Value::Name, .optional = true, .string = &Request::screen}},
     .mistake = u"at needs a \"place\", and may name a \"screen\"",
     .usage = u"at takes a place, and a monitor where given"},
    {.command = Command::OnTop,
     .name = u"on-top",
     .syntax = u"on-top on|off",
     .help = u"Keep the window above other windows, or not.",
     .arguments = {A{.key = u"on", .value = Value::Switch, .flag = &Request::onTop}},
     .mistake = u"on-top needs \"on\", true or false",
     .usage = u"on-top takes on or off"},
    {.command = Command::Dock,
     .name = u"dock",
     .syntax = u"dock top|bottom|off [left|centre|right] [SCREEN]",
     .help = u"Dock the compact strip at an edge of a monitor, or end docking.",
     .arguments = {A{.key = u"edge", .value = Value::Name, .string = &Request::edge},
                   A{.key = u"along",
                     .value = Value::Name,
                     .optional = true,
                     .words = AlongWords,
                     .string = &Request::along},
                   A{.key = u"screen", .value = Value::Name, .optional = true, .string = &Request::screen}},
     .mistake = u"dock needs an \"edge\", and may name \"along\" and \"screen\"",
     .usage = u"dock takes top, bottom or off, then where along the edge and the monitor where given"},
    {.command = Command::Stamps,
     .name = u"stamps",
     .syntax = u"stamps [DATE [TIME]] | stamps locale",
     .help = u"How /d and /t are written from the next pass: Qt's QDate and QTime\n"
             u"formats (\"\" for month/day/year or h:mm AM/PM), or the desktop's own.",
     .arguments = {A{.key = u"date",
                     .value = Value::Name,
                     .optional = true,
                     .alwaysWritten = true,
                     .string = &Request::dateFormat},
                   A{.key = u"time",
                     .value = Value::Name,
                     .optional = true,
                     .alwaysWritten = true,
                     .string = &Request::timeFormat},
                   A{.key = u"locale",
                     .value = Value::Switch,
                     .form = Form::Alone,
                     .optional = true,
                     .alwaysWritten = true,
                     .flag = &Request::desktopFormats}},
     .mistake = u"stamps may give \"date\" and \"time\" formats and \"locale\", true or false",
     .usage = u"stamps takes a date format and a time format, or locale"},
    {.command = Command::WaitPass,
     .name = u"wait-pass",
     .syntax = u"wait-pass [N] [--before MS]",
     .help = u"Wait until N passes (default 1) have ended, or with --before until\n"
             u"shortly before the last of them ends, at least MS ms ahead.",
     .arguments = {A{.key = u"passes",
                     .value = Value::Whole,
                     .optional = true,
                     .alwaysWritten = true,
                     .low = 1,
                     .high = MaxPasses,
                     .fallback = 1,
                     .number = &Request::passes},
                   A{.key = u"before",
                     .value = Value::Whole,
                     .form = Form::Option,
                     .optional = true,
                     .low = 0,
                     .high = MaxNoticeMs,
                     .number = &Request::before,
                     .mistake = u"wait-pass's \"before\" is from 0 to %1 ms",
                     .usage = u"wait-pass --before takes 0 to %1 ms"}},
     .mistake = u"wait-pass needs \"passes\" from 1 to %1",
     .usage = u"wait-pass takes at most one count, 1 to %1, and --before MS",
     .answer = Answer::Reached},
    {.command = Command::Pause,
     .name = u"pause",
     .syntax = u"pause",
     .help = u"Hold the banner on its frame."},
    {.command = Command::Resume,
     .name = u"resume",
     .syntax = u"resume",
     .help = u"Go on from the frame it was paused on."},
    {.command = Command::Watch,
     .name = u"watch",
     .syntax = u"watch",
     .help = u"Print one JSON line per event (started, stopped, paused, resumed,\n"
             u"pass-started, pass-ended) until the banner closes.",
     .answer = Answer::Events,
     .prints = Prints::Events},
    {.command = Command::Led,
     .name = u"led",
     .syntax = u"led add [--glyphs DIR] URL | led remove URL | led list",
     .help = u"Send the row to the LED sign at URL as well (ddp://, sacn://, artnet://,\n"
             u"wled://), drawn from the glyphs in DIR; stop sending to it; or print one\n"
             u"JSON line for each sign, with its state.",
     // In the order of LedAdd, LedRemove and LedList.
     .arguments = {A{.key = u"action",
                     .value = Value::Choice,
                     .words = u"add|remove|list",
                     .number = &Request::ledAction},
                   A{.key = u"glyphs",
                     .value = Value::Path,
                     .form = Form::Option,
                     .optional = true,
                     .string = &Request::path,
                     .mistake = u"led's \"glyphs\" is an absolute path",
                     .usage = u"led add --glyphs takes a folder"},
                   A{.key = u"url", .value = Value::Text, .optional = true, .string = &Request::url}},
     .mistake = u"led needs \"action\": \"add\", \"remove\" or \"list\", and a \"url\" to add or remove",
     .usage = u"led takes add or remove and a URL, or list",
     .prints = Prints::Leds},
    {.command = Command::Quit,
     .name = u"quit",
     .syntax = u"quit",
     .help = u"Close the banner's window, which ends it.",
     .answer = Answer::Done},
}};

// Words with their number filled in, where they name one.
QString filled(const char16_t *words, int number)
{
    const QString text = QString::fromUtf16(words);
    // Asked first because arg() warns when the text has no place for its number. "speed takes one
    // argument, 0 to %1" with 6 becomes "speed takes one argument, 0 to 6"; words without %1 come
    // back as they are.
    return text.contains(u"%1") ? text.arg(number) : text;
}

// The high of the first whole number the command takes, for its words.
int firstHigh(const CommandRow &command)
{
    // The order of a row's arguments matters here. wait-pass has two whole numbers, passes and
    // before; its own words speak of passes, so passes must stay first or they would show the
    // limit of before, which has words of its own.
    for (const Argument &argument : command.given()) {
        if (argument.value == Value::Whole)
            return argument.high;
    }
    // This 0 is not shown: the rows whose words hold %1 have a Whole argument.
    return 0;
}

} // namespace

// Gives the arguments a row really has, without the unused places at the end of its array. The
// first null key ends them, so an argument whose key was forgotten would hide those after it. For
// speed the span holds one argument, for stop none. It points into the row and owns nothing, so it
// is valid as long as the row is.
std::span<const Argument> CommandRow::given() const
{
    const auto end = std::find_if(arguments.begin(), arguments.end(),
                                  [](const Argument &argument) { return argument.key == nullptr; });
    // With each place in use, find_if returns the array's end and the span covers it all.
    return {arguments.begin(), end};
}

// Gives a view of the table itself, in its own order. The rows are constant and last as long as
// the program, so callers may keep pointers to them.
std::span<const CommandRow> commands()
{
    return Table;
}

// Searches by the row's command field rather than by position, so rows can be moved about without
// following the enum's order. The reference is into the table and stays valid.
const CommandRow &rowOf(Command command)
{
    for (const CommandRow &row : Table) {
        if (row.command == command)
            return row;
    }
    // Every command has its row: the tests hold the table to the enum.
    return Table.front();
}

// Finds a row by the exact name: "next-text" has one, "Next-Text" and "next" have none. Null means
// there is no such command, and callers have to check for it, unlike with rowOf, which always
// gives a row.
const CommandRow *rowNamed(QStringView name)
{
    for (const CommandRow &row : Table) {
        if (name == QStringView(row.name))
            return &row;
    }
    return nullptr;
}

// The opposite of commandFromName: Command::OnTop gives "on-top", which leads back to
// Command::OnTop there.
QString commandName(Command command)
{
    return QString::fromUtf16(rowOf(command).name);
}

// Gives nothing for an unknown name, so that a caller can tell it from a real command.
std::optional<Command> commandFromName(QStringView name)
{
    if (const CommandRow *row = rowNamed(name))
        return row->command;
    return std::nullopt;
}

// The words an argument may be given as, split at the bars: "step|smooth" gives step and smooth.
// Their order is kept, and for motion and led it follows the constants named in the table, so the
// words must not be sorted there. An argument without words gives an empty list; splitting an
// empty string would give a list with one empty word instead.
QStringList words(const Argument &argument)
{
    return argument.words ? QString::fromUtf16(argument.words).split(u'|') : QStringList();
}

// Says what is wrong with an argument in a request, in terms of its JSON keys. The argument's own
// words come first, filled with its own high: wait-pass's before shows MaxNoticeMs. Without them
// the command's words serve, filled with its first whole number's high, so passes shows MaxPasses.
// A row with arguments therefore needs a mistake of its own.
QString mistakeOf(const CommandRow &command, const Argument &argument)
{
    if (argument.mistake)
        return filled(argument.mistake, argument.high);
    return filled(command.mistake, firstHigh(command));
}

// The same choice as in mistakeOf, but in terms of what is typed on a command line: the argument's
// own usage, or else that of the whole command.
QString usageOf(const CommandRow &command, const Argument &argument)
{
    if (argument.usage)
        return filled(argument.usage, argument.high);
    return usageOf(command);
}

// A row without usage gets its sentence from its name, such as "pause takes no argument". A row
// that does take arguments must have usage set, or this would deny them.
QString usageOf(const CommandRow &command)
{
    if (!command.usage)
        return QStringLiteral("%1 takes no argument").arg(QString::fromUtf16(command.name));
    return filled(command.usage, firstHigh(command));
}

// Judges a reply by the kind of answer the command's row expects, and returns the failure it
// amounts to, or nothing when the reply is good. Status and Reached replies are put through their
// parsers, and a Failure from the parser is passed on; the parsed values themselves are dropped,
// as a caller here asks only whether it went well. Rows that name no answer have the default of
// that field.
std::optional<Failure> answerFailure(Command command, const QJsonObject &reply)
{
    switch (rowOf(command).answer) {
    case Answer::Status:
        if (auto status = parseStatus(reply); std::holds_alternative<Failure>(status))
            return std::get<Failure>(status);
        return std::nullopt;
    case Answer::Reached:
        if (auto reached = parseReached(reply); std::holds_alternative<Failure>(reached))
            return std::get<Failure>(reached);
        return std::nullopt;
    // Neither kind has contents to parse here, so a reply counts as good unless failureOf finds a
    // failure in it.
    case Answer::Done:
    case Answer::Events:
        return failureOf(reply);
    }
    // Reached only with a value that has no case above. There is no default label, so a compiler
    // can warn when an Answer is added and not handled.
    return std::nullopt;
}

// Lays out one command for the help text. "speed 0-6" has 9 characters, so it gets 10 spaces and
// its help starts on the same line; "pixels-per-second N" has 19, one too many, so its help starts
// on the next. Either way the help begins after 21 characters. The result has no line break at its
// end.
QString helpEntry(QStringView syntax, QStringView help)
{
    // Syntax in a column of its own, as wide as most commands need; a longer one has a line.
    constexpr qsizetype Column = 18;
    // Two spaces of margin, the column, and one space between it and the help: 2 + 18 + 1 = 21.
    const QString indent(2 + Column + 1, u' ');
    QString entry = QStringLiteral("  ") + syntax.toString();
    // Lines are broken where the help has its own line breaks; nothing is wrapped here, so long
    // help must be broken in the table.
    const QStringList lines = help.toString().split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Only the first help line can share the syntax's line. A syntax of exactly 18 characters
        // still fits, with 18 + 1 - 18 = 1 space after it.
        if (i == 0 && syntax.size() <= Column)
            entry += QString(Column + 1 - syntax.size(), u' ') + lines[i];
        else
            entry += u'\n' + indent + lines[i];
    }
    return entry;
}

} // namespace Remote
